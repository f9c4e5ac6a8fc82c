"""Life in the town between real processes: a host and two clients from fresh stores. Names
over every car in every process, headlights and a held horn seen on all three, a wreck that
respawns in every process, the pause panel's disconnect back to the lobby while the others
play on, and the traffic: every spawn point's car on every process, moving."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, tap  # noqa: E402
from test_multiplayer import BINARY, NET_TIMEOUT, into_lobby, local_vehicle, net, vehicles  # noqa: E402


def fields(g, name, component):
    return g.obj(name)["componentFields"][component]


def manager(g, name):
    return fields(g, name, "Client_Vehicle_Manager")


def traffic(g):
    return [o for o in net(g)["objects"] if o["template"].startswith("Traffic")]


class TownLife(unittest.TestCase):
    def test_names_lights_horn_wreck_respawn_disconnect_and_traffic_across_three_processes(self):
        port = free_port()
        args = ["--port", str(port)] + NET_TIMEOUT
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as a, \
                Game(BINARY, extra_args=args) as b:
            games = [host, a, b]
            for g, name, car in ((host, "Hana", 0), (a, "Ann", 1), (b, "Bob", 3)):
                into_lobby(g, name, car)
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None), host.log_text()[-3000:])
            for c in (a, b):
                c.ok("type", name="IpAdressInputField", text="127.0.0.1")
                tap(c, "JoinGame")
            self.assertTrue(run_until(games, lambda: all(
                local_vehicle(g) is not None and len(vehicles(g)) == 3 for g in games)), a.log_text()[-3000:])

            # Every car's name in every process, on its manager and its plate.
            names = {"Hana", "Ann", "Bob"}
            def named(g):
                return {manager(g, v["name"])["syncPlayerName"] for v in vehicles(g)} == names
            self.assertTrue(run_until(games, lambda: all(named(g) for g in games)))
            for g in games:
                for v in vehicles(g):
                    plate = fields(g, v["name"] + "/NamePlate", "PlayerNamePlate")
                    self.assertEqual(plate["text"], manager(g, v["name"])["syncPlayerName"])

            # Ann's headlights and horn, seen and heard on all three.
            ann = local_vehicle(a)["name"]
            a.ok("key", key="H", down=True)
            a.ok("key", key="G", down=True)
            self.assertTrue(run_until(games, lambda: all(
                manager(g, ann)["headLightsOn"] and manager(g, ann)["hornPlaying"] for g in games)))
            a.ok("key", key="H", down=False)
            a.ok("key", key="G", down=False)
            self.assertTrue(run_until(games, lambda: all(not manager(g, ann)["hornPlaying"] for g in games)))
            self.assertTrue(all(manager(g, ann)["headLightsOn"] for g in games), "the lights stay on")

            # Bob's respawn from the pause panel: wrecked everywhere at once, a new car 3 s later.
            bob = local_vehicle(b)["name"]
            b.ok("key", key="Escape", down=True)
            run_until(games, lambda: False, seconds=0.1)
            b.ok("key", key="Escape", down=False)
            self.assertTrue(b.obj("PauseMenuPanel")["activeSelf"])
            tap(b, "OnRespawnPlayer")
            self.assertTrue(run_until(games, lambda: all(manager(g, bob)["wrecked"] for g in games), seconds=10))
            self.assertEqual(b.obj("CenterMessageText")["text"], "Respawning..")
            self.assertTrue(run_until(games, lambda: all(
                local_vehicle(b) and local_vehicle(b)["name"] != bob and len(vehicles(g)) == 3
                and not g.obj(bob)["exists"] for g in games), seconds=60), b.log_text()[-3000:])

            # The traffic: the same cars in every process, and they move.
            count = len(traffic(host))
            self.assertGreaterEqual(count, 20)
            self.assertTrue(run_until(games, lambda: all(len(traffic(g)) == count for g in games)))
            before = {o["netId"]: o["position"] for o in traffic(a)}
            run_until(games, lambda: False, seconds=3)
            after = {o["netId"]: o["position"] for o in traffic(a)}
            moved = sum(1 for k in before if sum((x - y) ** 2 for x, y in zip(before[k], after[k])) > 4)
            self.assertGreater(moved, count // 2, "most traffic drives on the client too")

            # Ann disconnects from the pause panel: back in the lobby; the others play on.
            a.ok("key", key="Escape", down=True)
            run_until(games, lambda: False, seconds=0.1)
            a.ok("key", key="Escape", down=False)
            tap(a, "DisconnectFromGame")
            self.assertTrue(run_until(games, lambda: a.state()["scene"] == "lobby" and len(vehicles(host)) == 2
                                      and len(vehicles(b)) == 2, seconds=20))
            self.assertEqual(host.state()["scene"], "town")
            self.assertIsNotNone(local_vehicle(b))


if __name__ == "__main__":
    unittest.main()
