"""The whole game from a fresh store, the way a player goes through it: only the menu's named
buttons are tapped and only the input axes drive. Level 1 of a mode is won, its complete panel
pays and leads to level 2, the menu then shows level 2 open, and a restarted process keeps the
coins and the open level. Next after a mode's last level returns to the menu.

Screenshots of the game screen are written along the way, to a scratch directory, or to the
directory named by IC_SHOTS (kept there, for looking at).
"""

import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, tap  # noqa: E402
from levels_checkpoint import drive_checkpoint_level  # noqa: E402
from levels_parking import drive_parking_level  # noqa: E402
from levels_pursuit import INTRO_SECONDS, drive_pursuit_level, unbusted  # noqa: E402

BINARY = os.environ["IC_BINARY"]
REWARD = 500


class Mode:
    def __init__(self, name, button, panel, level_button, lock, key, session_field, last,
                 complete, next_button, drive, level_object):
        self.name = name
        self.button = button            # on the mode panel
        self.panel = panel              # the level panel
        self.level_button = level_button  # level k's button: level_button + str(k)
        self.lock = lock                # level k's lock image: lock + str(k)
        self.key = key                  # the store's highest open level
        self.session_field = session_field
        self.last = last
        self.complete = complete        # the complete panel
        self.next_button = next_button
        self.drive = drive              # drives the loaded level to its complete panel
        self.level_object = level_object  # level k's root object: level_object + str(k)


PARKING = Mode("parking", "modetoparking", "parking_level", "parking_level", "levelimglockpr.levels", "levelsss",
               "pr_levelno", 15, "pr_cmplt_panel", "nxtforparking",
               lambda g, n: drive_parking_level(g, n)["panel"], "pr_level")
CHECKPOINT = Mode("checkpoint", "modetocheckpoint", "checkpoint_level", "checkpoint_level", "levelimglockc.levels",
                  "levelss", "c_levelno", 10, "cmpltpanal", "nxtforcheck",
                  lambda g, n: drive_checkpoint_level(g, n) is not None, "check_level")
PURSUIT = Mode("pursuit", "modetopursuit", "pursuit_level", "p_level", "levels", "levels", "p_levelno", 5,
               "p_cmplt_panel", "nxtforpursute", None, "p_level")


_scratch = None


def setUpModule():
    global _scratch
    _scratch = tempfile.TemporaryDirectory(prefix="ic-shots-")


def tearDownModule():
    _scratch.cleanup()


def shots_dir():
    return os.environ.get("IC_SHOTS") or _scratch.name


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", head[16:24])


def screenshot(test, g, name):
    """Draws a frame and keeps it as game_<name>.png; returns the path."""
    g.ok("step", frames=1)
    path = os.path.join(shots_dir(), f"game_{name}.png")
    answer = g.ok("screenshot", path=path)
    test.assertEqual(png_size(path), (answer["width"], answer["height"]))
    test.assertGreater(answer["width"], 0)
    return path


def shown(g, name):
    return g.obj(name)["active"]


def locked(g, lock):
    # A lock image on a hidden level panel: its own switch says whether it will show.
    return g.obj(lock)["activeSelf"]


def log_texts(g):
    return [line["text"] for line in g.log_lines()]


def pref(g, key):
    return g.ok("pref", key=key)["value"]


def wait_for_scene(g, scene, seconds):
    """Steps frame by frame until `scene` is loaded, at most `seconds` of game time, and one frame
    more, in which the scene's components start."""
    for _ in range(int(seconds * 60) + 1):
        if g.state()["scene"] == scene:
            g.ok("step", frames=1, draw=False)
            return
        g.ok("step", frames=1, draw=False)
    raise AssertionError(f"{scene} did not load in {seconds} s; the scene is {g.state()['scene']}")


