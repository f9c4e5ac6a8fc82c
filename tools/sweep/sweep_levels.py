#!/usr/bin/env python3
"""Plays every level of the three modes with the test-side drivers (input axes only) and prints
how much time each win left on its countdown. Too slow for every CI run; run it by hand after
changing a level or the cars:

    tools/sweep/sweep_levels.py build/release/interceptor [--car 2] [--mode pursuit]

Exits non-zero if any level was not won.
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from driver import Game  # noqa: E402
from levels_checkpoint import win_checkpoint_level  # noqa: E402
from levels_parking import win_parking_level  # noqa: E402
from levels_pursuit import win_pursuit_level  # noqa: E402

MODES = {
    "pursuit": (range(1, 6), win_pursuit_level),
    "checkpoint": (range(1, 11), win_checkpoint_level),
    "parking": (range(1, 16), win_parking_level),
}
PURSUIT_LIMITS = [140, 280, 320, 420, 140]
CHECKPOINT_LIMITS = [50, 61, 100, 100, 110, 110, 115, 120, 150, 150]


def limit_of(mode, n):
    if mode == "pursuit":
        return PURSUIT_LIMITS[n - 1]
    if mode == "checkpoint":
        return CHECKPOINT_LIMITS[n - 1]
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--car", type=int, default=1)
    ap.add_argument("--mode", choices=sorted(MODES), action="append")
    args = ap.parse_args()
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    failures = 0
    print(f"{'mode':<11}{'level':>6}{'limit s':>9}{'spare s':>9}{'spare %':>9}{'wall s':>8}  notes")
    for mode in args.mode or ["pursuit", "checkpoint", "parking"]:
        levels, win = MODES[mode]
        for n in levels:
            started = time.time()
            with Game(args.binary) as g:
                try:
                    result = win(g, n, car=args.car)
                except AssertionError as e:
                    failures += 1
                    print(f"{mode:<11}{n:>6}{'':>9}{'':>9}{'':>9}{time.time() - started:>8.1f}  NOT WON: {e}")
                    continue
            limit = limit_of(mode, n)
            wall = time.time() - started
            if limit:
                spare = result["seconds_to_spare"]
                print(f"{mode:<11}{n:>6}{limit:>9}{spare:>9.1f}{100 * spare / limit:>8.0f}%{wall:>8.1f}")
            else:
                print(f"{mode:<11}{n:>6}{'-':>9}{'-':>9}{'-':>9}{wall:>8.1f}  parked after {result['seconds']:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
