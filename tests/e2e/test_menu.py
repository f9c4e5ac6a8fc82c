"""The menu scene from a fresh store, driven by tapping its named buttons: the showroom, the
purchases, the locks, the way into a level and back, the sound switch and the exit panel."""

import os
import sys
import unittest
from urllib.parse import urlparse

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, tap  # noqa: E402

BINARY = os.environ["IC_BINARY"]


def shown(g, name):
    return g.obj(name)["active"]


def session(g):
    return g.state()["session"]


def playing_clips(g):
    return [p["clip"] for p in g.ok("audio")["playing"]]


def log_texts(g):
    return [l["text"] for l in g.log_lines()]


class Showroom(unittest.TestCase):
    def test_the_carousel_and_its_arrows(self):
        with Game(BINARY) as g:
            g.step()
            self.assertEqual(tap(g, "maintocar"), "menu_canvas/mainmnau_panel/maintocar")
            self.assertTrue(shown(g, "car_selection_panel"))
            self.assertFalse(shown(g, "mainmnau_panel"))
            self.assertEqual(session(g)["forcars"], 1)
            self.assertTrue(shown(g, "car1") and shown(g, "spec1") and shown(g, "ptxt1"))

            tap(g, "right1")
            self.assertEqual(session(g)["forcars"], 2)
            for name in ("car2", "spec2", "ptxt2", "lockimg1", "buy1", "left1", "right2"):
                self.assertTrue(shown(g, name), name)
            self.assertFalse(shown(g, "car1"))

            # Both right arrows are up; the tap lands on the one that leads to car 3.
            self.assertEqual(tap(g, "right1"), "menu_canvas/car_selection_panel/right2")
            self.assertEqual(session(g)["forcars"], 3)
            for name in ("car3", "spec3", "lockimg2", "buy2", "left2"):
                self.assertTrue(shown(g, name), name)
            for name in ("right1", "right2", "left1", "lockimg1"):
                self.assertFalse(shown(g, name), name)

            tap(g, "left2")
            tap(g, "left1")
            self.assertEqual(session(g)["forcars"], 1)
            for name in ("lockimg1", "buy1", "lockimg2", "buy2", "car2", "car3"):
                self.assertFalse(shown(g, name), name)
            self.assertEqual(g.obj("menu_camera")["cammove"]["mcurrentindex"], 0)

    def test_a_locked_car_is_refused_and_a_bought_one_drives_on(self):
        with Game(BINARY) as g:
            g.step()
            tap(g, "maintocar")
            tap(g, "right1")
            self.assertEqual(tap(g, "cartomode"), "menu_canvas/car_selection_panel/lockimg1")
            self.assertFalse(shown(g, "mode_panel"))

            # Too few coins: the error, "sorry" for one second, nothing stored.
            g.step(seconds=0.2)
            tap(g, "buy1")
            self.assertIn("error", playing_clips(g))
            self.assertTrue(shown(g, "sorry_txt"))
            g.step(seconds=0.9)
            self.assertTrue(shown(g, "sorry_txt"))
            g.step(seconds=0.15)
            self.assertFalse(shown(g, "sorry_txt"))
            self.assertFalse(g.ok("pref", key="cars")["has"])

            g.ok("pref_set", key="coins", int=3000)
            g.step()
            self.assertEqual(g.obj("txt")["text"], "3000")
            tap(g, "buy1")
            self.assertIn("unlock", playing_clips(g))
            self.assertTrue(shown(g, "puchased_txt"))
            self.assertEqual(g.ok("pref", key="coins")["value"], 0)
            self.assertEqual(g.ok("pref", key="cars")["value"], 1)
            g.step()
            self.assertEqual(g.obj("txt")["text"], "0")
            self.assertFalse(shown(g, "lockimg1") or shown(g, "buy1"))
            g.step(seconds=1.1)
            self.assertFalse(shown(g, "puchased_txt"))

            # Car 3 with 9999 coins leaves 2999.
            g.ok("pref_set", key="coins", int=9999)
            tap(g, "right2")
            tap(g, "buy2")
            self.assertEqual(g.ok("pref", key="coins")["value"], 2999)
            self.assertEqual(g.ok("pref", key="carss")["value"], 1)
            self.assertEqual(tap(g, "cartomode"), "menu_canvas/car_selection_panel/cartomode")
            self.assertTrue(shown(g, "mode_panel"))
            self.assertEqual(session(g)["forcars"], 3)


def open_level_panel(g, mode):
    tap(g, "maintocar")
    tap(g, "cartomode")
    tap(g, mode)