class Loop(unittest.TestCase):
    """Shared steps of the menu and the panels."""

    def choose_level(self, g, mode, n):
        """From the main panel: showroom, mode, level n; the gameplay scene 3 s later."""
        g.ok("ads", close=True)  # a player dismisses an ad that is still up first
        self.assertTrue(shown(g, "mainmnau_panel"))
        self.assertEqual(tap(g, "maintocar"), "menu_canvas/mainmnau_panel/maintocar")
        self.assertTrue(shown(g, "car_selection_panel"))
        self.assertEqual(tap(g, "cartomode"), "menu_canvas/car_selection_panel/cartomode")
        self.assertTrue(shown(g, "mode_panel"))
        tap(g, mode.button)
        self.assertTrue(shown(g, mode.panel))
        button = f"{mode.level_button}{n}"
        self.assertEqual(tap(g, button), f"menu_canvas/{mode.panel}/{button}")
        self.assertTrue(shown(g, "loading_panel"))
        self.assertEqual(g.state()["session"][mode.session_field], n)
        g.ok("step", seconds=2.9, draw=False)
        self.assertEqual(g.state()["scene"], "mainmanu", "the level loaded before its 3 s")
        wait_for_scene(g, "gameplay", 0.3)
        g.ok("ads", close=True)  # the interstitial of the way in
        self.assertTrue(shown(g, f"{mode.level_object}{n}"))
        self.assertTrue(shown(g, "car1"))

    def leave_to_menu(self, g):
        g.ok("ads", close=True)
        tap(g, "pause")
        g.ok("step", seconds=2, draw=False)  # the pause's ad screen lies over the panel first
        g.ok("ads", close=True)
        g.log_lines(clear=True)
        menu = g.obj("pause_panel/gametomain")["path"]
        self.assertEqual(tap(g, "pause_panel/gametomain"), menu)
        g.ok("step", frames=2, draw=False)  # the load, then the menu's start
        state = g.state()
        self.assertEqual(state["scene"], "mainmanu")
        self.assertEqual(state["timeScale"], 1)

    def assert_menu_progress(self, g, mode, open_level, coins):
        """The menu as it starts: the lock displays' log lines, the coin counter, the level
        panel with levels 1..open_level open and the next one locked."""
        lines = log_texts(g)
        self.assertIn(f"No: {open_level}", lines)
        self.assertEqual(sum(t.startswith("No: ") for t in lines), 3, lines)
        g.ok("step", frames=1, draw=False)
        self.assertEqual(g.obj("txt")["text"], str(coins))
        for k in range(2, open_level + 1):
            self.assertFalse(locked(g, f"{mode.lock}{k}"), f"{mode.name} level {k} still locked")
        self.assertTrue(locked(g, f"{mode.lock}{open_level + 1}"))
        tap(g, "maintocar")
        tap(g, "cartomode")
        tap(g, mode.button)
        # The open level takes the tap; the one after it is still behind its lock.
        nxt = f"{mode.level_button}{open_level + 1}"
        self.assertEqual(tap(g, nxt), f"menu_canvas/{mode.panel}/{mode.lock}{open_level + 1}")
        self.assertFalse(shown(g, "loading_panel"))
        here = f"{mode.level_button}{open_level}"
        self.assertEqual(tap(g, here), f"menu_canvas/{mode.panel}/{here}")
        self.assertTrue(shown(g, "loading_panel"))

    def won_panel_leads_on(self, g, mode):
        """On the open complete panel: the reward paid, and its next button loads level 2."""
        self.assertTrue(shown(g, mode.complete))
        self.assertEqual(pref(g, "coins"), REWARD)
        self.assertEqual(pref(g, mode.key), 2)
        g.ok("ads", close=True)
        button = g.obj(f"{mode.complete}/{mode.next_button}")
        self.assertTrue(button["exists"] and button["active"], f"{mode.complete} has no {mode.next_button}")
        self.assertEqual(tap(g, button["path"]), button["path"])
        g.ok("step", frames=2, draw=False)
        state = g.state()
        self.assertEqual(state["scene"], "gameplay")
        self.assertEqual(state["session"][mode.session_field], 2)
        self.assertEqual(state["timeScale"], 1)
        self.assertTrue(shown(g, f"{mode.level_object}2"))
        self.assertFalse(shown(g, f"{mode.level_object}1"))
        self.assertFalse(shown(g, mode.complete))
        # The reward is paid by a shown panel only; level 2 has paid nothing yet.
        self.assertEqual(pref(g, "coins"), REWARD)

    def fresh_store_loop(self, mode, drive=None, on_level_two=None, after_restart=None):
        with tempfile.TemporaryDirectory(prefix="ic-full-") as data:
            with Game(BINARY, data_dir=data) as g:
                g.ok("step", seconds=1, draw=False)
                self.assertEqual(sum(t == "No: 0" for t in log_texts(g)), 3)
                self.assertEqual(g.obj("txt")["text"], "0")
                self.choose_level(g, mode, 1)
                result = (drive or mode.drive)(g, 1)
                self.assertTrue(result, f"{mode.name} level 1 was not won")
                self.won_panel_leads_on(g, mode)
                if on_level_two:
                    on_level_two(g)
                self.leave_to_menu(g)
                self.assert_menu_progress(g, mode, open_level=2, coins=REWARD)
            # A new process on the same store keeps the coins and the open level.
            with Game(BINARY, data_dir=data) as g:
                g.ok("step", frames=2, draw=False)
                self.assertEqual(pref(g, "coins"), REWARD)
                self.assertEqual(pref(g, mode.key), 2)
                self.assert_menu_progress(g, mode, open_level=2, coins=REWARD)
                wait_for_scene(g, "gameplay", 3.2)
                self.assertEqual(g.state()["session"][mode.session_field], 2)
                if after_restart:
                    after_restart(g)


