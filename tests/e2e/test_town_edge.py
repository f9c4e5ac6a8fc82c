"""The town's open edge between real processes: a client that drives east from its start
position along the boulevard goes off the quay into the harbour, and the server gives it a
fresh car at a start position where no car stands, with a word on the message line, before the
car has sunk below the harbour's fall-out volume."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, step_all, tap  # noqa: E402
from test_multiplayer import BINARY, NET_TIMEOUT, distance, into_lobby, local_vehicle, net, vehicles  # noqa: E402

QUAY_EDGE_X = 500          # east of it the harbour
FALL_VOLUME_BOTTOM = -15   # the harbour's fall-out volume reaches this far down
LONGEST_CAR = 5.2          # no car may be made nearer than this to another
FELL_OUT = "You fell out of the town."


def cars(g):
    """Every car in the world: the players' and the traffic."""
    return [o for o in net(g)["objects"] if o["template"].startswith(("MP_", "Traffic"))]


def drive_east(games, g, lane, seconds=90):
    """Full throttle in g, holding the lane eastwards, until its car is replaced. Returns the
    car's lowest height, its furthest east, and whether it was replaced."""
    car = local_vehicle(g)["name"]
    lowest, east = math.inf, -math.inf
    try:
        for _ in range(seconds * 30):
            mine = local_vehicle(g)
            if mine is None or mine["name"] != car:
                return lowest, east, True
            o = g.obj(car)
            x, y, z = o["position"]
            lowest, east = min(lowest, y), max(east, x)
            nose_north = math.cos(math.radians(o["euler"][1]))
            g.ok("axis", name="Vertical", value=1)
            g.ok("axis", name="Horizontal", value=max(-1.0, min(1.0, 3 * nose_north + 0.2 * (z - lane))))
            step_all(games, 2)
        return lowest, east, False
    finally:
        g.ok("axis", name="Vertical", value=None)
        g.ok("axis", name="Horizontal", value=None)


class TownEdge(unittest.TestCase):
    def test_driving_east_off_the_quay_ends_in_a_fresh_car_and_a_word_never_in_the_void(self):
        port = free_port()
        args = ["--port", str(port)] + NET_TIMEOUT
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as c:
            games = [host, c]
            into_lobby(host, "Hana", 0)
            into_lobby(c, "Cy", 2)
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None), host.log_text()[-3000:])
            # The host parks in the car park, off the boulevard.
            host.ok("set", name=local_vehicle(host)["name"], position=[276, 0.4, 100], velocity=[0, 0, 0])
            c.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(c, "JoinGame")
            self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None and len(vehicles(host)) == 2),
                            c.log_text()[-3000:])

            # A crash with the traffic on the way ends the drive early: try again from the new start.
            for attempt in range(3):
                old = local_vehicle(c)["name"]
                lowest, east, replaced = drive_east(games, c, lane=-1.5)
                self.assertTrue(replaced, "the car got to x %.0f, y %.1f and was never replaced" % (east, lowest))
                self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None and not host.obj(old)["exists"]))
                if east > QUAY_EDGE_X:
                    break
            self.assertGreater(east, QUAY_EDGE_X, "off the east end")
            self.assertGreater(lowest, FALL_VOLUME_BOTTOM, "never below the harbour's fall-out volume")
            self.assertTrue(run_until(games, lambda: c.obj("TopCenterMessageText")["text"] == FELL_OUT, seconds=10))

            # The fresh car stands on a start position, clear of every other car, in both worlds.
            fresh = local_vehicle(c)["name"]
            self.assertTrue(run_until(games, lambda: host.obj(fresh)["exists"]))
            at = next(o for o in cars(host) if o["name"] == fresh)["position"]
            starts = [host.obj("StartPosition%d" % i)["position"] for i in range(20)]
            self.assertLess(min(distance(at, s) for s in starts), 0.5)
            nearest = min(distance(at, o["position"]) for o in cars(host) if o["name"] != fresh)
            self.assertGreaterEqual(nearest, LONGEST_CAR)
            self.assertTrue(any("fell out of the town" in line["text"] for line in host.log_lines()))


if __name__ == "__main__":
    unittest.main()
