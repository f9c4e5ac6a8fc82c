"""Parking levels played through: an easy one and a hard one (backing in) driven to the complete
panel by the autopilot, and a crash into an obstacle that ends on the fail panel."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402
from levels_parking import REVERSE, ParkingPilot, start_parking_level, win_parking_level  # noqa: E402

BINARY = os.environ["IC_BINARY"]


class ParkingLevels(unittest.TestCase):
    def test_level_two_is_won_between_the_cones(self):
        with Game(BINARY) as g:
            result = win_parking_level(g, 2, car=1)
            self.assertTrue(result["panel"])
            self.assertFalse(g.obj("pr_fail_panel")["active"])

    def test_level_fifteen_is_won_backing_in_with_the_big_car(self):
        with Game(BINARY) as g:
            result = win_parking_level(g, 15, car=2)
            self.assertTrue(result["panel"])
            self.assertEqual(g.obj("car2")["gear"], REVERSE)
            self.assertFalse(g.obj("pr_fail_panel")["active"])

    def test_only_the_chosen_level_has_a_target(self):
        with Game(BINARY) as g:
            start_parking_level(g, 9)
            self.assertEqual(g.ok("find", tag="front")["objects"], ["levels/pr_level9/front"])
            # Obstacles of the other levels are not in the world either.
            fails = g.ok("find", tag="fail")["objects"]
            self.assertTrue(fails)
            self.assertTrue(all("/pr_level9/" in path for path in fails), fails[:3])

    def test_driving_into_the_barrier_fails_the_level(self):
        with Game(BINARY) as g:
            # Level 8 starts facing a barrier across the way; drive straight at it.
            start_parking_level(g, 8)
            g.ok("step", seconds=0.5, draw=False)
            pilot = ParkingPilot(g, 1, g.obj("pr_level8/front"))
            for _ in range(120):
                pilot.tick(0, 0.6)
                if pilot.read()["kinematic"]:
                    break
            car = pilot.read()
            self.assertTrue(car["kinematic"], "the crash did not freeze the car")
            self.assertFalse(g.obj("parking_icon")["active"])
            g.ok("step", seconds=3.5, draw=False)
            self.assertFalse(g.obj("pr_fail_panel")["active"])
            g.ok("step", seconds=0.7, draw=False)
            self.assertTrue(g.obj("pr_fail_panel")["active"])
            self.assertFalse(g.obj("pr_cmplt_panel")["active"])


if __name__ == "__main__":
    unittest.main()
