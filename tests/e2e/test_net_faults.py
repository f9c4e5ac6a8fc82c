"""Faults between real processes on 127.0.0.1, in the multiplayer town: a client frozen for 10 s,
a client killed outright, a client on a lossy, slow link, a peer that connects and says nothing,
a host killed outright, a client whose town takes far longer to build than the peer timeout, and
the ways out of a game that are no fault at all (a full server, a removal, the host ending the
game). Each has one outcome:

- a frozen client is dropped by the server after the peer timeout (its car gone everywhere
  within 3 s); once resumed it finds the connection lost and is back in the lobby with "The
  connection to the server was lost.", and RECONNECT takes it straight back with its name and car;
- a killed client's car is gone on every other process within 3 s;
- a client with 20 % loss and 200 ms of latency and jitter still drives and is seen driving;
- a silent peer holds a connection and gets no car; once it stops answering it is dropped;
- the clients of a killed host are back in the lobby with the same message;
- a slow town build keeps its link answered: the player gets its car and stays;
- a full server, a removal and a game the host ends each show their own message in the lobby;
and the other players play on undisturbed through all of it."""

import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, free_run, game_version, run_until, step_all, tap  # noqa: E402
from test_multiplayer import distance, into_lobby, lobby_message, local_vehicle, net, vehicles  # noqa: E402

BINARY = os.environ["IC_BINARY"]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOSTILE = os.path.join(ROOT, "tools", "hostile", "hostile_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"
LOST = "The connection to the server was lost."
FULL = "The server is full."
ENDED = "The host ended the game."
CROWD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "enet_crowd.py")


def join(games, c):
    c.ok("type", name="IpAdressInputField", text="127.0.0.1")
    tap(c, "JoinGame")
    assert free_run(games, lambda: local_vehicle(c) is not None), c.log_text()[-3000:]
    return local_vehicle(c)["name"]


def host_and_join(host, c, host_car=0, client_car=1):
    """Hana hosts in `host` and Cleo joins from `c`, both by the lobby's buttons and with every
    game running meanwhile; the name of Cleo's car."""
    into_lobby(host, "Hana", host_car)
    into_lobby(c, "Cleo", client_car)
    tap(host, "StartupHost")
    assert free_run([host], lambda: local_vehicle(host) is not None), host.log_text()[-3000:]
    return join([host, c], c)


def names_seen(g):
    return {o["name"] for o in vehicles(g)}


def vehicles_named(g):
    return {o["name"]: o for o in vehicles(g)}


def player_name(g, car):
    """The name a car carries in that process."""
    return g.obj(car)["componentFields"]["Client_Vehicle_Manager"]["syncPlayerName"]


def remote_connections(server):
    return [c for c in net(server)["connections"] if not c["local"]]


def line_while_running(proc, games, seconds=30):
    """The next line of a helper process, with every game running meanwhile."""
    got = []
    reader = threading.Thread(target=lambda: got.append(proc.stdout.readline()), daemon=True)
    reader.start()
    free_run(games, lambda: not reader.is_alive(), seconds=seconds)
    reader.join(timeout=1)
    return got[0].strip() if got else ""


