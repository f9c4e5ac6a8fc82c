"""The multiplayer game between separate hosts: every server and client in a network namespace
of its own on one bridge (tests/e2e/netlab.py), real processes driven through the lobby's
widgets and stepped at the pace of real time, as players' machines run.

- discovery: two servers on the bridge both listed on a client, with name, players and version;
  a stranger's request of a few bytes gets one small answer from each; a server stopped goes
  from the list; a tap on a row joins it;
- a client's link at 100 ms ± 20 ms each way, then at 5 % loss each way: the client drives, and
  the other client's copy of its car ends within the distance the faults test allows a poor link;
- a client cut off for 5 s is dropped everywhere and told "The connection to the server was
  lost."; RECONNECT puts it back in the town with its name and car;
- the server cut off for 1 s, and then for 1.5 s: nobody is dropped.

Needs root (CI has it) and Debian's iproute2, nftables and vde2; skips, saying why, without."""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import run_paced, tap  # noqa: E402
from netlab import Netlab  # noqa: E402
from test_lan import SMALL_REQUEST, AMPLIFICATION, listed, listed_names, lobby_message, row_of, row_text  # noqa: E402
from test_multiplayer import distance, into_lobby, local_vehicle, net, vehicles  # noqa: E402

BINARY = os.environ["IC_BINARY"]
UNAVAILABLE = Netlab.unavailable()
LOST = "The connection to the server was lost."
# What test_net_faults.py allows a copy on a poor link, once its car has stopped.
POOR_LINK_DISTANCE = 2.0
ASK = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.settimeout(0.2)
s.sendto(bytes.fromhex(sys.argv[1]), (sys.argv[2], int(sys.argv[3])))
end = time.time() + 2
while time.time() < end:
    try:
        data, source = s.recvfrom(4096)
        print(source[0], len(data), data[:4].decode(errors="replace"), flush=True)
    except socket.timeout:
        pass
