"""The automation interface, end to end: the real binary, headless, driven over its pipes."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]


class Protocol(unittest.TestCase):
    def setUp(self):
        self.g = Game(BINARY, scene="testbed")

    def tearDown(self):
        self.assertEqual(self.g.close(), 0, self.g.log_text())

    def test_bad_requests_get_clear_errors_and_the_game_goes_on(self):
        cases = [
            ("not json", "bad JSON"),
            ("[1, 2]", "must be a JSON object"),
            ('{"id": 7}', "'cmd'"),
            ('{"cmd": 5}', "'cmd'"),
            ('{"cmd": "fly"}', "unknown command 'fly'"),
            ('{"cmd": "object"}', "'name'"),
            ('{"cmd": "call", "name": "ghost", "component": "X", "method": "y"}', "no object named 'ghost'"),
            ('{"cmd": "call", "name": "probe", "component": "Nope", "method": "bump"}', "has no component Nope"),
            ('{"cmd": "call", "name": "probe", "component": "TestProbe", "method": "nope"}', "no operation 'nope'"),
            ('{"cmd": "step", "frames": -1}', "frames"),
            ('{"cmd": "step", "frames": 1.5}', "frames"),
            ('{"cmd": "set", "name": "box", "position": [1, 2]}', "position"),
            ('{"cmd": "set", "name": "box", "rotation": [0, 0, 0, 0]}', "rotation"),
            ('{"cmd": "axis", "name": "Sideways", "value": 1}', "unknown axis"),
            ('{"cmd": "pref_set", "key": "coins", "int": 9999999999}', "32 bits"),
            ('{"cmd": "pref_set", "key": "coins"}', "'int' or 'string'"),
            ('{"cmd": "key", "key": "R"}', "'down'"),
            ('{"cmd": "find"}', "'tag' or 'component'"),
            ('{"cmd": "screenshot"}', "'path'"),
            ('{"cmd": "screenshot", "path": "/nonexistent-dir/x.png"}', "could not be written"),
            ('{"cmd": "click", "name": "x"}', "no object named 'x'"),
            ('{"cmd": "type", "name": "box", "text": "a"}', "not an editable input field"),
            ('{"cmd": "pointer", "name": "gas"}', "'down'"),
            ("\xff\xfe", "bad JSON"),
        ]
        for line, error in cases:
            with self.subTest(line=line):
                answer = self.g.raw(line)
                self.assertFalse(answer["ok"])
                self.assertIn(error, answer["error"])
        # A bad field leaves the object as it was.
        self.assertEqual(self.g.obj("box")["position"], [1, 2, 3])
        self.assertEqual(self.g.step(frames=2)["frame"], 2)

    def test_ids_are_echoed(self):
        self.assertEqual(self.g.raw('{"cmd":"state","id":"abc"}')["id"], "abc")
        self.assertEqual(self.g.raw('{"cmd":"fly","id":3}')["id"], 3)

    def test_state_object_and_find(self):
        state = self.g.state()
        self.assertEqual(state["scene"], "testbed")
        self.assertEqual(state["timeScale"], 1)
        self.assertEqual(state["volume"], 1)
        self.assertEqual(state["session"], {"forsound": False, "forcars": 0, "formode": 0,
                                            "p_levelno": 0, "c_levelno": 0, "pr_levelno": 0})
        lid = self.g.obj("box/lid")
        self.assertEqual(lid["path"], "box/lid")
        self.assertEqual(lid["position"], [1, 3, 3])
        self.assertEqual(lid["tag"], "crate")
        self.assertFalse(self.g.obj("nobody")["exists"])
        # A plain name prefers the active object; a path reaches the inactive one.
        self.assertTrue(self.g.obj("restart")["active"])
        hidden = self.g.obj("hidden_panel/restart")
        self.assertFalse(hidden["active"])
        self.assertTrue(hidden["activeSelf"])
        self.assertEqual(self.g.ok("find", tag="crate")["objects"], ["box", "box/lid"])
        self.assertEqual(self.g.ok("find", component="TestProbe")["objects"], ["probe"])

    def test_set_moves_turns_and_activates(self):
        moved = self.g.ok("set", name="box", position=[5, 0, -2], rotation=[0, 90, 0])
        self.assertEqual(moved["position"], [5, 0, -2])
        self.assertAlmostEqual(moved["euler"][1], 90, places=3)
        lid = self.g.obj("box/lid")
        self.assertAlmostEqual(lid["position"][1], 1, places=4)
        self.g.ok("set", name="box", active=False)
        self.assertFalse(self.g.obj("box/lid")["active"])

    def test_call_runs_an_operation_like_a_button(self):
        self.g.call("probe", "TestProbe", "bump")
        self.g.call("probe", "TestProbe", "bump")
        self.assertEqual(self.g.obj("probe")["probe"]["counter"], 2)
        texts = [l["text"] for l in self.g.log_lines()]
        self.assertIn("probe bumped to 2", texts)

    def test_log_clear(self):
        self.g.call("probe", "TestProbe", "bump")
        self.assertTrue(self.g.log_lines(clear=True))
        self.assertEqual(self.g.log_lines(), [])

    def test_keys_fire_pressed_on_the_next_frame_and_axes_can_be_overridden(self):
        self.assertEqual(self.g.ok("axis", name="Horizontal", value=0.5)["value"], 0.5)
        self.assertEqual(self.g.ok("axis", name="Vertical", value=3)["value"], 1)
        self.assertEqual(self.g.ok("axis", name="Horizontal", value=None)["value"], 0)
        self.g.ok("key", key="Up", down=True)
        self.g.step(seconds=1)
        # Held "Up" eases the keyboard's vertical axis to full.
        self.assertEqual(self.g.ok("axis", name="Vertical", value=None)["value"], 1)

    def test_screenshot_writes_a_png(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "frame.png")
            answer = self.g.ok("screenshot", path=path)
            self.assertEqual((answer["width"], answer["height"]), (1280, 720))
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_quit_answers_then_ends(self):
        self.assertTrue(self.g.ok("quit")["ok"])
        self.assertEqual(self.g.proc.wait(timeout=30), 0)


class Ui(unittest.TestCase):
    def test_taps_go_through_the_real_hit_test(self):
        with Game(BINARY, scene="testbed") as g:
            g.step()
            self.assertEqual(g.ok("click", name="bump")["hit"], "hud/bump")
            self.assertEqual(g.obj("probe")["probe"]["counter"], 1)
            # An image lying over a button catches the tap; the button's operation does not run.
            self.assertEqual(g.ok("click", name="covered")["hit"], "hud/lock_image")
            self.assertEqual(g.obj("probe")["probe"]["counter"], 1)
            g.ok("set", name="hud", active=False)
            self.assertIsNone(g.ok("click", name="bump")["hit"])

    def test_a_held_pedal_stays_pressed_and_drives_its_axis(self):
        with Game(BINARY, scene="testbed") as g:
            g.step()
            self.assertTrue(g.ok("pointer", name="gas", down=True)["taken"])
            g.step(frames=30)
            self.assertTrue(g.obj("gas")["pressed"])
            self.assertEqual(g.ok("axis", name="Vertical", value=None)["value"], 1)
            g.ok("pointer", name="gas", down=False)
            g.step(frames=2)
            self.assertFalse(g.obj("gas")["pressed"])

    def test_typing_replaces_the_text(self):
        with Game(BINARY, scene="testbed") as g:
            g.ok("type", name="name_field", text="Officer Dee")
            self.assertEqual(g.obj("name_field")["text"], "Officer Dee")


class Routines(unittest.TestCase):
    def test_waits_follow_the_time_scale(self):
        with Game(BINARY, scene="testbed") as g:
            g.call("probe", "TestProbe", "startWait")
            g.step(seconds=2.9)
            self.assertEqual(g.obj("probe")["probe"]["waitsDone"], 0)
            g.step(seconds=0.1)
            self.assertEqual(g.obj("probe")["probe"]["waitsDone"], 1)

            g.call("probe", "TestProbe", "freeze")  # 0.001: 3 s of game time take 3,000 s
            g.call("probe", "TestProbe", "startWait")
            g.step(seconds=2990)
            self.assertEqual(g.obj("probe")["probe"]["waitsDone"], 1)
            g.step(seconds=10.1)
            self.assertEqual(g.obj("probe")["probe"]["waitsDone"], 2)

            g.call("probe", "TestProbe", "stop")  # 0: never
            g.call("probe", "TestProbe", "startWait")
            g.step(seconds=600)
            self.assertEqual(g.obj("probe")["probe"]["waitsDone"], 2)
            self.assertEqual(g.state()["timeScale"], 0)

    def test_destroying_the_owner_or_reloading_the_scene_ends_its_routines(self):
        with Game(BINARY, scene="testbed") as g:
            g.call("probe", "TestProbe", "startWait")
            self.assertEqual(g.obj("probe")["probe"]["routines"], 1)
            g.call("probe", "TestProbe", "reload")
            g.step()
            probe = g.obj("probe")["probe"]
            self.assertEqual(probe["routines"], 0)
            self.assertEqual(probe["waitsDone"], 0)

            g.call("probe", "TestProbe", "startWait")
            g.call("probe", "TestProbe", "selfDestruct")
            g.step(seconds=4)
            self.assertFalse(g.obj("probe")["exists"])
            texts = [l["text"] for l in g.log_lines()]
            self.assertNotIn("probe wait done", " ".join(texts))


class Store(unittest.TestCase):
    def test_values_survive_a_restart_and_absent_keys_are_reported(self):
        with tempfile.TemporaryDirectory() as d:
            with Game(BINARY, scene="testbed", data_dir=d) as g:
                self.assertEqual(g.ok("pref", key="coins"), {"ok": True, "has": False, "type": None, "value": None})
                g.ok("pref_set", key="coins", int=3500)
                g.ok("pref_set", key="PlayerName", string="Officer 'Dee'; DROP TABLE x")
            with Game(BINARY, scene="testbed", data_dir=d) as g:
                self.assertEqual(g.ok("pref", key="coins")["value"], 3500)
                name = g.ok("pref", key="PlayerName")
                self.assertEqual((name["type"], name["value"]), ("string", "Officer 'Dee'; DROP TABLE x"))

    def test_a_corrupt_store_is_moved_aside_and_the_game_starts_fresh(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "prefs.db"), "wb") as f:
                f.write(b"this is not a database at all" * 100)
            with Game(BINARY, scene="testbed", data_dir=d) as g:
                errors = [l["text"] for l in g.log_lines() if l["level"] == "error"]
                self.assertTrue(any("prefs.db" in e for e in errors), errors)
                self.assertFalse(g.ok("pref", key="coins")["has"])
                g.ok("pref_set", key="coins", int=1)
            aside = [n for n in os.listdir(d) if n.startswith("prefs.db.corrupt")]
            self.assertEqual(len(aside), 1, os.listdir(d))


class FirstScene(unittest.TestCase):
    def test_the_game_opens_on_the_menu_and_the_test_drive_drives(self):
        with Game(BINARY) as g:
            g.step()
            self.assertEqual((g.state()["scene"], g.state()["buildIndex"]), ("mainmanu", 0))
        with Game(BINARY, scene="testdrive") as g:
            g.step()
            g.ok("axis", name="Vertical", value=1)
            g.step(seconds=4)
            self.assertGreater(g.obj("PlayerCar")["speedKmh"], 40)


class Fields(unittest.TestCase):
    """Components' readable state by the game's own names, under "fields" of the object answer."""

    def test_cars_and_drivers_report_their_state_by_field_name(self):
        with Game(BINARY) as g:
            g.step()  # the menu's first frame resets the session; choose after it
            g.ok("session", forcars=1, formode=1, p_levelno=1)
            g.ok("load", scene="gameplay")
            g.step(seconds=6.1)  # the intro
            g.ok("axis", name="Vertical", value=1)
            g.step(seconds=4)
            car = g.ok("object", name="car1")
            self.assertTrue(car["active"])
            fields = car["componentFields"]["CarController"]
            for name, value in fields.items():
                self.assertEqual(car["fields"][name], value, name)
            self.assertAlmostEqual(fields["speedKmh"], car["speedKmh"], delta=0.01)
            self.assertGreater(fields["speedKmh"], 10)
            self.assertGreaterEqual(fields["gear"], 1)
            self.assertEqual(fields["throttle"], 1)
            self.assertGreater(fields["engineRpm"], 800)
            for name in ("topSpeed", "nitrousLeft", "boosting", "steerAngle", "brake"):
                self.assertIn(name, fields)

            crook = g.ok("object", name="speed1")["fields"]
            self.assertGreater(crook["maxSpeed"], 0)
            self.assertIn("RouteDriver", g.ok("object", name="speed1")["componentFields"])
            g.step(seconds=2)
            later = g.ok("object", name="speed1")["fields"]
            self.assertGreater(later["progress"], crook["progress"], "the getaway drives on along its route")

            countdown = g.ok("object", name="slider1")["fields"]["timeremaining"]
            g.step(seconds=1)
            self.assertAlmostEqual(g.ok("object", name="slider1")["fields"]["timeremaining"], countdown - 1, delta=0.05)
            self.assertNotIn("fields", g.ok("object", name="pause"), "an object without field tables has none")

    def test_the_checkpoint_state_is_read_by_its_names(self):
        with Game(BINARY) as g:
            g.step()
            g.ok("session", forcars=1, formode=2, c_levelno=1)
            g.ok("load", scene="gameplay")
            g.step(seconds=1)
            car = g.ok("object", name="car1")
            state = car["componentFields"]["check_point"]
            self.assertGreater(state["lenght_checkPoints"], 0)
            self.assertEqual(state["checkPoints"], state["lenght_checkPoints"] + state["temp"])
            self.assertEqual(car["componentFields"]["gameplay"]["count_car"], [0] * 12)


class CommandLine(unittest.TestCase):
    def test_unknown_scene_and_bad_arguments_fail_cleanly(self):
        import subprocess
        for args in (["--scene", "nowhere"], ["--seed", "x"], ["--bogus"]):
            with self.subTest(args=args):
                r = subprocess.run([BINARY, "--headless", "--data-dir", tempfile.gettempdir()] + args,
                                   capture_output=True, text=True, timeout=60,
                                   env=dict(os.environ, SDL_VIDEODRIVER="offscreen"))
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, "")

    def test_headless_frames_run_and_quit(self):
        import subprocess
        with tempfile.TemporaryDirectory() as d:
            r = subprocess.run([BINARY, "--headless", "--frames", "120", "--data-dir", d, "--scene", "testbed"],
                               capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, SDL_VIDEODRIVER="offscreen"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("Quit after 120 frames", r.stderr)


if __name__ == "__main__":
    unittest.main()
