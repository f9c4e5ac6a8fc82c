"""The gameplay scene, entered the way the menu leaves the session, and driven through its
buttons and input axes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]


def start_level(g, **session):
    g.step()  # the menu's first frame resets the session; choose after it
    session.setdefault("forcars", 1)
    g.ok("session", **session)
    g.ok("load", scene="gameplay")
    g.step()


class LevelSetUp(unittest.TestCase):
    def test_pursuit_two_plays_its_intro_at_night_then_hands_over_the_car(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=2)
            for name in ("night_light", "h_light3", "p_level2", "p_level2_start", "hd_Camera", "car1", "can1"):
                self.assertTrue(g.obj(name)["active"], name)
            self.assertFalse(g.obj("rc_Camera")["active"])
            self.assertFalse(g.obj("car2")["active"])
            self.assertGreater(g.state()["sky"]["stars"], 0)
            self.assertEqual(g.obj("car1")["engineSound"]["maxVolume"], 0)
            self.assertTrue(g.obj("canGroup/Gas")["pressed"])
            self.assertEqual(g.obj("level_txt")["text"], "2")
            g.step(seconds=6.1)
            self.assertTrue(g.obj("rc_Camera")["active"])
            self.assertFalse(g.obj("hd_Camera")["active"])
            self.assertFalse(g.obj("p_level2_start")["active"])
            self.assertFalse(g.obj("canGroup/Gas")["pressed"])
            self.assertAlmostEqual(g.obj("car1")["engineSound"]["maxVolume"], 0.502, places=5)
            g.ok("axis", name="Vertical", value=1)
            g.step(seconds=4)
            self.assertGreater(g.obj("car1")["speedKmh"], 40)

    def test_parking_one_shows_the_gear_buttons_and_caps_the_car(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=1, forcars=2)
            self.assertTrue(g.obj("upbtn")["active"])
            self.assertTrue(g.obj("dwnbtn")["active"])
            self.assertFalse(g.obj("slider1")["active"])
            self.assertTrue(g.obj("pr_level1")["active"])
            car = g.obj("car2")
            self.assertTrue(car["active"])
            self.assertEqual(car["topSpeed"], 100)
            self.assertAlmostEqual(car["position"][2], g.obj("pr_sp1")["position"][2], places=1)
            # The gear buttons swap the drive and reverse indicators.
            g.ok("click", name="dwnbtn")
            self.assertTrue(g.obj("r")["active"])
            self.assertFalse(g.obj("d")["active"])

    def test_pursuit_one_is_a_day_level(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=1, forcars=3)
            self.assertEqual(g.state()["sky"]["stars"], 0)
            self.assertTrue(g.obj("day_light")["active"])
            self.assertFalse(g.obj("night_light")["active"])
            car, spawn = g.obj("car3"), g.obj("p_sp1")
            self.assertTrue(car["active"])
            for a, b in zip(car["position"], spawn["position"]):
                self.assertAlmostEqual(a, b, delta=0.3)

    def test_checkpoint_ten_is_a_night_level_with_the_arrows(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=10, forcars=3)
            for name in ("check_level10", "night_light", "arrow1", "arrow2", "arrow3", "car3"):
                self.assertTrue(g.obj(name)["active"], name)
            self.assertFalse(g.obj("can3")["active"])
            self.assertFalse(g.obj("hd_Camera")["active"])


class Countdown(unittest.TestCase):
    def test_checkpoint_two_runs_out_after_61_seconds(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=2)
            self.assertAlmostEqual(g.obj("slider1")["value"], 1, places=2)
            g.step(seconds=30)
            self.assertAlmostEqual(g.obj("slider1")["value"], 31 / 61, delta=0.01)
            self.assertTrue(g.obj("game_sound")["active"])
            g.step(seconds=15)  # 16 s left: the warning sound replaces the music
            self.assertFalse(g.obj("game_sound")["active"])
            self.assertTrue(g.obj("timer_sound")["active"])
            self.assertFalse(g.obj("c_fail_panel")["active"])
            g.step(seconds=17)
            state = g.state()
            self.assertEqual((state["timeScale"], state["volume"]), (0, 0))
            self.assertTrue(g.obj("c_fail_panel")["active"])
            g.ok("click", name="c_fail_panel/restartforcheckpoint")
            g.step(frames=2)
            self.assertEqual(g.state()["timeScale"], 1)
            self.assertFalse(g.obj("c_fail_panel")["active"])

    def test_pursuit_four_has_420_seconds_and_hides_the_pursuit_objects_at_the_end(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=4, forcars=2)
            g.step(seconds=419)
            self.assertFalse(g.obj("p_fail_panel")["active"])
            g.step(seconds=2)
            self.assertTrue(g.obj("p_fail_panel")["active"])
            self.assertFalse(g.obj("can2")["active"])

    def test_parking_has_no_countdown(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=4)
            g.step(seconds=200)
            self.assertEqual(g.state()["timeScale"], 1)
            self.assertFalse(g.obj("p_fail_panel")["active"] or g.obj("c_fail_panel")["active"])


class Buttons(unittest.TestCase):
    def test_pause_freezes_behind_the_panel_and_resume_lets_go(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=1)
            self.assertEqual(g.ok("click", name="pause")["hit"], "HUD/pause")
            self.assertTrue(g.obj("pause_panel")["active"])
            self.assertEqual(g.state()["volume"], 0)
            g.step(seconds=2)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            ads = g.ok("ads")
            self.assertTrue(ads["banners"]["top_left"]["visible"])
            # The interstitial that the pause asked for lies over the panel until it is closed.
            self.assertTrue(ads["interstitial"]["showing"])
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "AdOverlay/fullscreen_ad")
            g.ok("ads", close=True)
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "Dialogs/pause_panel/resume")
            state = g.state()
            self.assertEqual((state["timeScale"], state["volume"]), (1, 1))
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_next_level_restart_and_menu(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=4)
            g.call("car1", "gameplay", "nxtforpursute")
            g.step(frames=2)  # the load ends the first frame, the new scene starts on the second
            self.assertEqual(g.state()["session"]["p_levelno"], 5)
            self.assertTrue(g.obj("p_level5")["active"])
            g.call("car1", "gameplay", "restartforpursute")
            g.step(frames=2)
            self.assertEqual(g.state()["session"]["p_levelno"], 5)
            self.assertTrue(g.obj("p_level5_start")["active"])  # the intro plays again
            g.call("car1", "gameplay", "nxtforpursute")
            g.step()
            self.assertEqual(g.state()["scene"], "mainmanu")

    def test_the_control_button_keeps_touch_buttons_on_its_first_press(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=2)
            g.ok("click", name="controlchange")
            self.assertEqual(g.ok("pref", key="Control")["value"], 1)
            self.assertTrue(g.obj("canGroup/Buttons")["active"])
            g.ok("click", name="controlchange")
            self.assertEqual(g.ok("pref", key="Control")["value"], 0)
            self.assertTrue(g.obj("canGroup/Wheel")["active"])
            self.assertFalse(g.obj("canGroup/Buttons")["active"])

    def test_a_resume_before_the_ad_routine_ends_leaves_nothing_frozen(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=2)
            g.ok("click", name="pause")
            g.step(seconds=0.5)
            # The wait panel covers the screen and takes this tap; the resume operation itself
            # can still come early (a bound key or button), and must not leave the game frozen.
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "Dialogs/AdsPanel")
            g.call("car1", "gameplay", "resume")
            g.step(seconds=3)
            state = g.state()
            self.assertEqual(state["timeScale"], 1)
            self.assertFalse(g.obj("AdsPanel")["active"])
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_an_open_panel_keeps_the_hud_buttons_from_taps(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=2)
            for panel in ("pr_cmplt_panel", "pr_fail_panel", "pause_panel"):
                with self.subTest(panel=panel):
                    g.ok("set", name=panel, active=True)
                    g.step()
                    for button in ("pause", "controlchange", "reborn", "upbtn"):
                        # The backdrop or the card lying on it: either way the panel takes it.
                        hit = g.ok("click", name=button)["hit"]
                        self.assertTrue(hit == f"Dialogs/{panel}" or hit.startswith(f"Dialogs/{panel}/card"), (button, hit))
                    g.ok("set", name=panel, active=False)
            g.step()
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_camera_buttons_and_reset(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=3)
            self.assertEqual(g.ok("click", name="cam2btn")["hit"], "HUD/cam2btn")
            self.assertTrue(g.obj("cam1")["active"])
            self.assertFalse(g.obj("maincam")["active"])
            g.ok("click", name="cam1btn")
            self.assertTrue(g.obj("maincam")["active"])
            g.ok("set", name="car1", position=[40, 5, 40])
            g.ok("click", name="reborn")
            g.step(frames=3)
            self.assertLess(abs(g.obj("car1")["position"][0] - 40), 1.0)  # back on its own reset point


if __name__ == "__main__":
    unittest.main()
