"""A small client of the game's automation interface, for end-to-end tests.

    with Game(binary) as g:
        g.step(seconds=1)
        g.call("probe", "TestProbe", "bump")
"""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time


class RequestFailed(AssertionError):
    pass


def free_port():
    """A UDP port nobody on this machine holds now: a test's games (and its servers' lists) get
    ports of their own, so tests running side by side never meet."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def game_version(binary):
    """The version the binary announces, which its servers require of every peer."""
    out = subprocess.run([binary, "--version"], capture_output=True, text=True, check=True).stdout
    return out.split()[-1]


class Game:
    """The game, driven. Headless by default; with `display` (an X display such as ":5") it opens
    a real window there, as a player's desktop would, and still advances only when asked.
    `prefix`: a command that runs the game (`ip netns exec NAME` puts it on a host of its own).
    `discovery_port`: the LAN server list's port; by default one of the process's own, so that
    the servers of other tests on this machine never show in its lobby (nor its server in theirs)."""

    def __init__(self, binary, scene=None, data_dir=None, seed=1, extra_args=(), display=None, prefix=(),
                 discovery_port=None):
        self.binary = binary
        self._own_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="ic-e2e-")
        args = list(prefix) + [binary] + ([] if display else ["--headless"]) + \
            ["--drive", "--data-dir", self.data_dir, "--seed", str(seed)]
        if display:
            # A windowed lobby would look for games on every network of the machine the test runs on.
            args += ["--discovery", "local"]
        args += ["--discovery-port", str(discovery_port or free_port())]
        if scene:
            args += ["--scene", scene]
        args += list(extra_args)
        if display:
            env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        else:
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env, text=True, bufsize=1)
        # One request and its answer at a time, whichever thread asks (see run_paced).
        self._lock = threading.Lock()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def raw(self, line):
        """Sends one raw line and returns the decoded answer."""
        with self._lock:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline()
        if not answer:
            raise RequestFailed("the game closed its output; log:\n" + self.log_text())
        return json.loads(answer)

    def request(self, cmd, **fields):
        fields["cmd"] = cmd
        return self.raw(json.dumps(fields))

    def ok(self, cmd, **fields):
        """A request that must succeed."""
        answer = self.request(cmd, **fields)
        if not answer.get("ok"):
            raise RequestFailed(f"{cmd} {fields} failed: {answer.get('error')}")
        return answer

    def step(self, frames=None, seconds=None):
        if seconds is not None:
            return self.ok("step", seconds=seconds)
        return self.ok("step", frames=1 if frames is None else frames)

    def obj(self, name):
        return self.ok("object", name=name)

    def call(self, name, component, method):
        return self.ok("call", name=name, component=component, method=method)

    def state(self):
        return self.ok("state")

    def log_lines(self, clear=False):
        return self.ok("log", clear=clear)["lines"]

    def log_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def close(self, timeout=30):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        if self._own_dir:
            shutil.rmtree(self.data_dir, ignore_errors=True)
        return self.proc.returncode

    def __del__(self):
        self.stderr.close()


FRAME = 1.0 / 60


def run_paced(games, done, seconds=60):
    """Steps every game in a thread of its own at the pace of real time, 60 frames a second as
    a player's machine runs (a game that falls behind catches up a few frames at a time), and
    asks `done` every tenth of a second meanwhile; True once it holds, False after `seconds`.
    Games stepped faster than real time would send a real-time link more than a player does."""
    stop = threading.Event()
    errors = []

    def run(g):
        start = time.time()
        frames = 0
        try:
            while not stop.is_set():
                due = int((time.time() - start) / FRAME) - frames
                if due <= 0:
                    time.sleep(FRAME / 2)
                    continue
                g.ok("step", frames=min(due, 6), draw=False)
                frames += min(due, 6)
        except Exception as e:  # noqa: BLE001 - reported once the others have stopped
            errors.append(e)

    threads = [threading.Thread(target=run, args=(g,), daemon=True) for g in games]
    for t in threads:
        t.start()
    end = time.time() + seconds
    held = False
    try:
        while time.time() < end and not errors:
            if done():
                held = True
                break
            time.sleep(0.1)
    finally:
        stop.set()
        for t in threads:
            t.join()
    if errors:
        raise errors[0]
    return held


# ---- what tests do with games ----------------------------------------------------------------

def tap(g, name):
    """Clicks the button `name` as a finger would; the path of what the tap hit."""
    return g.ok("click", name=name)["hit"]


def step_all(games, frames=1, draw=True, rounds=1):
    """Steps every game at once, `rounds` times `frames` frames, so none sits deaf to the network
    while another works."""
    line = json.dumps({"cmd": "step", "frames": frames, "draw": draw})
    for _ in range(rounds):
        for g in games:
            g.proc.stdin.write(line + "\n")
            g.proc.stdin.flush()
        for g in games:
            answer = g.proc.stdout.readline()
            if not answer or not json.loads(answer).get("ok"):
                raise AssertionError("step failed; log:\n" + g.log_text()[-3000:])


def wait_until(done, step, seconds=60):
    """Calls `step()` until `done()` holds or `seconds` of wall time pass: games that talk to each
    other, or take real events, wait on the world between frames, so the deadline is in wall time
    (and generous: a loaded machine or a sanitizer build is slow)."""
    end = time.time() + seconds
    while time.time() < end:
        if done():
            return True
        step()
        time.sleep(0.005)
    return done()


def run_until(games, done, seconds=60, frames=2, draw=True):
    """Steps the games together, a few frames at a time, until `done()` holds."""
    return wait_until(done, lambda: step_all(games, frames, draw), seconds)


def free_run(games, done, seconds=60):
    """Steps every game in a thread of its own until `done` holds, so that one long step (the
    town loading on a joining client, slow under a sanitizer) does not hold the others silent
    past the peer timeout, as stepping them in turn would: while `done` waits for the answer of
    a game that is busy, the others step on."""
    stop = threading.Event()

    def run(g):
        while not stop.is_set():
            g.ok("step", frames=2, draw=False)

    threads = [threading.Thread(target=run, args=(g,), daemon=True) for g in games]
    for t in threads:
        t.start()
    try:
        end = time.time() + seconds
        while time.time() < end:
            time.sleep(0.1)
            if done():
                return True
        return done()
    finally:
        stop.set()
        for t in threads:
            t.join()


def step_until(g, done, frames=900, chunk=5):
    """Steps one game `chunk` frames at a time until `done()` holds, at most `frames` frames of
    game time."""
    for _ in range(frames // chunk):
        if done():
            return True
        g.ok("step", frames=chunk, draw=False)
    return done()
