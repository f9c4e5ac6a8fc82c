"""The multiplayer mode between real processes: from fresh stores through the main menu's
multiplayer button into the lobby, names typed, vehicles chosen, host and join by the
buttons; each player's chosen car at its own start position in every process; a client's
car followed by the host; a dedicated server that builds its town once and opens no window;
a join where nobody hosts."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, step_all, tap  # noqa: E402

BINARY = os.environ["IC_BINARY"]
# Games that a test steps in turn sit unserviced while another loads the town; a sanitizer build
# loads slowly enough to pass a player's 2 s peer timeout, so the build can ask for a longer one.
NET_TIMEOUT = ["--net-timeout", os.environ["IC_E2E_NET_TIMEOUT"]] if os.environ.get("IC_E2E_NET_TIMEOUT") else []


def net(g):
    return g.ok("net")


def vehicles(g):
    """The players' cars: the networked objects made from the player vehicles' templates (not
    the server's notices, the town's time of day or the traffic)."""
    return [o for o in net(g)["objects"] if o["template"].startswith("MP_")]


def local_vehicle(g):
    for o in vehicles(g):
        if o["localPlayer"]:
            return o
    return None


def lobby_message(g):
    o = g.obj("LobbyMessageText")
    return o["text"] if o.get("activeSelf") else ""


def distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def into_lobby(g, name, vehicle):
    g.step()
    assert tap(g, "multiplayer").endswith("multiplayer")
    g.step(frames=2)
    assert g.state()["scene"] == "lobby"
    g.ok("type", name="PlayerNameInputField", text=name)
    tap(g, "SelectVehicle%d" % vehicle)


class Lobby(unittest.TestCase):
    def test_host_and_two_clients_get_their_cars_and_follow_each_other(self):
        port = free_port()
        args = ["--port", str(port)] + NET_TIMEOUT
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as a, \
                Game(BINARY, extra_args=args) as b:
            games = [host, a, b]
            into_lobby(host, "Hana", 1)
            into_lobby(a, "Ann", 2)
            into_lobby(b, "Bob", 2)
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None), host.log_text()[-3000:])
            for c in (a, b):
                c.ok("type", name="IpAdressInputField", text="127.0.0.1")
                tap(c, "JoinGame")
                self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None, seconds=120),
                                "%s: %s" % (c.state()["scene"], c.log_text()[-6000:]))
            self.assertTrue(run_until(games, lambda: all(
                local_vehicle(g) is not None and len(vehicles(g)) == 3 for g in games)), a.log_text()[-3000:])
            # A copy is pulled toward its owner's first reports; give them a moment to arrive.
            run_until(games, lambda: False, seconds=1)
            for g in games:
                self.assertEqual(g.state()["scene"], "town")
            mine = {id(g): local_vehicle(g) for g in games}
            self.assertEqual(mine[id(host)]["template"], "MP_PoliceInterceptor")
            self.assertEqual(mine[id(a)]["template"], "MP_PoliceSports")
            self.assertEqual(mine[id(a)]["template"], mine[id(b)]["template"])
            ids = {m["netId"] for m in mine.values()}
            self.assertEqual(len(ids), 3)
            # Everyone sees everyone at the same place, each at a start of its own.
            for g in games:
                seen = {o["netId"]: o["position"] for o in vehicles(g)}
                self.assertEqual(set(seen), ids)
            hp = {o["netId"]: o["position"] for o in vehicles(host)}
            self.assertGreater(min(distance(hp[i], hp[j]) for i in ids for j in ids if i != j), 3, hp)

            # The client's car moves along the road (staged, 12 m/s: the stand-in body has no
            # wheels to drive on) and stops; the host and the other client see it where its
            # owner has it.
            car = mine[id(a)]
            name = car["name"]
            at = list(a.obj(name)["position"])
            for _ in range(60):
                at[0] += 0.2
                a.ok("set", name=name, position=at, velocity=[12, 0, 0])
                step_all(games)
            a.ok("set", name=name, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
            run_until(games, lambda: False, seconds=1.5)
            owner_at = a.obj(name)["position"]
            for g in (host, b):
                self.assertLess(distance(g.obj(name)["position"], owner_at), 0.3)
            self.assertGreater(distance(owner_at, car["position"]), 3)

    def test_over_a_lossy_slow_link_the_host_sees_the_client_car_where_it_stops(self):
        port = free_port()
        args = ["--port", str(port), "--net-sim", "loss=0.1,latency=0.1"]
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args, seed=2) as c:
            games = [host, c]
            into_lobby(host, "Hana", 0)
            into_lobby(c, "Cleo", 3)
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None))
            c.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(c, "JoinGame")
            self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None and len(vehicles(host)) == 2),
                            c.log_text()[-3000:])
            self.assertEqual(local_vehicle(c)["template"], "MP_Muscle")
            name = local_vehicle(c)["name"]
            at = list(c.obj(name)["position"])
            start = list(at)
            for _ in range(60):
                at[0] += 0.2
                c.ok("set", name=name, position=at, velocity=[12, 0, 0])
                step_all(games)
            c.ok("set", name=name, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
            run_until(games, lambda: False, seconds=2)
            owner_at = c.obj(name)["position"]
            self.assertGreater(distance(owner_at, start), 8)
            self.assertLess(distance(host.obj(name)["position"], owner_at), 0.3)

    def test_a_client_driving_by_its_input_axes_is_followed_by_the_host(self):
        port = free_port()
        args = ["--port", str(port)] + NET_TIMEOUT
        with Game(BINARY, extra_args=args) as host, Game(BINARY, extra_args=args) as c:
            games = [host, c]
            into_lobby(host, "Hana", 0)
            into_lobby(c, "Cleo", 0)
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None))
            c.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(c, "JoinGame")
            self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None and len(vehicles(host)) == 2))
            run_until(games, lambda: False, seconds=1)
            name = local_vehicle(c)["name"]
            start = c.obj(name)["position"]
            c.ok("axis", name="Vertical", value=1)
            worst = 0
            for i in range(240):  # four seconds of full throttle
                step_all(games)
                if i > 120 and i % 20 == 0:
                    worst = max(worst, distance(host.obj(name)["position"], c.obj(name)["position"]))
            # Off the throttle, on the handbrake, until it has stood still for half a second.
            c.ok("axis", name="Vertical", value=0)
            c.ok("axis", name="Jump", value=1)
            last = [c.obj(name)["position"]]
            still = [0]

            def standing():
                now = c.obj(name)["position"]
                still[0] = still[0] + 1 if distance(now, last[0]) < 0.002 else 0
                last[0] = now
                return still[0] >= 15

            self.assertTrue(run_until(games, standing, seconds=60))
            run_until(games, lambda: False, seconds=1)
            owner_at = c.obj(name)["position"]
            self.assertGreater(distance(owner_at, start), 20)
            self.assertLess(worst, 4.0)
            self.assertLess(distance(host.obj(name)["position"], owner_at), 0.3)

    def test_a_join_where_nobody_hosts_fails_visibly_and_the_lobby_works(self):
        with Game(BINARY, extra_args=["--port", str(free_port())]) as g:
            into_lobby(g, "Cleo", 1)
            g.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(g, "JoinGame")
            g.step(frames=2)
            self.assertIn("Connecting", lobby_message(g))
            self.assertTrue(run_until([g], lambda: "Could not connect" in lobby_message(g), seconds=30))
            self.assertEqual(g.state()["scene"], "lobby")
            tap(g, "SelectVehicle3")
            self.assertEqual(g.ok("pref", key="ChosenVehicle")["value"], 3)
            tap(g, "backtomenu")
            g.step(frames=2)
            self.assertEqual(g.state()["scene"], "mainmanu")


class DedicatedServer(unittest.TestCase):
    def test_clients_join_a_dedicated_server_that_logs_them(self):
        port = free_port()
        data = tempfile.mkdtemp(prefix="ic-e2e-server-")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
        log = tempfile.TemporaryFile()
        self.addCleanup(log.close)
        server = subprocess.Popen([BINARY, "--server", "--port", str(port), "--data-dir", data],
                                  stdout=subprocess.DEVNULL, stderr=log, env=env)
        try:
            time.sleep(1.0)
            self.assertIsNone(server.poll())
            with Game(BINARY, extra_args=["--port", str(port)]) as c:
                into_lobby(c, "Dee", 0)
                c.ok("type", name="IpAdressInputField", text="127.0.0.1")
                tap(c, "JoinGame")
                self.assertTrue(run_until([c], lambda: local_vehicle(c) is not None), c.log_text()[-3000:])
                self.assertEqual(len(vehicles(c)), 1)  # no car for the server itself
                self.assertEqual(local_vehicle(c)["template"], "MP_PoliceSedan")
        finally:
            server.terminate()
            server.wait(timeout=30)
        log.seek(0)
        text = log.read().decode(errors="replace")
        self.assertIn("connection", text)
        # The town built once, its traffic spawned once, and no window opened for nobody to see.
        self.assertEqual(text.count("Scene 'town' loaded"), 1, text)
        self.assertEqual(text.count("traffic: "), 1, text)
        self.assertNotIn("Window ", text)
        self.assertNotIn("OpenGL", text)


if __name__ == "__main__":
    unittest.main()
