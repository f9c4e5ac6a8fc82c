"""The network layer between real processes: a host and clients on 127.0.0.1, each with its
own --port, driven through the automation interface."""

import os
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "hostile"))
from driver import Game, free_port, game_version, run_until, step_all  # noqa: E402
from wire import COMMAND, fnv1a32, message, packed  # noqa: E402

BINARY = os.environ["IC_BINARY"]
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"


def command(name, net_id, args):
    return message(COMMAND, struct.pack("<I", fnv1a32(name)) + packed(net_id) + args)


def objects(g):
    return {o["name"]: o for o in g.ok("net")["objects"]}


def fields(g, name):
    return g.obj(name).get("fields", {})


class HostAndJoin(unittest.TestCase):
    def setUp(self):
        self.port = free_port()
        self.games = []

    def tearDown(self):
        for g in self.games:
            g.close()

    def game(self):
        g = Game(BINARY, scene="nettest", extra_args=["--port", str(self.port)])
        self.games.append(g)
        return g

    def test_host_join_commands_client_calls_late_joiner_bad_datagrams_and_a_killed_peer(self):
        host = self.game()
        host.call("NetworkManager", "NetworkManager", "startHost")
        host.step(frames=3)
        net = host.ok("net")
        self.assertTrue(net["server"] and net["client"] and net["connected"])
        self.assertEqual(net["port"], self.port)
        self.assertEqual(host.state()["scene"], "nettest_arena")

        client = self.game()
        client.call("NetworkManager", "NetworkManager", "startClient")
        self.assertTrue(run_until(self.games, lambda: len(objects(host)) == 2 and len(objects(client)) == 2, seconds=10, draw=False),
                        host.log_text() + client.log_text())
        mine = [o for o in objects(client).values() if o["localPlayer"]]
        self.assertEqual(len(mine), 1)
        mine = mine[0]["name"]
        host_player = [o["name"] for o in objects(host).values() if o["localPlayer"]][0]
        self.assertNotEqual(mine, host_player)
        self.assertTrue(objects(client)[mine]["authority"])
        self.assertFalse(objects(client)[host_player]["authority"])
        self.assertEqual(objects(host)[mine]["owner"], objects(client)[mine]["owner"])
        connections = host.ok("net")["connections"]
        self.assertEqual(len(connections), 2)

        # The owner's command runs on the host; the new value comes back to every copy.
        client.call(mine, "NetProbe", "add")
        self.assertTrue(run_until(self.games, lambda: fields(client, mine)["syncCount"] == 1, seconds=10, draw=False))
        self.assertEqual(fields(host, mine)["syncCount"], 1)
        self.assertEqual(fields(host, mine)["commandsRun"], 1)
        self.assertEqual(fields(client, mine)["hookCalls"], 1)

        # A command on an object the client does not own is refused by the host, sender named.
        host.log_lines(clear=True)
        client.call(host_player, "NetProbe", "add")
        step_all(self.games, 2, draw=False, rounds=10)
        self.assertEqual(fields(host, host_player)["commandsRun"], 0)
        self.assertTrue(any("refused: sent by connection" in l["text"] for l in host.log_lines()))

        # A client call from the host runs on the host's copy and on the client's.
        host.call(host_player, "NetProbe", "shout")
        self.assertTrue(run_until(self.games, lambda: fields(client, host_player)["shouts"] == 1, seconds=10, draw=False))
        self.assertEqual(fields(host, host_player)["shouts"], 1)
        self.assertEqual(fields(client, host_player)["lastShout"], "hello 0")

        # A late joiner gets every object with its current state.
        late = self.game()
        late.call("NetworkManager", "NetworkManager", "startClient")
        self.assertTrue(run_until(self.games, lambda: len(objects(late)) == 3 and len(objects(client)) == 3, seconds=10, draw=False))
        self.assertEqual(fields(late, mine)["syncCount"], 1)
        self.assertEqual(fields(late, mine)["hookCalls"], 0)

        # Malformed datagrams and malformed messages change nothing and crash nothing.
        before = {n: fields(host, n)["syncCount"] for n in objects(host)}
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for junk in [b"", b"\x00", b"\xff" * 4, b"\x80\x00\x00\x00" + b"\x01" * 40, os.urandom(1400), os.urandom(64)]:
            udp.sendto(junk, ("127.0.0.1", self.port))
        udp.close()
        step_all(self.games, 2, draw=False, rounds=10)
        net_id = objects(host)[mine]["netId"]
        bad = [
            bytes([6]),
            bytes([6, 0x10, 1]),
            message(0x63, b""),
            message(2, b"\x01"),
            command("CmdAdd", 999, b"\x01"),
            command("CmdNoSuch", net_id, b"\x01"),
            command("CmdAdd", net_id, b""),
            command("CmdAdd", net_id, b"\x01\x02"),
            command("CmdSetLabel", net_id, b"\x02\xff\xfe"),
            command("CmdSetLabel", net_id, b"\x81\x40"),
            message(8, b"\x63\x00"),
            message(7, b"\x00"),
            b"\x00" * 20000,
        ]
        peer = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "enet_peer.py"), game_version(BINARY), str(self.port)]
                                + [b.hex() for b in bad], stdout=subprocess.PIPE, text=True)
        while peer.poll() is None:
            step_all(self.games, 1, draw=False)
            time.sleep(0.005)
        out, _ = peer.communicate()
        self.assertIn("sent", out)
        step_all(self.games, 2, draw=False, rounds=10)
        after = {n: fields(host, n)["syncCount"] for n in objects(host)}
        self.assertEqual(before, after)
        self.assertEqual(fields(host, mine)["commandsRun"], 1)
        self.assertEqual(len(objects(host)), 3)
        self.assertTrue(client.ok("net")["connected"])
        self.assertTrue(late.ok("net")["connected"])
        self.assertTrue(any("Dropped a message from connection" in l["text"] for l in host.log_lines()))
        client.call(mine, "NetProbe", "add")
        self.assertTrue(run_until(self.games, lambda: fields(late, mine)["syncCount"] == 2, seconds=10, draw=False))

        # A client killed outright is gone from the host, and from the others, within 3 s.
        late_player = [o["name"] for o in objects(late).values() if o["localPlayer"]][0]
        late.proc.kill()
        late.proc.wait()
        late.proc.stdin.close()
        self.games.remove(late)
        late.close()
        killed = time.time()
        alive = [host, client]
        self.assertTrue(run_until(alive, lambda: late_player not in objects(host), seconds=3.0, frames=1, draw=False))
        self.assertLess(time.time() - killed, 3.0)
        self.assertTrue(run_until(alive, lambda: late_player not in objects(client), seconds=10, draw=False))
        self.assertEqual(len(host.ok("net")["connections"]), 2)

        # Leaving returns the client to the offline scene.
        client.call("NetworkManager", "NetworkManager", "stopClient")
        self.assertTrue(run_until(self.games, lambda: len(objects(host)) == 1, seconds=10, draw=False))
        client.step(frames=2)
        self.assertEqual(client.state()["scene"], "nettest")
        self.assertFalse(client.ok("net")["client"])

    def test_a_join_with_no_host_returns_to_the_offline_scene(self):
        g = self.game()
        g.call("NetworkManager", "NetworkManager", "startClient")
        g.step(seconds=6)
        self.assertFalse(g.ok("net")["client"])
        self.assertEqual(g.state()["scene"], "nettest")
        self.assertTrue(any("Could not connect" in l["text"] for l in g.log_lines()))


