"""A hostile client against a dedicated server with two honest players, all real processes on
127.0.0.1: the hostile tool (tools/hostile/hostile_client.py) runs its table of attacks, one
connection each; the server closes the abusive ones, keeps the merely wrong ones, stays up, and
the honest players keep their cars where they were, under their names."""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, free_run, game_version, run_until, step_all  # noqa: E402
from test_multiplayer import distance, into_lobby, local_vehicle, net, vehicles  # noqa: E402
from test_net_faults import join  # noqa: E402

BINARY = os.environ["IC_BINARY"]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOSTILE = os.path.join(ROOT, "tools", "hostile", "hostile_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"

# What the server does to the hostile peer's connection, attack by attack.
EXPECTED = {
    "other_players_objects": "kept",  # each refused and logged; a handful is a mistake, not abuse
    "oversized": "kept",
    "truncated": "kept",
    "unknown_hashes_and_ids": "kept",
    "vehicle_out_of_range": "kept",  # refused with a notice to that peer alone
    "add_player_flood": "closed",
    "bad_message_stream": "closed",
    "flood_10000_per_second": "closed",
    "byte_flood": "closed",
    "undecodable_stream": "closed",  # the transport ends it: the stream is out of step for good
    "compressed_bomb": "closed",
}
REASONS = {
    "add_player_flood": "players",
    "bad_message_stream": "bad messages",
    "flood_10000_per_second": "messages a second",
    "byte_flood": "KiB a second",
}


def names(g):
    out = {}
    for o in vehicles(g):
        f = g.obj(o["name"]).get("componentFields", {}).get("Client_Vehicle_Manager", {})
        out[o["name"]] = f.get("syncPlayerName")
    return out


def positions(g):
    return {o["name"]: o["position"] for o in vehicles(g)}


def remote_connections(server):
    return {c["id"]: c for c in net(server)["connections"] if not c["local"]}


def frame_costs(server, clients, go_on):
    """The wall time of each one-frame step of the server, the clients stepped in between."""
    costs = []
    step = json.dumps({"cmd": "step", "frames": 1, "draw": False})
    while go_on(len(costs)):
        start = time.perf_counter()
        server.raw(step)
        costs.append(time.perf_counter() - start)
        step_all(clients)
    return sorted(costs)


def report(what, costs):
    print("%s: median %.2f ms, p99 %.2f ms, max %.2f ms over %d frames"
          % (what, 1000 * costs[len(costs) // 2], 1000 * costs[int(len(costs) * 0.99)], 1000 * costs[-1], len(costs)),
          file=sys.stderr)


class HostileClient(unittest.TestCase):
    def test_the_attack_table_leaves_the_server_up_and_the_honest_players_untouched(self):
        port = free_port()
        args = ["--port", str(port)]
        with Game(BINARY, extra_args=["--server"] + args) as server, Game(BINARY, extra_args=args) as a, \
                Game(BINARY, extra_args=args) as b:
            games = [server, a, b]
            server.step(frames=3)
            self.assertTrue(net(server)["server"])
            into_lobby(a, "Ann", 1)
            into_lobby(b, "Bob", 2)
            for c in (a, b):
                join(games, c)
            self.assertTrue(free_run(games, lambda: all(len(vehicles(g)) == 2 for g in games)))

            # What honest players send while one drives, per second of the server's game time.
            before = remote_connections(server)
            t0 = server.state()["time"]
            for c in (a, b):
                c.ok("axis", name="Vertical", value=1)
            for _ in range(60):
                step_all(games, 2)
            for c in (a, b):
                c.ok("axis", name="Vertical", value=0)
            seconds = server.state()["time"] - t0
            after = remote_connections(server)
            rates = {cid: ((after[cid]["messagesReceived"] - before[cid]["messagesReceived"]) / seconds,
                           (after[cid]["bytesReceived"] - before[cid]["bytesReceived"]) / seconds) for cid in after}
            print("honest clients, messages and bytes a second:", rates, file=sys.stderr)
            for msgs, nbytes in rates.values():
                self.assertLess(msgs, 500)  # half the limit: an honest peer is never near it
                self.assertLess(nbytes, 32 * 1024)
            self.assertTrue(all(c["badMessages"] == 0 for c in after.values()))
            # The cars are stopped where they are, and every copy settles where its owner has it.
            owners = {local_vehicle(c)["name"]: c for c in (a, b)}
            for _ in range(10):
                for name, c in owners.items():
                    c.ok("set", name=name, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
                step_all(games, 1)
            run_until(games, lambda: False, seconds=2)

            # The server's frame before the attacks, to compare with the one during them.
            quiet = frame_costs(server, [a, b], lambda n: n < 300)

            seen = {id(g): (positions(g), names(g)) for g in games}
            self.assertEqual(sorted(seen[id(server)][1].values()), ["Ann", "Bob"])
            honest = set(seen[id(server)][0])

            server.log_lines(clear=True)
            tool = subprocess.Popen([SYSTEM_PYTHON, HOSTILE, "--game-version", game_version(BINARY), str(port)],
                                    stdout=subprocess.PIPE, text=True)
            costs = frame_costs(server, [a, b], lambda n: tool.poll() is None)
            out, _ = tool.communicate()
            rows = {r["attack"]: r for r in (json.loads(line) for line in out.splitlines() if line.strip())}
            report("server frame (step round trip) before the attacks", quiet)
            report("server frame (step round trip) during the attacks", costs)
            for r in rows.values():
                print(r, file=sys.stderr)

            self.assertEqual(set(rows), set(EXPECTED), out)
            for attack, outcome in EXPECTED.items():
                self.assertEqual(rows[attack]["outcome"], outcome, rows[attack])
                self.assertEqual(rows[attack]["players_seen"], 2, rows[attack])
                if attack in REASONS:
                    self.assertIn(REASONS[attack], rows[attack]["reason"] or "", rows[attack])
            self.assertGreaterEqual(rows["flood_10000_per_second"]["messages"], 2000)
            log = "\n".join(line["text"] for line in server.log_lines())
            self.assertIn("refused: sent by connection", log)
            self.assertIn("Closing connection", log)
            self.assertIn("a compressed packet of", log)  # named, with its reason, before the drop

            # Whatever the hostile peers were given is gone; the honest players are where they were.
            self.assertTrue(run_until(games, lambda: all(set(positions(g)) == honest for g in games), seconds=10),
                            [positions(g) for g in games])
            # Each honest car is where its owner has it on every process (the town's traffic may
            # have nudged it since; the hostile's positions and names never took), under its name.
            def caught_up():
                return all(distance(owner.obj(name)["position"], g.obj(name)["position"]) < 1.5
                           for g in games for name, owner in owners.items())
            # A parked car pushed by traffic while the server was flooded may have lost its
            # unreliable updates; its position comes again reliably once it rests, but its
            # velocity, still settling, may be stale on a copy (docs/network.md). If a copy lags,
            # each owner edges its car 10 cm so every copy gets a fresh report, then they are compared.
            if not run_until(games, caught_up, seconds=3):
                for name, c in owners.items():
                    p = c.obj(name)["position"]
                    c.ok("set", name=name, position=[p[0], p[1], p[2] + 0.1])
                run_until(games, caught_up, seconds=10)
            for g in games:
                self.assertEqual(names(g), seen[id(g)][1])
                for name, owner in owners.items():
                    mine, copy = owner.obj(name)["position"], g.obj(name)["position"]
                    self.assertLess(distance(mine, copy), 1.5, (name, mine, copy))
                    self.assertLess(abs(copy[1]), 5, (name, copy))
            self.assertEqual(len(remote_connections(server)), 2)
            for c in (a, b):
                self.assertTrue(net(c)["connected"])
                self.assertEqual(c.state()["scene"], "town")


if __name__ == "__main__":
    unittest.main()
