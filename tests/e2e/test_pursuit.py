"""Pursuit levels won by driving: the test-side driver chases and rams the getaway cars through
the input axes only, until every one is busted and the complete panel opens."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402
from levels_pursuit import CRIMINAL_CARS, drive_pursuit_level, start_pursuit, unbusted  # noqa: E402

BINARY = os.environ["IC_BINARY"]


class PursuitWins(unittest.TestCase):
    def chase(self, g, n, car=1):
        """Drives level n to its complete panel and checks that the chase caught every getaway:
        none busted at the start, the game shows each one busted at the end, each took a ram at
        least, and the last went down with time on the clock."""
        start_pursuit(g, n, car)
        self.assertEqual(unbusted(g, n), CRIMINAL_CARS[n])
        result = drive_pursuit_level(g, n, car)
        self.assertEqual(unbusted(g, n), [])
        self.assertGreaterEqual(result["rams"], len(CRIMINAL_CARS[n]))
        self.assertGreater(result["seconds_to_spare"], 0)
        return result

    def test_level_one_is_won_within_its_limit_and_pays(self):
        with Game(BINARY) as g:
            self.chase(g, 1)
            self.assertTrue(g.obj("busted_txt")["active"])  # on level 1 it stays
            self.assertEqual(g.ok("pref", key="coins")["value"], 500)
            self.assertEqual(g.ok("pref", key="levels")["value"], 2)

    def test_level_five_two_getaways_with_car_three(self):
        with Game(BINARY) as g:
            self.chase(g, 5, car=3)


if __name__ == "__main__":
    unittest.main()