class NetworkArguments(unittest.TestCase):
    def test_bad_port_and_condition_arguments_are_refused_with_a_reason(self):
        cases = [
            (["--port", "0"], "--port"),
            (["--port", "70000"], "--port"),
            (["--port", "x"], "--port"),
            (["--net-sim", "loss=2"], "loss"),
            (["--net-sim", "lag=1"], "unknown condition"),
            (["--net-sim", "latency=-1"], "zero or more"),
        ]
        for args, reason in cases:
            r = subprocess.run([BINARY, "--headless", "--frames", "1"] + args, capture_output=True, text=True,
                               timeout=60)
            self.assertNotEqual(r.returncode, 0, args)
            self.assertIn(reason, r.stderr, args)

    def test_simulated_latency_delays_what_a_client_hears(self):
        port = free_port()
        host = Game(BINARY, scene="nettest", extra_args=["--port", str(port)])
        client = Game(BINARY, scene="nettest", extra_args=["--port", str(port), "--net-sim", "latency=0.5"])
        try:
            host.call("NetworkManager", "NetworkManager", "startHost")
            client.call("NetworkManager", "NetworkManager", "startClient")
            games = [host, client]
            self.assertTrue(run_until(games, lambda: len(objects(client)) == 2, seconds=10, draw=False))
            mine = [o["name"] for o in objects(client).values() if o["localPlayer"]][0]
            client.call(mine, "NetProbe", "add")
            # The command leaves the client 0.5 s (30 frames) after it was made.
            step_all(games, 1, draw=False, rounds=20)
            self.assertEqual(fields(host, mine)["commandsRun"], 0)
            self.assertTrue(run_until(games, lambda: fields(host, mine)["commandsRun"] == 1, seconds=10, frames=1, draw=False))
        finally:
            host.close()
            client.close()


if __name__ == "__main__":
    unittest.main()
