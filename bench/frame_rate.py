#!/usr/bin/env python3
"""Frame rate and memory of the real game, drawn, in every scene a player sees, entered the way
a player enters it: through the menu's and the lobby's buttons.

    LP_NUM_THREADS=4 bench/frame_rate.py build/release/interceptor                  # every scene
    LP_NUM_THREADS=4 bench/frame_rate.py build/release/interceptor pursuit1 menu --render-scale auto
    LP_NUM_THREADS=4 bench/frame_rate.py build/release/interceptor --render-scale auto \\
        --vs /tmp/main/build/release/interceptor --runs 3                          # side by side
    bench/frame_rate.py build/release/interceptor --soak                            # long runs: peak RSS

Scenes: the menu; pursuit 1, checkpoint 2 and parking 4 (the store opens the level first, as
earlier play would have; the level is chosen through the showroom, the mode panel and the
level's button, and run past its intro with any full-screen ad closed); the multiplayer lobby;
the town hosted from the lobby with two computer players joined (`--bot`) and its traffic.
Before and after timing, each scene is checked to be the one named (scene, session, level
object, players and traffic), so a level that failed to load is not measured as the menu.

Each frame is drawn and timed on its own (one `step` per frame; headless, the swap waits for the
frame before, so the rasteriser's work is inside the timing); printed are the median frames per
second, the 5th percentile (the frame rate of the slowest twentieth of the frames), the render
scale over the timed frames when the game reports it, the process's memory and the machine's
load. With --vs the same scenes of a second binary are measured in turn with the first, run by
run, and the ratios of the medians are printed: the machine's load moves, so compare side by side.

--soak runs the long memory checks instead: the menu for 100,000 drawn frames
(`--headless --frames`) and a pursuit drawn for 20,000 frames, and prints their peak RSS.
They take many minutes on software GL: a tool, not a test.
"""

import argparse
import json
import os
import resource
import shlex
import socket
import statistics
import subprocess
import sys
import tempfile
import time

GAME_ENV = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")


class Game:
    def __init__(self, binary, size, extra=()):
        self.dir = tempfile.mkdtemp(prefix="ic-bench-")
        args = [binary, "--headless", "--drive", "--data-dir", self.dir, "--seed", "1", "--size", size, *extra]
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=GAME_ENV, text=True, bufsize=1)
        self.helpers = []

    def ask(self, cmd, **fields):
        fields["cmd"] = cmd
        self.proc.stdin.write(json.dumps(fields) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"{cmd}: the game closed its output")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise RuntimeError(f"{cmd}: {answer.get('error')}")
        return answer

    def tap(self, name):
        hit = self.ask("click", name=name)["hit"]
        if not hit or not hit.endswith(name.split("/")[-1]):
            raise RuntimeError(f"the tap on {name} went to {hit}")

    def shown(self, name):
        o = self.ask("object", name=name)
        return o["exists"] and o["active"]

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
        for h in self.helpers:
            h.terminate()
            h.wait(timeout=60)


# ---- the way in -------------------------------------------------------------------------

class Level:
    def __init__(self, mode, button, panel, store_key, session_field, level_object, intro):
        self.mode, self.button, self.panel = mode, button, panel
        self.store_key, self.session_field, self.level_object, self.intro = store_key, session_field, level_object, intro


PURSUIT = Level(1, "modetopursuit", "pursuit_level", "levels", "p_levelno", "p_level", 8)
CHECKPOINT = Level(2, "modetocheckpoint", "checkpoint_level", "levelss", "c_levelno", "check_level", 4)
PARKING = Level(3, "modetoparking", "parking_level", "levelsss", "pr_levelno", "pr_level", 4)
LEVEL_BUTTONS = {1: "p_level", 2: "checkpoint_level", 3: "parking_level"}


def enter_menu(game):
    game.ask("step", seconds=2, draw=False)
    return check_menu


def check_menu(game):
    state = game.ask("state")
    return state["scene"] == "mainmanu" and game.shown("mainmnau_panel"), "the menu's main panel"


