"""Slots, motion and texts a stranger tries, each attack from an address of its own against a
dedicated server with two bots driving the town beside it (tests/e2e/strangers.py): bare connect
datagrams, 21 a second and one a second from one address, and 60 a second from a new one each time
(faster than the room for pending handshakes empties); 19 connections that only
answer pings; a car reported beside an honest one spinning at 3.4e38 rad/s; names and player
actions that forge log lines, drive the terminal or span the screen. The attacker is closed (or,
for a half-open connect, dropped) with its reason and named once; the log grows by a few lines an
attacker; the honest bots drive on, every car every process sees is a car's, what the server sends
each stays within 10 % of its figure without the attack, and a third bot joins and drives during it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from strangers import TownTest  # noqa: E402


class StrangersAtTheDoor(TownTest):
    def common(self, a):
        super().common(a)
        a.check_bytes(self)

    def test_half_open_connects_from_one_address_are_dropped_and_it_is_named_once(self):
        for attack, source, why in [
            ("half_open", "127.0.0.30", "has too many handshakes pending"),
            ("half_open_slow", "127.0.0.31", "left a connection half-open; dropped after 2 s"),
        ]:
            with self.subTest(attack):
                a = self.town.attack(attack, source, extra=("--for", "20"))
                self.common(a)
                named = a.attacker_lines()
                self.assertEqual(len(named), 1, named)
                self.assertIn("Network: %s %s" % (source, why), named[0])
                self.assertFalse(a.attacker_connections(), "no half-open connect became a connection")

    def test_half_open_connects_from_forged_addresses_name_a_few_and_count_the_rest(self):
        a = self.town.attack("half_open_forged", "127.0.0.40", extra=("--for", "20"))
        self.common(a)
        network = [line for line in a.log if "Network: " in line]
        self.assertGreater(len(network), 0)
        # Eight at once, about one more every eight seconds, and a count of the rest once a minute.
        self.assertLessEqual(len(network), 12, network)

    def test_connections_that_only_answer_pings_hold_no_slot(self):
        a = self.town.attack("squat", "127.0.0.50", extra=("--for", "20"))
        self.common(a)
        for r in a.rows:
            self.assertLessEqual(r["connected"] - r["closed"], 0, r)
            self.assertIn("too many connections from your address (4)", " ".join(r["reasons"]), r)
        closings = a.closings()
        self.assertTrue(closings)
        for cid, why in closings:
            self.assertIn("asked for no player within", why)
        a.check_log(self, per_attacker=3, fixed=6 * len(a.rows))

    def test_a_car_reported_spinning_absurdly_beside_an_honest_one_leaves_every_car_a_car(self):
        a = self.town.attack("spin", "127.0.0.60", extra=("--for", "20"))
        self.common(a)
        a.check_closed(self, "bad messages")
        a.check_log(self)

    def test_names_and_actions_that_forge_lines_are_refused_and_logged_escaped(self):
        a = self.town.attack("injection", "127.0.0.70", extra=("--for", "20"))
        self.common(a)
        a.check_closed(self, "bad messages")
        a.check_log(self)
        text = "\n".join(a.log)
        self.assertNotIn("\x1b", text)
        self.assertNotIn("\x07", text)
        self.assertNotIn("\n[error] the server is going down", text)
        self.assertIn("\\n[error] the server is going down", text)
        self.assertNotIn("N" * 100, text)


if __name__ == "__main__":
    unittest.main()