class Levels(unittest.TestCase):
    def test_a_locked_level_takes_no_tap(self):
        with Game(BINARY) as g:
            g.step()
            self.assertEqual(sum(t == "No: 0" for t in log_texts(g)), 3)
            open_level_panel(g, "modetopursuit")
            self.assertEqual(tap(g, "p_level2"), "menu_canvas/pursuit_level/levels2")
            self.assertTrue(shown(g, "pursuit_level"))
            self.assertFalse(shown(g, "loading_panel"))
            self.assertEqual(session(g)["p_levelno"], 0)
            tap(g, "pursuittomode")
            tap(g, "modetoparking")
            self.assertEqual(tap(g, "parking_level15"), "menu_canvas/parking_level/levelimglockpr.levels15")
            self.assertAlmostEqual(g.obj("au1")["maxAngularVelocity"], 0.6, places=5)

    def test_choosing_a_level_loads_the_game_three_seconds_later_behind_an_interstitial(self):
        with Game(BINARY) as g:
            g.step(seconds=1)  # the first interstitial has loaded
            open_level_panel(g, "modetocheckpoint")
            self.assertEqual(tap(g, "checkpoint_level1"), "menu_canvas/checkpoint_level/checkpoint_level1")
            self.assertTrue(shown(g, "loading_panel"))
            self.assertFalse(shown(g, "checkpoint_level"))
            self.assertEqual(g.ok("ads")["interstitial"]["shows"], 1)
            s = session(g)
            self.assertEqual((s["formode"], s["c_levelno"], s["p_levelno"], s["pr_levelno"]), (2, 1, 0, 0))
            g.step(seconds=2.9)
            self.assertEqual(g.state()["scene"], "mainmanu")
            g.step(seconds=0.2)
            state = g.state()
            self.assertEqual(state["scene"], "gameplay")
            self.assertEqual(state["session"]["c_levelno"], 1)
            self.assertTrue(g.obj("car1")["active"])


class SoundAndExit(unittest.TestCase):
    def test_muting_survives_a_game_and_the_switch_shows_it(self):
        with Game(BINARY) as g:
            g.step()
            tap(g, "offbtn")
            self.assertEqual(g.state()["volume"], 0)
            self.assertTrue(shown(g, "onbtn"))
            open_level_panel(g, "modetoparking")
            tap(g, "parking_level1")
            g.step(seconds=3.1)
            self.assertEqual(g.state()["scene"], "gameplay")
            self.assertEqual(g.state()["volume"], 0)
            g.ok("ads", close=True)
            tap(g, "pause")
            g.step(seconds=2)
            g.ok("ads", close=True)
            tap(g, "pause_panel/gametomain")
            g.step(frames=2)  # the load, then the menu's start
            state = g.state()
            self.assertEqual(state["scene"], "mainmanu")
            self.assertEqual(state["volume"], 0)
            self.assertTrue(state["session"]["forsound"])
            self.assertEqual((state["session"]["forcars"], state["session"]["pr_levelno"]), (1, 0))
            self.assertEqual(state["session"]["formode"], 3)
            # The switch shows the sound off, and its first tap turns it on.
            self.assertTrue(shown(g, "onbtn"))
            self.assertFalse(shown(g, "offbtn"))
            tap(g, "onbtn")
            self.assertEqual(g.state()["volume"], 1)
            self.assertFalse(g.state()["session"]["forsound"])
            self.assertTrue(shown(g, "offbtn"))
            # And a menu loaded with the sound on shows that.
            g.ok("load", scene="mainmanu")
            g.step(frames=2)
            self.assertTrue(shown(g, "offbtn"))
            self.assertFalse(shown(g, "onbtn"))

    def test_the_exit_panel_mutes_and_its_back_button_restores(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            tap(g, "maintoexit")
            self.assertEqual(g.state()["volume"], 0)
            self.assertTrue(shown(g, "exit_panel"))
            self.assertEqual(g.ok("ads")["interstitial"]["shows"], 1)
            g.ok("ads", close=True)
            tap(g, "exittomain")
            self.assertEqual(g.state()["volume"], 1)
            self.assertTrue(shown(g, "mainmnau_panel"))
            self.assertFalse(shown(g, "exit_panel"))
            tap(g, "maintoexit")
            g.ok("ads", close=True)
            tap(g, "quitgame")
            g.proc.stdin.close()
            self.assertEqual(g.proc.wait(timeout=30), 0)

    def test_the_links_open_the_shipped_pages(self):
        with Game(BINARY) as g:
            g.step()
            for button in ("RateUs", "PrivecyPolicy", "MoreGames"):
                g.log_lines(clear=True)
                tap(g, button)
                opened = [t for t in log_texts(g) if t.startswith("Open URL: ")]
                self.assertEqual(len(opened), 1, button)
                url = urlparse(opened[0][len("Open URL: "):])
                self.assertEqual(url.scheme, "file")
                self.assertTrue(os.path.isfile(url.path), url.path)


class Rewards(unittest.TestCase):
    def test_a_win_pays_and_the_menu_then_shows_the_next_level_open(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            open_level_panel(g, "modetopursuit")
            tap(g, "p_level1")
            g.step(seconds=3.1)
            self.assertIn("levellock", g.obj("p_cmplt_panel")["components"])
            g.ok("set", name="p_cmplt_panel", active=True)
            g.step()
            self.assertEqual(g.ok("pref", key="coins")["value"], 500)
            self.assertEqual(g.ok("pref", key="levels")["value"], 2)
            g.ok("ads", close=True)
            g.log_lines(clear=True)
            tap(g, "p_cmplt_panel/gametomain")
            g.step(frames=2)
            self.assertEqual(g.state()["scene"], "mainmanu")
            self.assertIn("No: 2", log_texts(g))
            self.assertEqual(g.obj("txt")["text"], "500")
            open_level_panel(g, "modetopursuit")
            self.assertEqual(tap(g, "p_level2"), "menu_canvas/pursuit_level/p_level2")


if __name__ == "__main__":
    unittest.main()
