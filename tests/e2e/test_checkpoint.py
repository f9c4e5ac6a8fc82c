"""Checkpoint levels played to the end through the input axes only, and the money display."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from autopilot import PathPilot  # noqa: E402
from driver import Game  # noqa: E402
from levels_checkpoint import (MONEY_PER_CHECKPOINT, checkpoint_state, driving_line,  # noqa: E402
                               start_checkpoint_level, win_checkpoint_level)

BINARY = os.environ["IC_BINARY"]


class CheckpointLevels(unittest.TestCase):
    def test_level_one_is_won_in_time_and_pays_80_per_checkpoint(self):
        with Game(BINARY) as g:
            result = win_checkpoint_level(g, 1)
            self.assertEqual(result["money"], MONEY_PER_CHECKPOINT * result["checkpoints"])
            self.assertGreater(result["seconds_to_spare"], 0)
            # The finish: the car frozen, the finish cameras on, the countdown gone.
            self.assertTrue(g.obj("car1")["kinematic"])
            self.assertTrue(g.obj("check_point.cam1")["active"])
            self.assertTrue(g.obj("check_point.cam10")["active"])
            self.assertFalse(g.obj("rc_Camera")["active"])
            self.assertFalse(g.obj("slider1")["active"])
            self.assertEqual(g.state()["timeScale"], 1)

    def test_level_six_with_car_two(self):
        with Game(BINARY) as g:
            result = win_checkpoint_level(g, 6, car=2)
            self.assertEqual(result["money"], MONEY_PER_CHECKPOINT * result["checkpoints"])
            self.assertGreater(result["seconds_to_spare"], 0)

    def test_money_counts_up_one_checkpoint_at_a_time(self):
        with Game(BINARY) as g:
            start_checkpoint_level(g, 2)
            self.assertTrue(g.obj("dtext")["active"])
            self.assertEqual(g.obj("dtext")["text"], "0")
            # Only the current checkpoint stands; the next is down until then.
            self.assertTrue(g.obj("check_level2/checkpoint1")["active"])
            self.assertFalse(g.obj("check_level2/checkpoint2")["active"])
            pilot = PathPilot(g, "car1")
            seen = []

            def count(car):
                left = checkpoint_state(car)["lenght_checkPoints"]
                text = g.obj("dtext")["text"]
                if not seen or seen[-1] != text:
                    seen.append(text)
                return left <= 3

            pilot.drive_path(driving_line(g, 2), until=count)
            pilot.release()
            g.step(frames=2)
            self.assertEqual(seen, ["0", "80", "160"])
            self.assertFalse(g.obj("check_level2/checkpoint2")["active"])
            self.assertTrue(g.obj("check_level2/checkpoint3")["active"])

    def test_the_money_display_shows_only_in_checkpoint_games(self):
        with Game(BINARY) as g:
            g.step()
            g.ok("session", forcars=1, formode=3, pr_levelno=2)
            g.ok("load", scene="gameplay")
            g.step()
            self.assertFalse(g.obj("dtext")["active"])


if __name__ == "__main__":
    unittest.main()
