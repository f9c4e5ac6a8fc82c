"""Fifty respawns of a host's car and a client's car from the pause panel, over a slow, lossy
link (200 ms each way, so a 400 ms round trip, and 5 % of the unreliable packets lost), all real
processes. The client is never thrown off: the server counts no bad message from it and hears
no late report on a car it has already replaced, since the owner stops reporting once it asks
for a new car. And a respawn leaves nothing behind: afterwards both processes hold the objects,
components, routines, audio sources, physics bodies and networked objects they held before."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, free_run, tap  # noqa: E402
from test_multiplayer import BINARY, local_vehicle, net, vehicles  # noqa: E402
from test_net_faults import host_and_join  # noqa: E402

LINK = ["--net-sim", "latency=0.2,loss=0.05"]
RESPAWNS = 50
# What a process holds, from the automation `census`. The traffic's slow-down routines come and
# go with whatever is in front of each traffic car, so they are left out of the comparison.
HELD = ("objects", "components", "audioSources", "physicsBodies", "colliders", "netObjects", "renderResources")
TRAFFIC_ROUTINES = "Server_Vehicle_TrafficHandler"
# Longer than anything a wreck leaves on its timers: the message clear (3 s), a skid trail (10 s).
SETTLE_SECONDS = 12


def held(g):
    census = g.ok("census")
    out = {k: census[k] for k in HELD}
    out["routinesByClass"] = {k: v for k, v in census["routinesByClass"].items() if k != TRAFFIC_ROUTINES}
    return out


def settle(games, seconds=SETTLE_SECONDS):
    until = {id(g): g.state()["time"] + seconds for g in games}
    assert free_run(games, lambda: all(g.state()["time"] >= until[id(g)] for g in games), seconds=120)


def respawn_from_the_pause_panel(g):
    g.ok("key", key="Escape", down=True)
    g.ok("step", frames=1, draw=False)
    g.ok("key", key="Escape", down=False)
    g.ok("step", frames=1, draw=False)
    assert g.obj("PauseMenuPanel")["activeSelf"], "the pause panel opens"
    assert tap(g, "OnRespawnPlayer").endswith("OnRespawnPlayer")


def client_connection(server):
    remote = [c for c in net(server)["connections"] if not c["local"]]
    return remote[0] if remote else None


class Respawns(unittest.TestCase):
    def test_fifty_respawns_on_a_slow_lossy_link_keep_the_player_and_leave_nothing_behind(self):
        port = free_port()
        args = ["--port", str(port)] + LINK
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args, seed=2) as c:
            games = [host, c]
            host_and_join(host, c)
            self.assertTrue(free_run(games, lambda: all(len(vehicles(g)) == 2 for g in games)))
            settle(games)
            before = {id(g): held(g) for g in games}
            host.log_lines(clear=True)

            for i in range(RESPAWNS):
                old = {id(g): local_vehicle(g)["name"] for g in games}
                # The client's horn sounds as its car is wrecked: stopped once, not every frame.
                c.ok("key", key="G", down=True)
                c.ok("step", frames=1, draw=False)
                for g in games:
                    respawn_from_the_pause_panel(g)

                def replaced():
                    for g in games:
                        mine = local_vehicle(g)
                        names = {v["name"] for v in vehicles(g)}
                        if not mine or mine["name"] == old[id(g)] or len(names) != 2 or names & set(old.values()):
                            return False
                    return True

                self.assertTrue(free_run(games, replaced, seconds=60),
                                "respawn %d: %s\n%s" % (i, c.state()["scene"], c.log_text()[-3000:]))
                c.ok("key", key="G", down=False)
                conn = client_connection(host)
                self.assertIsNotNone(conn, "respawn %d: the client is gone\n%s" % (i, c.log_text()[-3000:]))
                self.assertEqual(conn["badMessages"], 0, "respawn %d" % i)
                self.assertTrue(net(c)["connected"])
                self.assertEqual(c.state()["scene"], "town")

            settle(games)
            for g in games:
                self.assertEqual(held(g), before[id(g)], "what %s holds after %d respawns" %
                                 ("the host" if g is host else "the client", RESPAWNS))
            self.assertEqual(client_connection(host)["badMessages"], 0)
            # The owner reported nothing on a car it had handed back.
            late = [l["text"] for l in host.log_lines() if "destroyed a moment ago" in l["text"]]
            self.assertEqual(late, [])
            dropped = [l["text"] for l in host.log_lines() if l["level"] != "debug" and "Dropped" in l["text"]]
            self.assertEqual(dropped, [])


if __name__ == "__main__":
    unittest.main()
