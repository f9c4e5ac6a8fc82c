"""The lobby's list of games on the local network, between real processes on this machine:
dedicated servers found by the lobby's broadcast (name, players, time of day, version), one that
stops gone from the list, a tap that joins; what a stranger's few bytes get from a server; a
server of another version refused with a message, from the list and by its typed address; and
the recent servers, kept in the store across a restart of the game."""

import os
import shutil
import socket
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, game_version, run_until, tap  # noqa: E402
from test_multiplayer import into_lobby, local_vehicle, net  # noqa: E402

BINARY = os.environ["IC_BINARY"]
VERSION = game_version(BINARY)
OLD = "0.0.1"
# A request as small as one can be: magic, protocol, nonce; and the bound on what it may draw.
SMALL_REQUEST = b"ICLQ\x01" + struct.pack("<I", 0xBEEF)
AMPLIFICATION = 3


def listed(g):
    """The lobby's list as it shows it, row by row."""
    return g.obj("ZRK_MenuManager")["componentFields"]["LobbyServerList"]["servers"]


def listed_names(g):
    return [s["name"] for s in listed(g)]


def row_of(g, name):
    return "ServerListPanel/Server%d" % listed_names(g).index(name)


def lobby_message(g):
    o = g.obj("LobbyMessageText")
    return o["text"] if o.get("activeSelf") else ""


def row_text(g, row):
    return g.obj(row + "/Label")["text"]


def ask(request, to, sources=("127.0.0.1",), seconds=0.5):
    """Sends `request` from each source address to `to` and returns every answer, per source."""
    socks = []
    for src in sources:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.bind((src, 0))
        s.setblocking(False)
        socks.append(s)
    for s in socks:
        s.sendto(request, to)
    return socks


def collect(socks, games, seconds=1.0):
    """The answers that reach `socks` while the games run (servers answer in their frames)."""
    got = [[] for _ in socks]
    end = time.time() + seconds
    while time.time() < end:
        for g in games:
            g.ok("step", frames=1, draw=False)
        for i, s in enumerate(socks):
            while True:
                try:
                    got[i].append(s.recv(4096))
                except BlockingIOError:
                    break
    for s in socks:
        s.close()
    return got


