"""A small client of the game's automation interface, for end-to-end tests.

    with Game(binary) as g:
        g.step(seconds=1)
        g.call("probe", "TestProbe", "bump")
"""

import json
import os
import shutil
import subprocess
import tempfile
import threading


class RequestFailed(AssertionError):
    pass


class Game:
    def __init__(self, binary, scene=None, data_dir=None, seed=1, extra_args=()):
        self.binary = binary
        self._own_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="ic-e2e-")
        args = [binary, "--headless", "--drive", "--data-dir", self.data_dir, "--seed", str(seed)]
        if scene:
            args += ["--scene", scene]
        args += list(extra_args)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env, text=True, bufsize=1)
        # One request at a time: a test may step the game in one thread and read it in another.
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