class ClientFaults(unittest.TestCase):
    def test_lossy_silent_frozen_and_killed_clients_of_a_dedicated_server(self):
        port = free_port()
        args = ["--port", str(port)]
        lossy_args = args + ["--net-sim", "loss=0.2,latency=0.2,jitter=0.05"]
        with Game(BINARY, extra_args=["--server"] + args) as server, Game(BINARY, extra_args=args) as a, \
                Game(BINARY, extra_args=args) as b, Game(BINARY, extra_args=lossy_args) as lossy:
            games = [server, a, b, lossy]
            server.step(frames=3)
            for c, name, car in ((a, "Ann", 1), (b, "Bob", 2), (lossy, "Lou", 0)):
                into_lobby(c, name, car)
            cars = {id(c): join(games, c) for c in (a, b, lossy)}
            everyone = set(cars.values())
            self.assertTrue(free_run(games, lambda: all(names_seen(g) == everyone for g in games), seconds=30))

            # The lossy client drives; the server and the others see its car go.
            mine = cars[id(lossy)]
            start = {id(g): g.obj(mine)["position"] for g in games}
            lossy.ok("axis", name="Vertical", value=1)
            for _ in range(150):  # 5 s of game time
                step_all(games, 2)
            lossy.ok("axis", name="Vertical", value=0)
            owner_at = lossy.obj(mine)["position"]
            self.assertGreater(distance(owner_at, start[id(lossy)]), 5)
            for _ in range(10):
                lossy.ok("set", name=mine, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
                step_all(games, 1)
            for _ in range(90):  # 3 s for the last reports to come through the slow link
                step_all(games, 2)
            owner_at = lossy.obj(mine)["position"]
            for g in (server, a, b):
                self.assertGreater(distance(g.obj(mine)["position"], start[id(g)]), 5)
                self.assertLess(distance(g.obj(mine)["position"], owner_at), 2.0)
            self.assertTrue(net(lossy)["connected"])

            # A peer that connects and sends nothing gets a connection and no car, and goes once quiet.
            silent = subprocess.Popen([SYSTEM_PYTHON, HOSTILE, "--game-version", game_version(BINARY), "--silent",
                                       str(port), "2", "5"],
                                      stdout=subprocess.PIPE, text=True)
            first = json.loads(self.read_line_while_stepping(silent, games))
            self.assertEqual(first["silent"], "connected")
            self.assertEqual(len(remote_connections(server)), 4)
            self.assertTrue(all(names_seen(g) == everyone for g in games))
            self.assertTrue(run_until(games, lambda: len(remote_connections(server)) == 3, seconds=4))
            self.assertLess(time.time() - first["at"], 4)
            self.assertTrue(run_until(games, lambda: silent.poll() is not None, seconds=30))
            silent.stdout.close()

            # A frozen client: dropped, its car gone everywhere within 3 s; the others drive on.
            ann_car = vehicles_named(a)[cars[id(a)]]["template"]
            os.kill(a.proc.pid, signal.SIGSTOP)
            frozen = time.time()
            alive = [server, b, lossy]
            try:
                self.assertTrue(run_until(alive, lambda: all(cars[id(a)] not in names_seen(g) for g in alive),
                                          seconds=3))
                self.assertLess(time.time() - frozen, 3.0)
                run_until(alive, lambda: False, seconds=max(0.0, 10 - (time.time() - frozen)))
            finally:
                os.kill(a.proc.pid, signal.SIGCONT)
            self.assertTrue(run_until(alive + [a], lambda: a.state()["scene"] == "lobby", seconds=10),
                            a.log_text()[-3000:])
            run_until(alive + [a], lambda: lobby_message(a) == LOST, seconds=2)
            self.assertEqual(lobby_message(a), LOST)
            for g in (b, lossy):
                self.assertEqual(g.state()["scene"], "town", g.log_text()[-3000:])
            rest = everyone - {cars[id(a)]}
            self.assertTrue(run_until(alive, lambda: all(names_seen(g) == rest for g in alive)))

            # Resumed, it goes back at once: the same server, with the same name and car, whatever
            # the lobby was set to meanwhile.
            self.assertTrue(a.obj("Reconnect")["activeSelf"])
            a.ok("type", name="PlayerNameInputField", text="Someone else")
            tap(a, "SelectVehicle3")
            tap(a, "Reconnect")
            self.assertTrue(free_run(alive + [a], lambda: local_vehicle(a) is not None), a.log_text()[-3000:])
            cars[id(a)] = local_vehicle(a)["name"]
            self.assertEqual(local_vehicle(a)["template"], ann_car)
            rest = rest | {cars[id(a)]}
            alive = [server, b, lossy, a]
            self.assertTrue(free_run(alive, lambda: all(names_seen(g) == rest and
                                                         player_name(g, cars[id(a)]) == "Ann" for g in alive)))

            # A killed client: its car gone on every other process within 3 s.
            b.proc.kill()
            b.proc.wait()
            b.proc.stdin.close()
            killed = time.time()
            alive = [server, lossy, a]
            self.assertTrue(run_until(alive, lambda: all(names_seen(g) == {mine, cars[id(a)]} for g in alive), seconds=3))
            self.assertLess(time.time() - killed, 3.0)
            self.assertTrue(net(lossy)["connected"])
            self.assertEqual(len(remote_connections(server)), 2)

    def read_line_while_stepping(self, proc, games):
        """The next line of a helper process, with every game stepped meanwhile so none goes quiet."""
        got = []
        reader = threading.Thread(target=lambda: got.append(proc.stdout.readline()), daemon=True)
        reader.start()
        end = time.time() + 20
        while reader.is_alive() and time.time() < end:
            step_all(games, 1)
        reader.join(timeout=1)
        self.assertTrue(got and got[0].strip(), "the helper said nothing")
        return got[0]


class HostFault(unittest.TestCase):
    def test_the_clients_of_a_killed_host_return_to_the_lobby_with_a_message(self):
        port = free_port()
        args = ["--port", str(port)]
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as a, \
                Game(BINARY, extra_args=args) as b:
            games = [host, a, b]
            into_lobby(host, "Hana", 1)
            into_lobby(a, "Ann", 2)
            into_lobby(b, "Bob", 0)
            tap(host, "StartupHost")
            self.assertTrue(free_run([host], lambda: local_vehicle(host) is not None))
            join(games, a)
            join(games, b)
            self.assertTrue(free_run(games, lambda: all(len(vehicles(g)) == 3 for g in games)))
            host.proc.kill()
            host.proc.wait()
            host.proc.stdin.close()
            killed = time.time()
            clients = [a, b]
            self.assertTrue(run_until(clients, lambda: all(c.state()["scene"] == "lobby" for c in clients), seconds=5))
            self.assertLess(time.time() - killed, 4.0)
            # The lobby shows its message from its first update, a frame after it has loaded.
            run_until(clients, lambda: all(lobby_message(c) == LOST for c in clients), seconds=2)
            for c in clients:
                self.assertEqual(lobby_message(c), LOST)
                self.assertFalse(net(c)["client"])
            # The lobby works on: another join, to nobody now, fails visibly.
            a.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(a, "JoinGame")
            self.assertTrue(run_until([a], lambda: "Could not connect" in lobby_message(a), seconds=30))


class SlowLoad(unittest.TestCase):
    def test_a_join_whose_town_builds_far_past_the_peer_timeout_keeps_its_player(self):
        port = free_port()
        args = ["--port", str(port)]
        # Three times the 2 s peer timeout: a phone, or a sanitizer build on two cores.
        slow = args + ["--stage-slow-load", "town=6"]
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=slow) as c:
            games = [host, c]
            host_and_join(host, c)
            self.assertTrue(free_run(games, lambda: len(vehicles(host)) == 2), host.log_text()[-3000:])
            free_run(games, lambda: False, seconds=4)
            self.assertEqual(c.state()["scene"], "town", c.log_text()[-3000:])
            self.assertTrue(net(c)["connected"])
            self.assertEqual(len(remote_connections(host)), 1)
            self.assertNotIn("Lost the connection", c.log_text())


