"""A town among strangers, for the tests that attack it: a dedicated server paced in real time with
two bots driving the town beside it (tools/soak), all on 127.0.0.1, and one attack at a time from
the hostile tool (tools/hostile), each from an address of its own in 127.0.0.0/8 so that the log
tells its connections from the players'. `Town.attack` runs one and returns what every process
showed meanwhile; `Checks` holds the outcomes every attack must keep."""

import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "soak"))
import soak  # noqa: E402

from driver import game_version  # noqa: E402

BINARY = os.environ["IC_BINARY"]
HOSTILE = os.path.join(ROOT, "tools", "hostile", "hostile_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"
SANITIZED = "ASAN_OPTIONS" in os.environ
# A sanitizer build keeps freed memory in quarantine: its resident size climbs whatever the game does.
MAX_MEMORY_GROWTH = 10.0 if SANITIZED else 0.10
# A window of load lines (one a second) to measure before and during an attack.
WINDOW = 5
# What the server sends an honest player may move this much between two quiet windows; an attack
# must not move it more.
BYTES_TOLERANCE = 0.10
# Lines an attacking connection may cost the log: its connection, what it was given, a few lines
# of what it did, why it was closed, and its end.
LINES_PER_ATTACKER = 8

CONNECTION = re.compile(r"Connection (\d+) from (\S+):\d+$", re.M)
CLOSING = re.compile(r"Closing connection (\d+) \((\S+):\d+\): it (.*)$", re.M)
IN_GAME = ("driving", "crashing", "stuck", "waiting")


class Town:
    def __init__(self, bots=2):
        self.work = tempfile.mkdtemp(prefix="ic-strangers-")
        self.port = soak.free_port()
        self.env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        self.version = game_version(BINARY)
        self.server = soak.Process([BINARY, "--server", "--port", str(self.port), "--seed", "1", "--stats-every", "1",
                                    "--data-dir", os.path.join(self.work, "server")],
                                   os.path.join(self.work, "server.log"), self.env)
        self.wait_for(self.server, "Dedicated server on port", 60)
        self.bots = [self.bot(i + 1) for i in range(bots)]
        for b in self.bots:
            self.wait_for(b, "phase=driving", 90)
        self.honest = [int(c) for c, a in CONNECTION.findall(self.server.text()) if a == "127.0.0.1"][:bots]
        self.joins = 0

    def bot(self, seed):
        return soak.Process([BINARY, "--bot", "127.0.0.1", "--port", str(self.port), "--seed", str(seed),
                             "--stats-every", "1", "--data-dir", os.path.join(self.work, "bot%d" % seed)],
                            os.path.join(self.work, "bot%d.log" % seed), self.env)

    def wait_for(self, proc, text, seconds, after=0):
        end = time.time() + seconds
        while time.time() < end:
            if text in proc.text()[after:]:
                return True
            if not proc.alive():
                raise AssertionError("%s ended: %s" % (proc.log_path, proc.text()[-2000:]))
            time.sleep(0.2)
        raise AssertionError("no '%s' in %s within %d s: %s" % (text, proc.log_path, seconds, proc.text()[-2000:]))

    def stop(self):
        for p in self.bots + [self.server]:
            p.stop()

    def loads(self):
        return [soak.pairs(m.group(1)) for m in map(soak.LOAD.search, self.server.text().splitlines()) if m]

    def bot_lines(self, bot):
        return [soak.pairs(m.group(2)) for m in map(soak.BOT.search, bot.text().splitlines()) if m]

    def sleep_lines(self, n):
        """Waits for `n` more load lines of the server."""
        start = len(self.loads())
        end = time.time() + 3 * n + 10
        while len(self.loads()) < start + n and time.time() < end:
            time.sleep(0.2)

    def attack(self, name, source, join=True, extra=(), join_in_phase=None):
        """Runs attack `name` from `source` (with the tool's `extra` arguments) and one honest join
        during it (once the attack's phase `join_in_phase` has run a window, when it has phases);
        what each process showed before and during."""
        self.sleep_lines(1)
        quiet_from = len(self.loads())
        self.sleep_lines(WINDOW)
        log_from = len(self.server.text())
        bots_from = [len(self.bot_lines(b)) for b in self.bots]
        attack_from = len(self.loads())
        tool = subprocess.Popen([SYSTEM_PYTHON, HOSTILE, "--game-version", self.version, "--from", source]
                                + list(extra) + [str(self.port), name], stdout=subprocess.PIPE, text=True)
        out = []
        phases = {}

        def read():
            for line in tool.stdout:
                event = json.loads(line)
                if "phase" in event:
                    phases[event["phase"]] = len(self.loads())
                out.append(event)

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        if join_in_phase:
            end = time.time() + 60
            while join_in_phase not in phases and time.time() < end:
                time.sleep(0.2)
            attack_from = len(self.loads())
        self.sleep_lines(WINDOW)
        during_to = len(self.loads())
        joined = None
        if join and tool.poll() is None:
            self.joins += 1
            joiner = self.bot(100 + self.joins)
            try:
                joined = self.wait_for(joiner, "phase=driving", 90)
            finally:
                joiner.stop()
        tool.wait(timeout=120)
        reader.join(timeout=10)
        tool.stdout.close()
        self.sleep_lines(2)
        return Attack(self, name, source, quiet_from, attack_from, during_to, log_from, bots_from, out, phases,
                      joined, tool.returncode)


class Attack:
    """What one attack left behind, and the checks every attack must pass."""

    def __init__(self, town, name, source, quiet_from, attack_from, during_to, log_from, bots_from, rows, phases,
                 joined, returncode):
        self.town, self.name, self.source = town, name, source
        loads = town.loads()
        self.quiet = loads[quiet_from:attack_from]
        self.during = loads[attack_from:during_to]
        self.whole = loads[attack_from:]
        self.log = town.server.text()[log_from:].splitlines()
        self.bots = [town.bot_lines(b)[k:] for b, k in zip(town.bots, bots_from)]
        self.rows = [r for r in rows if "attack" in r]
        self.phases = phases
        self.joined = joined
        self.returncode = returncode
        self.loads = loads

    def report(self):
        frames = [l["frame_ms_max"] for l in self.whole]
        p99 = [l["frame_ms_p99"] for l in self.whole]
        print("%s: server frame p99 up to %.1f ms, longest %.1f ms; memory %d -> %d KiB; honest bytes/s %s -> %s; "
              "%d log lines; rows %s"
              % (self.name, max(p99), max(frames), max(l["rss_kib"] for l in self.quiet),
                 max(l["rss_kib"] for l in self.whole), self.per_player(self.quiet), self.per_player(self.during),
                 len(self.attacker_lines()), self.rows), file=sys.stderr)

    def per_player(self, lines):
        """Mean layer bytes a second the server sent each honest bot over `lines`."""
        out = {}
        for cid in self.town.honest:
            rates = []
            for l in lines:
                pairs = dict(p.split(":") for p in str(l.get("connection_layer_B_s", "-")).split(",") if ":" in p)
                if str(cid) in pairs:
                    rates.append(float(pairs[str(cid)]))
            out[cid] = sum(rates) / len(rates) if rates else 0
        return out

    def attacker_lines(self):
        return [line for line in self.log if self.source + ":" in line or "Network: " + self.source + " " in line]

    def attacker_connections(self):
        return [int(c) for c, a in CONNECTION.findall("\n".join(self.log)) if a == self.source]

    def closings(self):
        return [(int(c), why) for c, a, why in CLOSING.findall("\n".join(self.log)) if a == self.source]

    # ---- what every attack must keep ----------------------------------------------------------

    def check_honest_players(self, test):
        """The honest bots stayed in the town, never thrown back to the lobby, and drove on (a bot
        may sit out a while against a wall or in a wreck, as players do); every car every process
        saw was a car's."""
        driven = 0
        for lines in self.bots:
            test.assertGreaterEqual(len(lines), 3, self.name)
            test.assertTrue(all(l.get("cars_impossible", 0) == 0 for l in lines), (self.name, lines))
            test.assertTrue(all(l["phase"] in IN_GAME for l in lines), (self.name, lines))
            test.assertEqual(lines[-1]["joins"], lines[0]["joins"], (self.name, "never thrown out"))
            driven += lines[-1]["driven_m"] - lines[0]["driven_m"]
        test.assertGreater(driven, 20, (self.name, self.bots))
        test.assertTrue(all(l.get("cars_impossible", 0) == 0 for l in self.whole), self.name)
        for cid in self.town.honest:
            test.assertIn(cid, [int(c) for c in self.connections_now()], (self.name, "honest connection kept"))

    def connections_now(self):
        last = self.loads[-1]
        return [p.split(":")[0] for p in str(last.get("connection_layer_B_s", "-")).split(",") if ":" in p]

    def check_server_kept_up(self, test):
        """A load line every second, no frame anywhere near a freeze, memory flat."""
        test.assertGreaterEqual(len(self.whole), WINDOW, self.name)
        test.assertLess(max(l["frame_ms_max"] for l in self.whole), 1000, (self.name, "a frozen server"))
        before = max(l["rss_kib"] for l in self.quiet)
        after = max(l["rss_kib"] for l in self.whole)
        test.assertLess(after, before * (1 + MAX_MEMORY_GROWTH), (self.name, before, after))

    def check_bytes(self, test, quiet=None, during=None):
        """What the server sends each honest bot: within the tolerance of its figure without the attack."""
        before = self.per_player(quiet if quiet is not None else self.quiet)
        now = self.per_player(during if during is not None else self.during)
        for cid in self.town.honest:
            test.assertGreater(before[cid], 0, self.name)
            test.assertLess(abs(now[cid] - before[cid]) / before[cid], BYTES_TOLERANCE, (self.name, cid, before, now))

    def check_joined(self, test):
        test.assertTrue(self.joined, (self.name, "an honest player joins during the attack"))

    def check_closed(self, test, reason):
        """Every connection of the attacker that stayed was closed with `reason`, named once."""
        conns = self.attacker_connections()
        closings = self.closings()
        test.assertTrue(conns, self.name)
        test.assertTrue(closings, (self.name, self.log[-40:]))
        for cid, why in closings:
            test.assertRegex(why, reason, self.name)
        test.assertEqual(len({c for c, _ in closings}), len(closings), (self.name, "each named once"))
        for r in self.rows:
            test.assertEqual(r["outcome"], "closed", (self.name, r))
            test.assertRegex(r.get("reason") or "", reason, (self.name, r))

    def check_log(self, test, per_attacker=LINES_PER_ATTACKER, fixed=0):
        conns = max(1, len(self.attacker_connections()))
        lines = self.attacker_lines()
        test.assertLessEqual(len(lines), per_attacker * conns + fixed, (self.name, lines[:40]))
        # Nothing else grew: the rest is the honest players' own and the joiner's.
        others = [line for line in self.log if line not in lines and "Server load:" not in line]
        test.assertLessEqual(len(others), 40, (self.name, others[:40]))


class TownTest(unittest.TestCase):
    """One town for a class of attacks, started once."""

    @classmethod
    def setUpClass(cls):
        cls.town = Town()

    @classmethod
    def tearDownClass(cls):
        cls.town.stop()

    def common(self, a):
        """What every attack must keep: the players, the server, a join meanwhile."""
        a.report()
        a.check_honest_players(self)
        a.check_server_kept_up(self)
        a.check_joined(self)
