"""Requests and arguments the game must refuse with a clear error instead of crashing or
answering as if all were well, and a store that fails to save at the moment the game quits."""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]
ENV = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
HUGE_INTEGER = "9" * 400


class Requests(unittest.TestCase):
    def setUp(self):
        self.g = Game(BINARY, scene="testdrive")
        self.g.step()

    def tearDown(self):
        self.assertEqual(self.g.close(), 0, self.g.log_text())

    def refused(self, line, error):
        answer = self.g.raw(line)
        self.assertFalse(answer["ok"], line)
        self.assertIn(error, answer["error"], line)

    def test_numbers_beyond_a_double_are_refused_and_the_game_goes_on(self):
        for line in ('{"cmd":"state","id":1e309}', '{"cmd":"state","id":-1e999}',
                     '{"cmd":"step","frames":%s}' % HUGE_INTEGER,
                     '{"cmd":"pref_set","key":"coins","int":-%s}' % HUGE_INTEGER,
                     '{"cmd":"set","name":"PlayerCar","position":[%s,0,0]}' % HUGE_INTEGER):
            with self.subTest(line=line[:60]):
                self.refused(line, "bad JSON")
        self.assertEqual(self.g.step(frames=2)["frame"], 3)

    def test_each_bad_request_gets_an_error_and_changes_nothing(self):
        before = self.g.state()
        cases = [
            ('{"cmd":"step","frames":1e19}', "too many frames"),
            ('{"cmd":"step","frames":1e308}', "too many frames"),
            ('{"cmd":"step","seconds":1e19}', "too many frames"),
            ('{"cmd":"step","seconds":1e308}', "too many frames"),
            ('{"cmd":"step","frames":18446744073709551615}', "too many frames"),
            ('{"cmd":"key","key":"Nonsense","down":true}', "unknown key 'Nonsense'"),
            ('{"cmd":"key","key":"up","down":true}', "unknown key 'up'"),
            ('{"cmd":"pref_set","key":"coins","int":5,"string":"5"}', "not both"),
            ('{"cmd":"session","forcars":0}', "forcars must be 1 to 3"),
            ('{"cmd":"session","forcars":4}', "forcars must be 1 to 3"),
            ('{"cmd":"session","p_levelno":6}', "p_levelno must be 0 to 5"),
            ('{"cmd":"session","c_levelno":11}', "c_levelno must be 0 to 10"),
            ('{"cmd":"session","pr_levelno":16}', "pr_levelno must be 0 to 15"),
            ('{"cmd":"session","pr_levelno":-1}', "pr_levelno must be 0 to 15"),
            ('{"cmd":"session","formode":4}', "formode must be 0 to 3"),
            ('{"cmd":"session","p_levelno":18446744073709551615}', "p_levelno must be 0 to 5"),
            ('{"cmd":"session","forcar":2}', "no field 'forcar'"),
            ('{"cmd":"session","forcars":2,"p_levelno":9}', "p_levelno"),
            ('{"cmd":"set","name":"PlayerCar","angularVelocity":[1e30,1e30,1e30]}', "angularVelocity"),
            ('{"cmd":"set","name":"PlayerCar","angularVelocity":[5000,0,0]}', "angularVelocity"),
            ('{"cmd":"set","name":"PlayerCar","velocity":[0,1e39,0]}', "velocity"),
            ('{"cmd":"set","name":"PlayerCar","position":[1e30,0,0]}', "position"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                self.refused(line, error)
        self.assertEqual(self.g.state()["session"], before["session"])
        self.assertFalse(self.g.ok("pref", key="coins")["has"])
        # The refused sets left the car as it was, and the world steps on finitely.
        car = self.g.obj("PlayerCar")
        self.assertLess(max(abs(w) for w in car["angularVelocity"]), 100)
        self.g.step(seconds=1)
        car = self.g.obj("PlayerCar")
        self.assertLess(max(abs(p) for p in car["position"]), 1e4)

    def test_a_hard_but_sane_spin_runs_a_second_of_physics(self):
        self.g.ok("set", name="PlayerCar", position=[0, 3, 0], angularVelocity=[1000, 1000, -1000],
                  velocity=[0, 0, 999])
        self.g.step(seconds=1)
        car = self.g.obj("PlayerCar")
        for key in ("position", "velocity", "angularVelocity"):
            self.assertTrue(all(abs(v) < 1e6 for v in car[key]), (key, car[key]))


class Arguments(unittest.TestCase):
    def run_game(self, *args):
        return subprocess.run([BINARY, "--headless", "--frames", "1"] + list(args), capture_output=True, text=True,
                              timeout=60, env=ENV)

    def test_bad_arguments_are_refused_with_what_is_wrong(self):
        with tempfile.TemporaryDirectory() as d:
            for args, error in ((["--data-dir", ""], "--data-dir needs a folder"),
                                (["--data-dir", d, "--size", "1x1"], "too small"),
                                (["--data-dir", d, "--size", "64"], "needs WIDTHxHEIGHT"),
                                (["--data-dir", d, "--bot", ""], "--bot needs the server's address"),
                                (["--data-dir", d, "--bot", "127.0.0.1", "--server"], "cannot both be given"),
                                (["--data-dir", d, "--stats-every", "0"], "--stats-every needs seconds"),
                                (["--data-dir", d, "--net-timeout", "0.1"], "--net-timeout needs seconds"),
                                (["--data-dir", d, "--net-timeout", "nan"], "--net-timeout needs seconds"),
                                (["--data-dir", d, "--server-name", ""], "--server-name needs a name of 1 to 64"),
                                (["--data-dir", d, "--server-name", "x" * 65], "--server-name needs a name of 1 to 64"),
                                (["--data-dir", d, "--night"], "--night is for a dedicated server"),
                                (["--data-dir", d, "--discovery-port", "0"], "--discovery-port needs a port"),
                                (["--data-dir", d, "--discovery", "everywhere"], "--discovery needs 'network' or"),
                                (["--data-dir", d, "--game-version", "1.2"], "--game-version needs MAJOR.MINOR.PATCH"),
                                (["--data-dir", d, "--game-version", "1.2.256"], "--game-version needs MAJOR")):
                with self.subTest(args=args):
                    r = self.run_game(*args)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn(error, r.stderr)

    def test_help_asked_for_goes_to_standard_output(self):
        # Asked for, the usage is the answer (`interceptor --help | less`); refused, it is an error.
        r = self.run_game("--help")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("usage: interceptor", r.stdout)
        self.assertNotIn("usage:", r.stderr)


class QuitAfterAFailedSave(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ic-e2e-badsave-")
        os.chmod(self.dir, 0o777)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def quit_after_saving(self, wrap=()):
        r = subprocess.run(list(wrap) + [BINARY, "--headless", "--drive", "--data-dir", self.dir, "--scene", "testbed"],
                           input='{"cmd":"pref_set","key":"coins","int":7}\n{"cmd":"quit"}\n', capture_output=True,
                           text=True, timeout=60, env=ENV)
        self.assertEqual(r.stdout.count('"ok":true'), 2, r.stdout + r.stderr)
        return r

    def test_a_store_locked_by_another_process_is_reported_and_the_game_exits_cleanly(self):
        Game(BINARY, scene="testbed", data_dir=self.dir).close()  # a store of the game's own
        other = sqlite3.connect(os.path.join(self.dir, "prefs.db"), isolation_level=None, timeout=0)
        try:
            other.execute("BEGIN IMMEDIATE")
            r = self.quit_after_saving()
        finally:
            other.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("cannot save 'coins'", r.stderr)
        self.assertIn("are lost: 'coins'", r.stderr, "the last word of the store still reaches the log")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the game as another user")
    def test_a_read_only_store_plays_from_memory_and_the_game_exits_cleanly(self):
        Game(BINARY, scene="testbed", data_dir=self.dir).close()
        db = os.path.join(self.dir, "prefs.db")
        with sqlite3.connect(db) as c:
            c.execute("INSERT INTO prefs VALUES('coins', 'int', 4200, NULL)")
        c.close()
        os.chmod(db, 0o444)
        r = self.quit_after_saving(wrap=("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("in memory", r.stderr)
        self.assertEqual([n for n in os.listdir(self.dir) if "corrupt" in n], [], "a read-only save is not a damaged one")
        with sqlite3.connect(db) as c:
            self.assertEqual(c.execute("SELECT int_value FROM prefs WHERE key='coins'").fetchone(), (4200,))
        c.close()


if __name__ == "__main__":
    unittest.main()
