"""Pursuit levels won by driving: the test-side driver chases and rams the getaway cars through
the input axes only, until every one is busted and the complete panel opens."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402
from levels_pursuit import win_pursuit_level  # noqa: E402

BINARY = os.environ["IC_BINARY"]


class PursuitWins(unittest.TestCase):
    def test_level_one_is_won_within_its_limit_and_pays(self):
        with Game(BINARY) as g:
            result = win_pursuit_level(g, 1)
            self.assertGreater(result["seconds_to_spare"], 0)
            self.assertGreaterEqual(result["rams"], 1)
            self.assertTrue(g.obj("busted_txt")["active"])  # on level 1 it stays
            self.assertEqual(g.ok("pref", key="coins")["value"], 500)
            self.assertEqual(g.ok("pref", key="levels")["value"], 2)

    def test_level_five_two_getaways_with_car_three(self):
        with Game(BINARY) as g:
            result = win_pursuit_level(g, 5, car=3)
            self.assertGreater(result["seconds_to_spare"], 0)
            for k in (11, 12):
                self.assertEqual(g.obj(f"speed{k}")["topSpeed"], 0, k)
                self.assertTrue(g.obj(f"speed{k}")["kinematic"], k)


if __name__ == "__main__":
    unittest.main()
