#!/usr/bin/env python3
"""Frame rate and memory of the real game, drawn, through the automation interface.

    LP_NUM_THREADS=4 bench/frame_rate.py build/rel/interceptor            # the four scenes
    LP_NUM_THREADS=4 bench/frame_rate.py build/rel/interceptor pursuit1 menu --rounds 9
    bench/frame_rate.py build/rel/interceptor --soak                      # long runs: peak RSS

Each scene is loaded as the menu would load it, run past its intro, then drawn every frame in
rounds of --frames frames; a screenshot closes each round, so the rasteriser's queued work is
inside the timing. Prints the median frames per second over the rounds, and the process's
resident memory (now and peak) at the end.

--soak runs the long memory checks instead: the menu for 100,000 drawn frames
(`--headless --frames`) and a pursuit drawn for 20,000 frames, and prints their peak RSS.
They take many minutes on software GL: a tool, not a test.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

# name: (session fields or None for the menu, seconds to run before timing)
SCENES = {
    "menu": (None, 2),
    "pursuit1": ({"formode": 1, "p_levelno": 1}, 8),
    "pursuit4": ({"formode": 1, "p_levelno": 4}, 8),
    "checkpoint2": ({"formode": 2, "c_levelno": 2}, 4),
    "parking4": ({"formode": 3, "pr_levelno": 4}, 4),
}
DEFAULT = ["pursuit1", "checkpoint2", "parking4", "menu"]


class Game:
    def __init__(self, binary, size, extra=()):
        self.dir = tempfile.mkdtemp(prefix="ic-bench-")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        args = [binary, "--headless", "--drive", "--data-dir", self.dir, "--seed", "1", "--size", size, *extra]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env, text=True, bufsize=1)

    def ask(self, cmd, **fields):
        fields["cmd"] = cmd
        self.proc.stdin.write(json.dumps(fields) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        if not answer.get("ok"):
            raise RuntimeError(f"{cmd}: {answer.get('error')}")
        return answer

    def memory_mib(self):
        """(resident now, peak resident) in MiB."""
        fields = {}
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        kib = lambda k: int(fields.get(k, "0 kB").split()[0])
        return kib("VmRSS") / 1024, kib("VmHWM") / 1024

    def close(self):
        try:
            self.ask("quit")
        except Exception:
            pass
        self.proc.wait(timeout=60)


def enter(game, name):
    session, warm = SCENES[name]
    # The menu's first frame starts it, and its start clears the level numbers: let it run first.
    game.ask("step", frames=1, draw=False)
    if session is not None:
        wanted = {"forcars": 1, "p_levelno": 0, "c_levelno": 0, "pr_levelno": 0, **session}
        game.ask("session", **wanted)
        game.ask("load", scene="gameplay")
        got = game.ask("state")["session"]
        if any(got[k] != v for k, v in wanted.items() if k != "formode"):
            raise RuntimeError(f"{name}: the gameplay scene started with {got}, not {wanted}")
    game.ask("step", seconds=warm, draw=False)


def measure(binary, name, rounds, frames, size):
    game = Game(binary, size)
    try:
        enter(game, name)
        shot = os.path.join(game.dir, "shot.png")
        game.ask("step", frames=30, drawEvery=True)  # shaders, uploads
        game.ask("screenshot", path=shot)
        fps = []
        for _ in range(rounds):
            t0 = time.perf_counter()
            game.ask("step", frames=frames, drawEvery=True)
            game.ask("screenshot", path=shot)
            fps.append(frames / (time.perf_counter() - t0))
        rss, peak = game.memory_mib()
        return fps, rss, peak
    finally:
        game.close()


def soak(binary, size, menu_frames, pursuit_frames):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory(prefix="ic-soak-") as d:
        t0 = time.perf_counter()
        subprocess.run([binary, "--headless", "--frames", str(menu_frames), "--data-dir", d, "--size", size], env=env,
                       stderr=subprocess.DEVNULL, check=True)
        # Only one child has ended: its peak is the peak of all children so far.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        print(f"menu, {menu_frames} drawn frames: peak RSS {peak:.0f} MiB ({time.perf_counter() - t0:.0f} s)", flush=True)
    game = Game(binary, size)
    try:
        t0 = time.perf_counter()
        enter(game, "pursuit1")
        samples = []
        chunk = 1000
        for done in range(0, pursuit_frames, chunk):
            game.ask("step", frames=min(chunk, pursuit_frames - done), drawEvery=True)
            samples.append(game.memory_mib()[0])
        rss, peak = game.memory_mib()
        print(f"pursuit 1, {pursuit_frames} drawn frames: peak RSS {peak:.0f} MiB, now {rss:.0f} MiB "
              f"(RSS after each 1000 frames: {', '.join(f'{s:.0f}' for s in samples)}) "
              f"({time.perf_counter() - t0:.0f} s)", flush=True)
    finally:
        game.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("scenes", nargs="*", choices=[*SCENES, []], default=None)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--frames", type=int, default=120)
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--soak", action="store_true")
    ap.add_argument("--menu-frames", type=int, default=100000)
    ap.add_argument("--pursuit-frames", type=int, default=20000)
    a = ap.parse_args()
    if a.soak:
        soak(a.binary, a.size, a.menu_frames, a.pursuit_frames)
        return
    threads = os.environ.get("LP_NUM_THREADS", "default")
    print(f"{a.size}, LP_NUM_THREADS={threads}, {a.rounds} rounds of {a.frames} drawn frames")
    for name in a.scenes or DEFAULT:
        fps, rss, peak = measure(a.binary, name, a.rounds, a.frames, a.size)
        print(f"{name:12s} median {statistics.median(fps):6.1f} fps  (rounds: {', '.join(f'{f:.1f}' for f in fps)})"
              f"  RSS {rss:.0f} MiB, peak {peak:.0f} MiB", flush=True)


if __name__ == "__main__":
    sys.exit(main())