"""


def remote_connections(server):
    return [c for c in net(server)["connections"] if not c["local"]]


def player_name(g, car):
    return g.obj(car)["componentFields"]["Client_Vehicle_Manager"]["syncPlayerName"]


def seen(g):
    return {o["name"] for o in vehicles(g)}


class Hosts(unittest.TestCase):
    def lab(self, hosts, filtered=()):
        lab = Netlab(hosts, filtered).__enter__()
        self.addCleanup(lab.close)
        return lab

    def server(self, lab, host, name):
        g = lab.game(host, BINARY, ["--server", "--server-name", name])
        g.step(frames=3)
        return g

    def join(self, lab, games, client, server_host, name, car):
        """Into the lobby, name and car chosen, the server's address typed, JOIN."""
        into_lobby(client, name, car)
        client.ok("type", name="IpAdressInputField", text=lab.address(server_host))
        tap(client, "JoinGame")
        self.assertTrue(run_paced(games, lambda: local_vehicle(client) is not None, seconds=60),
                        client.log_text()[-3000:])
        return local_vehicle(client)["name"]

    def drive_and_compare(self, games, driver, watcher, car, what):
        """The driver holds the throttle for 4 s, then stops; once the last reports are through,
        the watcher's copy is where the driver has it."""
        start = driver.obj(car)["position"]
        driver.ok("axis", name="Vertical", value=1)
        run_paced(games, lambda: False, seconds=4)
        driver.ok("axis", name="Vertical", value=0)
        driver.ok("set", name=car, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
        run_paced(games, lambda: False, seconds=3)
        here = driver.obj(car)["position"]
        self.assertGreater(distance(here, start), 5, what + ": the car did not go")
        there = watcher.obj(car)["position"]
        self.assertLess(distance(there, here), POOR_LINK_DISTANCE, "%s: the copy is at %s, the car at %s" % (what, there, here))

    def measure_while_playing(self, lab, games, source, target, count):
        """The link's figures while every game runs on (none may go quiet meanwhile)."""
        got = []
        t = threading.Thread(target=lambda: got.append(lab.measure(source, target, count)), daemon=True)
        t.start()
        run_paced(games, lambda: not t.is_alive(), seconds=count * 0.7 + 20)
        t.join()
        return got[0]

    def test_two_servers_are_listed_on_a_client_and_a_stopped_one_goes(self):
        lab = self.lab(["s1", "s2", "c1", "c2"])
        harbour = self.server(lab, "s1", "Harbour")
        hills = self.server(lab, "s2", "Hills")
        client = lab.game("c1", BINARY)
        games = [harbour, hills, client]
        into_lobby(client, "Ann", 1)
        self.assertTrue(run_paced(games, lambda: len(listed(client)) == 2, seconds=20), client.log_text()[-3000:])
        by_name = {s["name"]: s for s in listed(client)}
        self.assertEqual(by_name["Harbour"]["address"], lab.address("s1"))
        self.assertEqual(by_name["Hills"]["address"], lab.address("s2"))
        for name, s in by_name.items():
            self.assertEqual((s["players"], s["maxPlayers"], s["port"]), (0, 20, 7777))
            self.assertTrue(s["compatible"])
            self.assertTrue(row_text(client, row_of(client, name)).startswith(name))

        # From another host, nine bytes to the bridge's broadcast address: one answer from each
        # server, none more than three times as long.
        broadcast = lab.address("s1").rsplit(".", 1)[0] + ".255"
        asker = lab.popen("c2", [sys.executable, "-c", ASK, SMALL_REQUEST.hex(), broadcast, "7778"])
        run_paced(games, lambda: asker.poll() is not None, seconds=10)
        out, err = asker.communicate(timeout=10)
        answers = [line.split() for line in out.splitlines()]
        self.assertEqual(sorted(a[0] for a in answers), sorted([lab.address("s1"), lab.address("s2")]), out + err)
        for source, size, magic in answers:
            self.assertEqual(magic, "ICLA")
            self.assertLessEqual(int(size), AMPLIFICATION * len(SMALL_REQUEST))

        # Hills stops: it goes from the list, Harbour stays.
        hills.close()
        games.remove(hills)
        self.assertTrue(run_paced(games, lambda: listed_names(client) == ["Harbour"], seconds=20), listed(client))

        # A tap on Harbour's row joins it.
        tap(client, row_of(client, "Harbour"))
        self.assertTrue(run_paced(games, lambda: local_vehicle(client) is not None, seconds=60), client.log_text()[-3000:])
        self.assertEqual(len(remote_connections(harbour)), 1)

    def test_a_client_on_a_slow_then_lossy_link_is_followed_by_the_other(self):
        lab = self.lab(["s1", "c1", "c2"], filtered=["c1"])
        server = self.server(lab, "s1", "Harbour")
        slow = lab.game("c1", BINARY)
        other = lab.game("c2", BINARY)
        games = [server, slow, other]
        lab.set_delay("c1", 100, 20)
        answered, rtt = lab.measure("c1", "s1", 30)
        self.assertEqual(answered, 1.0)
        self.assertTrue(160 <= rtt <= 260, "a round trip of %s ms" % rtt)
        car = self.join(lab, games, slow, "s1", "Sam", 1)
        self.join(lab, games, other, "s1", "Ola", 2)
        self.assertTrue(run_paced(games, lambda: car in seen(other), seconds=20))
        self.drive_and_compare(games, slow, other, car, "100 ms ± 20 ms each way")

        lab.set_delay("c1", 0)
        lab.set_loss("c1", 5)
        # Each round trip crosses the lossy link twice: about 90 % come back.
        answered, rtt = self.measure_while_playing(lab, games, "c1", "s1", 300)
        self.assertTrue(0.80 <= answered <= 0.97, "%.0f %% answered" % (answered * 100))
        self.drive_and_compare(games, slow, other, car, "5 % loss each way")
        self.assertTrue(net(slow)["connected"])
        self.assertEqual(len(remote_connections(server)), 2)

    def test_a_client_cut_off_is_dropped_and_reconnects_and_a_server_cut_off_for_a_second_keeps_everyone(self):
        lab = self.lab(["s1", "c1", "c2"])
        server = self.server(lab, "s1", "Harbour")
        cut = lab.game("c1", BINARY)
        other = lab.game("c2", BINARY)
        games = [server, cut, other]
        car = self.join(lab, games, cut, "s1", "Cat", 3)
        mine = self.join(lab, games, other, "s1", "Ola", 2)
        template = local_vehicle(cut)["template"]
        self.assertTrue(run_paced(games, lambda: car in seen(other) and mine in seen(cut), seconds=20))

        # Five seconds off the network: dropped by the server and gone from the other client; the
        # client itself is back in the lobby with the message and the offer to go back.
        lab.partition("c1")
        cut_at = time.time()
        self.assertTrue(run_paced(games, lambda: car not in seen(other) and len(remote_connections(server)) == 1 and
                                  cut.state()["scene"] == "lobby", seconds=5))
        run_paced(games, lambda: time.time() - cut_at >= 5, seconds=6)
        lab.heal("c1")
        self.assertTrue(run_paced(games, lambda: lobby_message(cut) == LOST, seconds=5), cut.log_text()[-2000:])
        self.assertTrue(cut.obj("Reconnect")["activeSelf"])
        self.assertEqual(other.state()["scene"], "town")

        tap(cut, "Reconnect")
        self.assertTrue(run_paced(games, lambda: local_vehicle(cut) is not None, seconds=60), cut.log_text()[-3000:])
        back = local_vehicle(cut)["name"]
        self.assertEqual(local_vehicle(cut)["template"], template)
        self.assertTrue(run_paced(games, lambda: back in seen(other) and player_name(other, back) == "Cat", seconds=20))

        # The server off the network for a second, then for one and a half (still short of the
        # 2 s peer timeout): everyone is still there after each.
        for outage in (1.0, 1.5):
            lab.partition("s1")
            cut_at = time.time()
            run_paced(games, lambda: time.time() - cut_at >= outage, seconds=outage + 1)
            lab.heal("s1")
            run_paced(games, lambda: False, seconds=4)
            self.assertEqual(len(remote_connections(server)), 2, "after %s s" % outage)
            for g in (cut, other):
                self.assertEqual(g.state()["scene"], "town", "after %s s" % outage)
                self.assertTrue(net(g)["connected"])
                self.assertEqual(seen(g), {back, mine})


if __name__ == "__main__":
    if UNAVAILABLE:
        # ctest reads this exit code as a skip (SKIP_RETURN_CODE), so the reason shows there too.
        print("skipped: the separate-host tests cannot run here: " + UNAVAILABLE)
        sys.exit(77)
    unittest.main()
