"""Work a stranger can make the server do, each attack from an address of its own against a
dedicated server with two bots driving the town beside it (tests/e2e/strangers.py): respawns for
its own car and the cars after it, 1,800 in one packet; respawn requests for a vehicle that is
none, 900 a second; a car flood; an add-player message with bytes after the vehicle number; eight
connections steering their cars at 950 moves a second. The attacker is closed with its reason and
named once; the log grows by a few lines an attacking connection; the honest bots drive on, every
car every process sees is a car's, what the server sends each stays within 10 % of its figure
without the attack, and a third bot joins and drives during it."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from strangers import LINES_PER_ATTACKER, TownTest  # noqa: E402

MP_CAR = re.compile(r"ZRK_NetworkManager: MP_\w+ for connection (\d+) at")


class StrangersAtWork(TownTest):
    def test_a_respawn_storm_in_one_packet_ends_its_connection_before_the_work(self):
        a = self.town.attack("respawn_storm", "127.0.0.10", extra=("--for", "20"))
        self.common(a)
        a.check_bytes(self)
        a.check_closed(self, "bad messages|work")
        a.check_log(self)
        # At most the one respawn its own car was due, each round.
        self.assertTrue(all(r["cars_made"] <= 1 for r in a.rows), a.rows)

    def test_respawns_of_a_vehicle_that_is_none_cost_a_few_lines_and_end_the_connection(self):
        a = self.town.attack("log_flood", "127.0.0.11", extra=("--for", "20"))
        self.common(a)
        a.check_bytes(self)
        a.check_closed(self, "bad messages|work")
        a.check_log(self)

    def test_a_car_flood_gets_one_car_and_its_connection_ended(self):
        a = self.town.attack("car_flood", "127.0.0.12", extra=("--for", "20"))
        self.common(a)
        a.check_bytes(self)
        a.check_closed(self, "work in one packet|players|bad messages")
        a.check_log(self)
        cars = [int(c) for c in MP_CAR.findall("\n".join(a.log))]
        for cid in a.attacker_connections():
            self.assertLessEqual(cars.count(cid), 1, cid)

    def test_an_add_player_message_with_bytes_after_the_vehicle_number_is_refused_with_a_notice(self):
        a = self.town.attack("trailing_bytes", "127.0.0.13", extra=("--for", "20"))
        self.common(a)
        a.check_bytes(self)
        a.check_log(self, per_attacker=LINES_PER_ATTACKER)
        for r in a.rows:
            self.assertEqual(r["cars"], 0, r)
            self.assertTrue(r["refusal_shown"], r)
        self.assertTrue(any("without a readable vehicle choice" in line for line in a.log), a.log[-20:])

    def test_eight_cars_steering_at_950_moves_a_second_cost_the_others_no_more_than_at_a_players_rate(self):
        a = self.town.attack("amplify", "127.0.0.20", join_in_phase="attack")
        self.common(a)
        loads, phases = a.loads, a.phases
        honest = loads[phases["honest"] + 1:phases["attack"]]
        flooding = loads[phases["attack"] + 1:phases["attack"] + 1 + len(a.during)]
        print("honest phase %s, attack phase %s" % (a.per_player(honest), a.per_player(flooding)), file=sys.stderr)
        a.check_bytes(self, quiet=honest, during=flooding)
        self.assertEqual(a.rows[-1]["connections"], 8, a.rows)
        self.assertEqual(a.rows[-1]["closed"], 0, a.rows)
        a.check_log(self, per_attacker=4)


if __name__ == "__main__":
    unittest.main()