def enter_level(level, n):
    def enter(game):
        if n > 1:
            game.ask("pref_set", key=level.store_key, int=n)  # read when the menu starts
        game.ask("step", frames=1, draw=False)
        game.ask("ads", close=True)
        game.tap("maintocar")
        game.tap("cartomode")
        game.tap(level.button)
        game.tap(f"{level.panel}/{LEVEL_BUTTONS[level.mode]}{n}")
        game.ask("step", seconds=2.9, draw=False)  # the loading panel
        for _ in range(60):
            if game.ask("state")["scene"] == "gameplay":
                break
            game.ask("step", frames=1, draw=False)
        game.ask("step", frames=1, draw=False)
        game.ask("ads", close=True)  # the interstitial of the way in
        game.ask("step", seconds=level.intro, draw=False)
        game.ask("ads", close=True)

        def check(g):
            state = g.ask("state")
            ok = (state["scene"] == "gameplay" and state["session"]["formode"] == level.mode and
                  state["session"][level.session_field] == n and g.shown(f"{level.level_object}{n}") and
                  not g.ask("ads")["interstitial"]["showing"])
            return ok, f"gameplay, mode {level.mode}, level object {level.level_object}{n}, no full-screen ad"
        return check
    return enter


def enter_lobby(game):
    game.ask("step", frames=1, draw=False)
    game.tap("multiplayer")
    game.ask("step", seconds=1, draw=False)
    return lambda g: (g.ask("state")["scene"] == "lobby" and g.shown("StartupHost"), "the lobby with its host button")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def town_players(game):
    objects = game.ask("net")["objects"]
    # The players' cars: the networked objects a player owns, but the server's notices to them.
    players = [o for o in objects if o["owner"] is not None and o["template"] not in ("VehicleRefusal", "PlayerNotice")]
    traffic = [o for o in objects if o["template"].startswith("Traffic")]
    return players, traffic


TOWN_PLAYERS, TOWN_TRAFFIC = 3, 32


