"""Starting the game from the command line: straight into the gameplay scene, and the `dev`
script's run command where there is no display to show the game on."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]
DEV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dev")


class StraightIntoTheGame(unittest.TestCase):
    def test_the_gameplay_scene_without_a_level_starts_the_first_pursuit_with_car_one(self):
        with Game(BINARY, scene="gameplay") as g:
            g.step()
            state = g.state()
            self.assertEqual(state["scene"], "gameplay")
            session = state["session"]
            self.assertEqual((session["forcars"], session["formode"], session["p_levelno"]), (1, 1, 1))
            for name in ("car1", "can1", "p_level1", "p_level1_start", "speed1"):
                self.assertTrue(g.obj(name)["active"], name)
            self.assertEqual(g.obj("level_txt")["text"], "1")
            self.assertGreater(g.obj("slider1")["timeremaining"], 130)
            spawn, car = g.obj("p_sp1"), g.obj("car1")
            for a, b in zip(car["position"], spawn["position"]):
                self.assertAlmostEqual(a, b, delta=0.7)
            # The countdown runs: the level is being played, not standing empty.
            g.ok("step", seconds=7, draw=False)
            self.assertTrue(g.obj("rc_Camera")["active"])
            self.assertLess(g.obj("slider1")["timeremaining"], 135)

    def test_the_menu_still_comes_first_without_a_scene(self):
        with Game(BINARY) as g:
            g.step()
            state = g.state()
            self.assertEqual(state["scene"], "mainmanu")
            self.assertEqual(state["session"]["p_levelno"], 0)


class DevRun(unittest.TestCase):
    def run_dev(self, **env_changes):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(env_changes)
        # The check comes before any install or build, so a refusal is quick.
        return subprocess.run(["bash", DEV, "run"], env=env, capture_output=True, text=True, timeout=60)

    def test_without_a_display_it_says_so_and_starts_nothing(self):
        done = self.run_dev()
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("no display", done.stderr)
        self.assertIn("--headless", done.stderr)
        self.assertNotIn("building", done.stderr)

    def test_a_video_driver_that_draws_nowhere_is_refused_too(self):
        done = self.run_dev(DISPLAY=":0", SDL_VIDEODRIVER="offscreen")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("SDL_VIDEODRIVER=offscreen", done.stderr)
        self.assertNotIn("building", done.stderr)


if __name__ == "__main__":
    unittest.main()