class FreshStore(Loop):
    def test_parking_level_one_won_opens_level_two_for_good(self):
        def level_four(g):
            # Parking level 4, for the record of how a car park looks from the driving camera.
            g.ok("session", forcars=1, formode=3, pr_levelno=4, p_levelno=0, c_levelno=0)
            g.ok("load", scene="gameplay")
            g.ok("step", seconds=0.5, draw=False)
            self.assertTrue(shown(g, "pr_level4"))
            screenshot(self, g, "parking_level4")

        self.fresh_store_loop(PARKING, after_restart=level_four)

    def test_checkpoint_level_one_won_opens_level_two_for_good(self):
        def night(g):
            # Even checkpoint levels are driven at night.
            self.assertGreater(g.state()["sky"]["stars"], 0)
            g.ok("step", seconds=1.0, draw=False)
            screenshot(self, g, "checkpoint_level2_night")

        self.fresh_store_loop(CHECKPOINT, on_level_two=night)

    def test_pursuit_level_one_won_opens_level_two_for_good(self):
        def chase(g, n):
            g.ok("step", seconds=INTRO_SECONDS, draw=False)
            screenshot(self, g, "pursuit_level1_day")
            drive_pursuit_level(g, n, intro_left=0, on_busted=lambda g: screenshot(self, g, "busted"))
            self.assertTrue(shown(g, "busted_txt"))
            g.ok("step", seconds=2, draw=False)  # the ad wait screen goes, the game freezes
            g.ok("ads", close=True)
            self.assertFalse(shown(g, "AdsPanel"))
            self.assertLess(g.state()["timeScale"], 0.01)
            screenshot(self, g, "complete_panel")
            return unbusted(g, n) == []  # won by catching the getaway, not by a panel alone

        self.fresh_store_loop(PURSUIT, drive=chase)


class LastLevel(Loop):
    def test_next_after_a_modes_last_level_returns_to_the_menu(self):
        with Game(BINARY) as g:
            g.ok("step", frames=1, draw=False)
            coins = 1000
            for mode in (PARKING, CHECKPOINT, PURSUIT):
                with self.subTest(mode=mode.name):
                    # Every level of the mode open, and some coins: as a long game leaves them.
                    g.ok("pref_set", key=mode.key, int=mode.last)
                    g.ok("pref_set", key="coins", int=coins)
                    g.ok("load", scene="mainmanu")
                    g.ok("step", frames=1, draw=False)
                    self.choose_level(g, mode, mode.last)
                    g.ok("set", name=mode.complete, active=True)
                    g.ok("step", frames=1, draw=False)
                    coins += REWARD
                    self.assertEqual(pref(g, "coins"), coins)
                    self.assertEqual(pref(g, mode.key), mode.last + 1)
                    g.ok("ads", close=True)
                    g.log_lines(clear=True)
                    button = g.obj(f"{mode.complete}/{mode.next_button}")["path"]
                    self.assertEqual(tap(g, f"{mode.complete}/{mode.next_button}"), button)
                    g.ok("step", frames=2, draw=False)
                    state = g.state()
                    self.assertEqual(state["scene"], "mainmanu")
                    self.assertEqual(state["volume"], 1)
                    self.assertEqual(state["session"][mode.session_field], 0)
                    self.assertIn(f"No: {mode.last + 1}", log_texts(g))
                    # Every lock of the mode is gone and the last level takes its tap.
                    for k in range(2, mode.last + 1):
                        self.assertFalse(locked(g, f"{mode.lock}{k}"), k)
                    g.ok("step", frames=1, draw=False)
                    self.assertEqual(g.obj("txt")["text"], str(coins))
                    tap(g, "maintocar")
                    tap(g, "cartomode")
                    tap(g, mode.button)
                    last = f"{mode.level_button}{mode.last}"
                    self.assertEqual(tap(g, last), f"menu_canvas/{mode.panel}/{last}")
                    # The last level is chosen like any other.
                    g.ok("step", seconds=3.2, draw=False)
                    self.assertEqual(g.state()["scene"], "gameplay")


if __name__ == "__main__":
    unittest.main()