class LanServerList(unittest.TestCase):
    def test_servers_are_listed_found_gone_and_joined_and_another_version_is_refused(self):
        discovery = free_port()
        ports = [free_port() for _ in range(3)]

        def dedicated(port, name, *extra):
            return Game(BINARY, extra_args=["--server", "--port", str(port), "--server-name", name] + list(extra),
                        discovery_port=discovery)

        with dedicated(ports[0], "Ann's town") as ann, dedicated(ports[1], "Night shift", "--night") as night, \
                dedicated(ports[2], "Old build", "--game-version", OLD) as old, \
                Game(BINARY, discovery_port=discovery) as lobby, \
                Game(BINARY, extra_args=["--port", str(ports[2])], discovery_port=discovery) as typist:
            servers = [ann, night, old]
            games = servers + [lobby, typist]
            for g in servers:
                g.step(frames=3)
            into_lobby(lobby, "Lou", 2)
            into_lobby(typist, "Tia", 0)

            # All three listed, each row starting with the server's name.
            self.assertTrue(run_until(games, lambda: len(listed(lobby)) == 3, seconds=20), lobby.log_text()[-3000:])
            by_name = {s["name"]: s for s in listed(lobby)}
            self.assertEqual(set(by_name), {"Ann's town", "Night shift", "Old build"})
            for name, s in by_name.items():
                self.assertEqual(s["address"], "127.0.0.1")
                self.assertEqual((s["players"], s["maxPlayers"], s["night"]), (0, 20, name == "Night shift"))
                self.assertTrue(row_text(lobby, row_of(lobby, name)).startswith(name))
            self.assertEqual(by_name["Ann's town"]["port"], ports[0])
            self.assertEqual(by_name["Ann's town"]["version"], VERSION)
            self.assertEqual(by_name["Old build"]["version"], OLD)
            self.assertFalse(by_name["Old build"]["compatible"])
            self.assertIn("0/20", row_text(lobby, row_of(lobby, "Night shift")))
            self.assertIn("NIGHT", row_text(lobby, row_of(lobby, "Night shift")))
            self.assertIn("DAY", row_text(lobby, row_of(lobby, "Ann's town")))
            self.assertIn("other version", row_text(lobby, row_of(lobby, "Old build")))

            # A stranger's request of nine bytes: one answer from each server, none above 27 bytes.
            got = collect(ask(SMALL_REQUEST, ("127.255.255.255", discovery)), games)[0]
            self.assertEqual(len(got), 3, got)
            for answer in got:
                self.assertLessEqual(len(answer), AMPLIFICATION * len(SMALL_REQUEST))
                self.assertTrue(answer.startswith(b"ICLA"))
            # Bytes that are not a request get nothing, and each server counts them.
            self.assertEqual(collect(ask(b"\x00" * 64, ("127.255.255.255", discovery)), games)[0], [])
            for g in servers:
                self.assertGreaterEqual(net(g)["discovery"]["malformed"], 1)
            # Forty addresses at once: a server answers its burst and no more.
            sources = ["127.0.0.%d" % i for i in range(2, 42)]
            answers = collect(ask(SMALL_REQUEST, ("127.255.255.255", discovery), sources), games)
            self.assertLessEqual(sum(len(a) for a in answers), 3 * (20 + 2), [len(a) for a in answers])
            for g in servers:
                self.assertGreater(net(g)["discovery"]["limited"], 0)

            # A tap on another version's row: a message and no connection (and the lobby's own word
            # on an empty address, up before it, gives way to it).
            lobby.ok("type", name="IpAdressInputField", text="")
            tap(lobby, "JoinGame")
            lobby.step()
            self.assertEqual(lobby_message(lobby), "Type the host's address to join a game.")
            tap(lobby, row_of(lobby, "Old build"))
            lobby.step(frames=2)
            refusal = "This server runs version %s; this game is version %s." % (OLD, VERSION)
            self.assertEqual(lobby_message(lobby), refusal)
            self.assertFalse(net(lobby)["client"])
            # Its typed address: the server refuses the handshake, and the lobby says the same.
            typist.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(typist, "JoinGame")
            self.assertTrue(run_until(games, lambda: lobby_message(typist) == refusal, seconds=20),
                            lobby_message(typist) + typist.log_text()[-2000:])
            self.assertEqual(typist.state()["scene"], "lobby")
            self.assertEqual([c for c in net(old)["connections"] if not c["local"]], [])
            self.assertFalse(typist.obj("Reconnect")["activeSelf"])

            # A server that stops is gone from the list; the others stay.
            night.close()
            servers.remove(night)
            games.remove(night)
            self.assertTrue(run_until(games, lambda: "Night shift" not in listed_names(lobby), seconds=20))
            self.assertEqual(set(listed_names(lobby)), {"Ann's town", "Old build"})

            # A tap on a row joins that server; its players go up in the list of whoever looks.
            tap(lobby, row_of(lobby, "Ann's town"))
            self.assertTrue(run_until(games, lambda: local_vehicle(lobby) is not None, seconds=30),
                            lobby.log_text()[-3000:])
            self.assertEqual(len([c for c in net(ann)["connections"] if not c["local"]]), 1)
            self.assertTrue(run_until(games, lambda: any(
                s["name"] == "Ann's town" and s["players"] == 1 for s in listed(typist)), seconds=20))

    def test_the_recent_servers_are_kept_in_the_store_and_a_tap_joins_one_again(self):
        port = free_port()
        data = tempfile.mkdtemp(prefix="ic-e2e-recent-")
        self.addCleanup(shutil.rmtree, data, True)
        server_args = ["--server", "--port", str(port), "--server-name", "Harbour"]
        with Game(BINARY, extra_args=server_args) as server, \
                Game(BINARY, data_dir=data, extra_args=["--port", str(port)]) as first:
            games = [server, first]
            into_lobby(first, "Ann", 1)
            self.assertFalse(first.obj("RecentServersPanel/Recent0")["activeSelf"])
            self.assertTrue(first.obj("RecentServersPanel/EmptyText")["activeSelf"])
            first.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(first, "JoinGame")
            self.assertTrue(run_until(games, lambda: local_vehicle(first) is not None, seconds=30))
            car = local_vehicle(first)["template"]
        # The next run of the game, on the same store.
        with Game(BINARY, extra_args=server_args) as server, \
                Game(BINARY, data_dir=data, extra_args=["--port", str(port)]) as again:
            games = [server, again]
            again.step()
            tap(again, "multiplayer")
            again.step(frames=2)
            self.assertTrue(again.obj("RecentServersPanel/Recent0")["activeSelf"])
            self.assertFalse(again.obj("RecentServersPanel/EmptyText")["activeSelf"])
            self.assertEqual(row_text(again, "RecentServersPanel/Recent0"), "127.0.0.1:7777")
            self.assertFalse(again.obj("RecentServersPanel/Recent1")["activeSelf"])
            tap(again, "RecentServersPanel/Recent0")
            self.assertTrue(run_until(games, lambda: local_vehicle(again) is not None, seconds=30),
                            again.log_text()[-3000:])
            self.assertEqual(local_vehicle(again)["template"], car)


if __name__ == "__main__":
    unittest.main()