def enter_town(game, port):
    game.ask("step", frames=1, draw=False)
    game.tap("multiplayer")
    game.ask("step", frames=2, draw=False)
    game.ask("type", name="PlayerNameInputField", text="Bench")
    game.tap("SelectVehicle0")
    game.tap("StartupHost")
    for k in range(TOWN_PLAYERS - 1):
        game.helpers.append(subprocess.Popen(
            [game.proc.args[0], "--bot", "127.0.0.1", "--port", str(port), "--seed", str(k + 2),
             "--data-dir", os.path.join(game.dir, f"bot{k}")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=GAME_ENV))
    deadline = time.time() + 120
    while time.time() < deadline:
        game.ask("step", frames=2, draw=False)
        players, traffic = town_players(game)
        if len(players) >= TOWN_PLAYERS and len(traffic) >= TOWN_TRAFFIC:
            break
    game.ask("step", seconds=3, draw=False)  # the bots drive off

    def check(g):
        players, traffic = town_players(g)
        ok = g.ask("state")["scene"] == "town" and len(players) == TOWN_PLAYERS and len(traffic) >= TOWN_TRAFFIC
        return ok, f"the town with {TOWN_PLAYERS} players ({len(players)}) and {TOWN_TRAFFIC} traffic cars ({len(traffic)})"
    return check


SCENES = {
    "menu": enter_menu,
    "pursuit1": enter_level(PURSUIT, 1),
    "pursuit4": enter_level(PURSUIT, 4),
    "checkpoint2": enter_level(CHECKPOINT, 2),
    "parking4": enter_level(PARKING, 4),
    "lobby": enter_lobby,
    "town": None,  # needs a port: see measure
}
DEFAULT = ["menu", "pursuit1", "checkpoint2", "parking4", "lobby", "town"]


# ---- timing -----------------------------------------------------------------------------

def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def measure(binary, name, frames, size, extra):
    port = free_port()
    game = Game(binary, size, [*extra, "--port", str(port)] if name == "town" else extra)
    try:
        check = enter_town(game, port) if name == "town" else SCENES[name](game)
        ok, what = check(game)
        if not ok:
            raise RuntimeError(f"{name}: not in {what} before timing")
        shot = os.path.join(game.dir, "shot.png")
        game.ask("step", frames=30, drawEvery=True)  # shaders, uploads
        game.ask("screenshot", path=shot)
        times, scales = [], []
        for i in range(frames):
            t0 = time.perf_counter()
            game.ask("step", frames=1)
            times.append(time.perf_counter() - t0)
            if i % 15 == 14:
                scale = game.ask("state").get("renderScale")
                if scale is not None:
                    scales.append(scale)
        ok, what = check(game)
        if not ok:
            raise RuntimeError(f"{name}: no longer in {what} after timing")
        rss, peak = game.memory_mib()
        return {"median": 1 / statistics.median(times), "p5": 1 / percentile(times, 0.95),
                "scale": statistics.median(scales) if scales else None, "lowest": min(scales) if scales else None,
                "rss": rss, "peak": peak, "load": os.getloadavg()[0]}
    finally:
        game.close()


def line(label, r):
    scale = f"scale {r['scale']:.2f} (lowest {r['lowest']:.2f})" if r["scale"] is not None else "scale off"
    return (f"{label:16s} median {r['median']:6.1f} fps  5th pct {r['p5']:6.1f} fps  {scale:26s}"
            f"  RSS {r['rss']:4.0f} MiB (peak {r['peak']:4.0f})  load {r['load']:5.1f}")


def soak(binary, size, menu_frames, pursuit_frames):
    with tempfile.TemporaryDirectory(prefix="ic-soak-") as d:
        t0 = time.perf_counter()
        subprocess.run([binary, "--headless", "--frames", str(menu_frames), "--data-dir", d, "--size", size], env=GAME_ENV,
                       stderr=subprocess.DEVNULL, check=True)
        # Only one child has ended: its peak is the peak of all children so far.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        print(f"menu, {menu_frames} drawn frames: peak RSS {peak:.0f} MiB ({time.perf_counter() - t0:.0f} s)", flush=True)
    game = Game(binary, size)
    try:
        t0 = time.perf_counter()
        SCENES["pursuit1"](game)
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
    ap.add_argument("--frames", type=int, default=600, help="timed frames per scene and run")
    ap.add_argument("--runs", type=int, default=1, help="runs of every scene (medians over them are printed)")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--render-scale", help="passed to the game: auto or a share from 0.5 to 1")
    ap.add_argument("--vs", help="a second binary measured in turn with the first (a baseline)")
    ap.add_argument("--vs-args", default="", help="extra arguments of the second binary, one string")
    ap.add_argument("--soak", action="store_true")
    ap.add_argument("--menu-frames", type=int, default=100000)
    ap.add_argument("--pursuit-frames", type=int, default=20000)
    a = ap.parse_args()
    if a.soak:
        soak(a.binary, a.size, a.menu_frames, a.pursuit_frames)
        return
    threads = os.environ.get("LP_NUM_THREADS", "default")
    extra = ["--render-scale", a.render_scale] if a.render_scale else []
    sides = [("", a.binary, extra)] + ([("vs ", a.vs, shlex.split(a.vs_args))] if a.vs else [])
    print(f"{a.size}, LP_NUM_THREADS={threads}, {a.frames} timed frames per scene, {a.runs} run(s); "
          f"A: {a.binary} {' '.join(extra)}" + (f"; B (vs): {a.vs} {a.vs_args}" if a.vs else ""), flush=True)
    results = {}
    for run in range(a.runs):
        for name in a.scenes or DEFAULT:
            for tag, binary, args in sides:
                r = measure(binary, name, a.frames, a.size, args)
                results.setdefault((tag, name), []).append(r)
                print(line(f"{tag}{name}", r) + (f"  run {run + 1}" if a.runs > 1 else ""), flush=True)
    if a.runs > 1 or a.vs:
        print("medians over the runs" + (" and A/B" if a.vs else ""))
        for name in a.scenes or DEFAULT:
            for tag, _, _ in sides:
                rs = results[(tag, name)]
                m = {k: statistics.median(r[k] for r in rs) for k in ("median", "p5", "rss", "peak", "load")}
                scales = [r["scale"] for r in rs if r["scale"] is not None]
                m["scale"] = statistics.median(scales) if scales else None
                m["lowest"] = min(r["lowest"] for r in rs if r["lowest"] is not None) if scales else None
                results[(tag, name, "m")] = m
                print(line(f"{tag}{name}", m))
            if a.vs:
                ma, mb = results[("", name, "m")], results[("vs ", name, "m")]
                print(f"{'A/B ' + name:16s} median {ma['median'] / mb['median']:6.3f}     5th pct {ma['p5'] / mb['p5']:6.3f}")


if __name__ == "__main__":
    sys.exit(main())