class WaitingForItsDriver(unittest.TestCase):
    def test_a_game_nobody_steps_for_three_peer_timeouts_keeps_its_link(self):
        """A driven game waits for its next request without stepping (a test busy with another
        game, a machine too loaded to get back to it soon): its peers must not take it for gone."""
        port = free_port()
        args = ["--port", str(port)]
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as c:
            games = [host, c]
            host_and_join(host, c)
            self.assertTrue(free_run(games, lambda: len(vehicles(host)) == 2), host.log_text()[-3000:])
            # Only the host runs, for three times the 2 s peer timeout.
            free_run([host], lambda: False, seconds=6)
            self.assertEqual(len(remote_connections(host)), 1, host.log_text()[-3000:])
            free_run(games, lambda: False, seconds=1)
            self.assertEqual(c.state()["scene"], "town", c.log_text()[-3000:])
            self.assertTrue(net(c)["connected"])
            self.assertNotIn(LOST, c.log_text())


class WaysOut(unittest.TestCase):
    def test_a_full_server_a_removal_and_a_stopped_server_each_say_what_happened(self):
        port = free_port()
        args = ["--port", str(port)]
        with Game(BINARY, extra_args=["--server"] + args) as server, Game(BINARY, extra_args=args) as c:
            server.step(frames=3)
            into_lobby(c, "Cleo", 0)
            # Every place taken by a crowd of peers that keep their links answered.
            places = server.obj("ZRK_NetworkManager")["fields"]["maxConnections"]
            crowd = subprocess.Popen([SYSTEM_PYTHON, CROWD, str(port), str(places), game_version(BINARY)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(line_while_running(crowd, [server]), "connected %d" % places)
                c.ok("type", name="IpAdressInputField", text="127.0.0.1")
                tap(c, "JoinGame")
                self.assertTrue(free_run([server, c], lambda: lobby_message(c) == FULL, seconds=30),
                                "%r\n%s" % (lobby_message(c), c.log_text()[-3000:]))
                self.assertEqual(c.state()["scene"], "lobby")
            finally:
                crowd.stdin.close()
                free_run([server], lambda: crowd.poll() is not None, seconds=30)
                crowd.stdout.close()
            self.assertTrue(free_run([server], lambda: not remote_connections(server), seconds=10))

            # Removed by the server, with its reason.
            join([server, c], c)
            cid = remote_connections(server)[0]["id"]
            server.ok("kick", connection=cid, reason="testing the removal")
            removed = "Removed by the server: testing the removal"
            self.assertTrue(free_run([server, c], lambda: lobby_message(c) == removed, seconds=30),
                            "%r\n%s" % (lobby_message(c), c.log_text()[-3000:]))
            self.assertEqual(c.state()["scene"], "lobby")
            self.assertFalse(net(server)["objects"] and any(o["owner"] == cid for o in net(server)["objects"]))

            # The server stops (its input ends, as a terminated one does): the game is over, not lost.
            join([server, c], c)
            self.assertEqual(server.close(), 0)
            self.assertTrue(run_until([c], lambda: lobby_message(c) == ENDED, seconds=10),
                            "%r\n%s" % (lobby_message(c), c.log_text()[-3000:]))

    def test_a_host_leaving_by_its_pause_panel_ends_the_game_for_its_players(self):
        port = free_port()
        args = ["--port", str(port)]
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as c:
            host_and_join(host, c, 1, 3)
            host.ok("key", key="Escape", down=True)
            host.step()
            host.ok("key", key="Escape", down=False)
            host.step()
            tap(host, "DisconnectFromGame")
            self.assertTrue(free_run([host, c], lambda: lobby_message(c) == ENDED, seconds=30),
                            "%r\n%s" % (lobby_message(c), c.log_text()[-3000:]))
            self.assertEqual(c.state()["scene"], "lobby")
            self.assertEqual(host.state()["scene"], "lobby")
            self.assertEqual(lobby_message(host), "", "leaving on purpose needs no message")


if __name__ == "__main__":
    unittest.main()
