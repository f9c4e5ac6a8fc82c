"""What the town shows and lets its players do, between real processes from fresh stores: a host
(Hana), a client on a plain link (Ann) and one whose packets wait 100 ms (Bob, --net-sim
latency=0.1), and later a late joiner (Lee). The HUD's speed against the car's, the health bar
through every damage state with the countdown's pulse, every player on every minimap, the player
list with its round trips, join and leave notices everywhere, the reset in place of a car on its
roof and on its side seen upright everywhere and refused while wrecked or within 5 s, the siren
on every copy and the late joiner's, name plates hidden behind a building and apart at one spot,
and the chase camera kept out of a wall and a tree.

Screenshots of the plates are kept in the directory named by IC_SHOTS, or else in
`town_hud_shots` under the working directory."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, step_all, tap  # noqa: E402
from test_multiplayer import BINARY, NET_TIMEOUT, into_lobby, local_vehicle, net, vehicles  # noqa: E402

# Places in the town (the game's city): the row of buildings south of the boulevard the cars
# start on, one building there (x -54..-36, z -23.5..-10.5, many storeys), the wall round the
# land to the west (its inner face at x -598.8, 2.6 m high), and the first tree by the west ring
# road with the room its trunk and crown take up (radius, bottom, top).
BUILDING_X = -45
OPEN_ROAD = (-45, 0.4, 2)  # the camera behind it clear of the row across the road
BEHIND_THE_BUILDING = (-45, 0.4, -40)
FACING_THE_BUILDING = (-45, 0.4, -6)  # 4.5 m from its front, on the boulevard
CRASH_SPEED = 20  # m/s: a crash takes about that much health, so no state is skipped
WALL_FACE_X = -598.8
TREE_PARTS = ((0.22, 0, 3.4), (1.35, 2.4, 7.0))


def shots_dir():
    d = os.environ.get("IC_SHOTS") or os.path.join(os.getcwd(), "town_hud_shots")
    os.makedirs(d, exist_ok=True)
    return d


def fields(g, name, component):
    return g.obj(name)["componentFields"][component]


def manager(g, car):
    return fields(g, car, "Client_Vehicle_Manager")


def notices(g):
    return fields(g, "Client_UI", "Client_Vehicle_UI")["notices"]


def up_y(euler):
    """The y of a car's up vector from its Euler angles (degrees; x pitch, z roll)."""
    return math.cos(math.radians(euler[0])) * math.cos(math.radians(euler[2]))


def place(g, car, position, yaw, roll=0):
    g.ok("set", name=car, position=list(position), rotation=[0, yaw, roll], velocity=[0, 0, 0],
         angularVelocity=[0, 0, 0])


def join(g, name, car):
    into_lobby(g, name, car)
    g.ok("type", name="IpAdressInputField", text="127.0.0.1")
    tap(g, "JoinGame")


class TownHud(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.args = ["--port", str(cls.port)] + NET_TIMEOUT
        cls.host = Game(BINARY, extra_args=cls.args)
        cls.a = Game(BINARY, extra_args=cls.args)
        cls.b = Game(BINARY, extra_args=cls.args + ["--net-sim", "latency=0.1"])
        cls.games = [cls.host, cls.a, cls.b]
        try:
            into_lobby(cls.host, "Hana", 0)
            tap(cls.host, "StartupHost")
            assert run_until([cls.host], lambda: local_vehicle(cls.host) is not None), cls.host.log_text()[-3000:]
            join(cls.a, "Ann", 3)
            join(cls.b, "Bob", 1)
            assert run_until(cls.games, lambda: all(
                local_vehicle(g) is not None and len(vehicles(g)) == 3 for g in cls.games), seconds=120), \
                cls.b.log_text()[-3000:]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for g in cls.games:
            g.close()

    def run_for(self, seconds, games=None):
        """Game time: every game steps the same frames (1/60 s each), two at a time."""
        for _ in range(round(seconds * 30)):
            step_all(games or self.games, 2)

    def car(self, g):
        return local_vehicle(g)["name"]

    def fresh_car(self, g):
        """The player's car, intact: whatever an earlier test left behind, a new one in time."""
        self.assertTrue(run_until(self.games, lambda: local_vehicle(g) is not None and manager(
            g, self.car(g))["syncPlayerDmgState"] == 3 and fields(g, self.car(g), "Client_Vehicle_Local")["isAlive"],
            seconds=60))
        return self.car(g)

    def test_1_the_hud_shows_the_cars_speed_and_its_health_through_every_damage_state(self):
        a = self.a
        ann = self.fresh_car(a)
        a.ok("axis", name="Vertical", value=1)
        try:
            self.assertTrue(run_until(self.games, lambda: fields(a, ann, "CarController_Unet")["speedKmh"] > 30, seconds=60))
        finally:
            a.ok("axis", name="Vertical", value=None)
        shown = int(a.obj("TownHud/SpeedText")["text"])
        self.assertEqual(a.obj("TownHud/SpeedUnit")["text"], "km/h")
        self.assertLessEqual(abs(shown - fields(a, ann, "CarController_Unet")["speedKmh"]), 1.0)
        self.assertEqual(a.obj("TownHud/HealthBar")["value"], 1)

        # Crashes into the building's front until each state comes (the critical one's countdown
        # then wrecks the car): the bar holds the health that is left of the start, the state
        # shows in its colour, and critical pulses. A wall, not the road: a hard landing can
        # pass through the road's thin surface.
        for state in (2, 1, 0):
            for _ in range(10):
                if state == 0 or manager(a, ann)["syncPlayerDmgState"] <= state:
                    break
                a.ok("set", name=ann, position=list(FACING_THE_BUILDING), rotation=[0, 180, 0], velocity=[0, 0, -CRASH_SPEED],
                     angularVelocity=[0, 0, 0])
                run_until(self.games, lambda: manager(a, ann)["syncPlayerDmgState"] <= state, seconds=3)
            self.assertTrue(run_until(self.games, lambda: manager(a, ann)["syncPlayerDmgState"] == state, seconds=20),
                            manager(a, ann))
            hud = fields(a, "TownHud", "Client_Vehicle_Hud")
            health = manager(a, ann)["PlayerHealth"]
            bar = a.obj("TownHud/HealthBar")["value"]
            self.assertEqual(hud["healthState"], state)
            if state > 1:
                self.assertAlmostEqual(bar, health / 100, places=4)
            elif state == 1:
                self.assertAlmostEqual(bar, max(0.08, health / 100), places=4, msg="at least a sliver, to pulse")
            else:
                self.assertEqual(bar, 0, "a wreck's bar is empty")
            if state == 1:
                pulses = set()
                for _ in range(20):
                    step_all(self.games, 3)
                    h = fields(a, "TownHud", "Client_Vehicle_Hud")
                    self.assertTrue(h["pulsing"])
                    pulses.add(round(h["pulse"], 2))
                self.assertGreater(len(pulses), 5, "the fill pulses")
        self.assertFalse(fields(a, "TownHud", "Client_Vehicle_Hud")["pulsing"])

    def test_2_every_player_is_on_every_minimap_and_a_tap_names_them(self):
        self.run_for(1)
        cars = [self.car(g) for g in self.games]
        for g in self.games:
            markers = g.obj("TownMinimap")["children"]
            for car in cars:
                self.assertIn("Icon_" + car, markers, "every player's car")
            traffic = [m for m in markers if m.startswith("Icon_Traffic")]
            self.assertGreater(len(traffic), 3, "and the traffic near by")
        # A colour each, the same on every process.
        colours = [tuple(self.host.obj(car)["mapColor"]) for car in cars]
        self.assertEqual(len(set(colours)), 3)
        for g in self.games[1:]:
            self.assertEqual([tuple(g.obj(car)["mapColor"]) for car in cars], colours)
        self.assertEqual(tap(self.host, "TownMinimap/Icon_" + cars[1]), "Client_UI/TownMinimap")
        self.assertEqual(self.host.obj("TownMinimap")["mapLabel"], "Ann")

    def test_3_the_player_list_shows_everyone_with_a_plausible_round_trip_on_every_process(self):
        self.run_for(4)  # a few round trips measured
        conns = {c["id"]: c for c in net(self.host)["connections"]}
        for g in self.games:
            self.assertIsNotNone(net(g)["rttMs"])
        self.assertGreaterEqual(net(self.b)["rttMs"], 100, "Bob's packets wait 100 ms")
        self.assertLess(net(self.a)["rttMs"], 100)
        self.assertTrue(any(c["local"] and c["rttMs"] == 0 for c in conns.values()))

        # Tab on one, the button on the others.
        self.a.ok("key", key="Tab", down=True)
        self.run_for(0.05)
        self.a.ok("key", key="Tab", down=False)
        for g in (self.host, self.b):
            self.assertEqual(tap(g, "TogglePlayerList"), "Client_UI/TogglePlayerList")
        self.run_for(0.5)
        ids = {v["name"]: v["netId"] for v in vehicles(self.host)}
        owners = {self.car(g): n for g, n in zip(self.games, ("Hana", "Ann", "Bob"))}
        for g in self.games:
            self.assertTrue(g.obj("PlayerListPanel")["activeSelf"])
            for car, name in owners.items():
                row = f"PlayerListPanel/Row{ids[car]}"
                self.assertEqual(g.obj(row + "/Name")["text"], name)
                ping = g.obj(row + "/Ping")["text"]
                host_mark = g.obj(row + "/Host")["text"]
                self.assertEqual(host_mark, "HOST" if name == "Hana" else "")
                self.assertIn(g.obj(row + "/State")["text"], ("Intact", "Damaged", "Critical", "Wrecked"))
                self.assertIn(g.obj(row + "/Car")["text"], ("PATROL", "SUV", "SPORTS", "MUSCLE"))
                if name == "Hana":
                    self.assertEqual(ping, "0")
                elif name == "Ann":
                    self.assertLess(int(ping), 100, "loopback: a frame or two")
                else:
                    self.assertGreaterEqual(int(ping), 100, "the slow link")
                    self.assertLess(int(ping), 400)
        for g in self.games:
            tap(g, "TogglePlayerList")
        self.run_for(0.1)
        self.assertFalse(self.host.obj("PlayerListPanel")["activeSelf"])

    def test_4_a_reset_puts_a_car_on_its_roof_or_its_side_upright_everywhere_but_not_a_wreck_or_twice_in_5_s(self):
        a = self.a
        # East of the start positions, on the boulevard's eastbound lane.
        # Each laid down a hand's width above the road: (what, roll, x, height of the car's root).
        for what, roll, x, y in (("on its roof", 180, 0, 1.6), ("on its side", 90, 14, 1.05)):
            with self.subTest(what):
                ann = self.fresh_car(a)
                done = fields(a, ann, "Client_Vehicle_Reset")["resetsDone"]
                place(a, ann, (x, y, -4.5), 90, roll)
                self.run_for(1.5)
                for g in self.games:
                    self.assertLess(up_y(g.obj(ann)["euler"]), 0.5, f"{what} on every process")
                health = manager(a, ann)["PlayerHealth"]
                self.run_for(5)  # past any earlier reset's interval
                tap(a, "ResetCar")
                self.assertTrue(run_until(self.games, lambda: all(up_y(g.obj(ann)["euler"]) > 0.99 for g in self.games),
                                          seconds=10), f"{what}: upright everywhere")
                self.run_for(1.5)
                for g in self.games:
                    o = g.obj(ann)
                    self.assertGreater(up_y(o["euler"]), 0.99)
                    self.assertAlmostEqual((o["euler"][1] - 90 + 180) % 360 - 180, 0, delta=3, msg="heading kept")
                    self.assertLess(abs(o["position"][0] - x), 1.0, "where it was")
                self.assertEqual(manager(a, ann)["PlayerHealth"], health, "no harm done")
                # Again at once: refused, and told why.
                a.ok("key", key="R", down=True)
                self.run_for(0.05)
                a.ok("key", key="R", down=False)
                self.run_for(0.05)
                self.assertEqual(fields(a, ann, "Client_Vehicle_Reset")["resetsDone"], done + 1)
                self.assertTrue(any(n.startswith("Reset again in") for n in notices(a)))
        # A wreck is not reset.
        ann = self.car(a)
        self.run_for(5)
        done = fields(a, ann, "Client_Vehicle_Reset")["resetsDone"]
        tap(a, "TogglePause")
        tap(a, "OnRespawnPlayer")
        self.run_for(0.2)
        tap(a, "ResetCar")
        a.ok("key", key="R", down=True)
        self.run_for(0.05)
        a.ok("key", key="R", down=False)
        self.run_for(0.1)
        self.assertEqual(fields(a, ann, "Client_Vehicle_Reset")["resetsDone"], done)
        self.assertEqual(a.obj("CenterMessageText")["text"], "Respawning..")

    def test_5_the_siren_sounds_and_flashes_on_every_copy_and_a_late_joiner_comes_and_goes(self):
        b = self.b
        bob = self.fresh_car(b)
        b.ok("key", key="F", down=True)
        self.run_for(0.05)
        b.ok("key", key="F", down=False)

        def sounding(g):
            m = manager(g, bob)
            return m["sirenOn"] and m["sirenPlaying"] and m["lightBarFlashing"]
        self.assertTrue(run_until(self.games, lambda: all(sounding(g) for g in self.games), seconds=20))
        self.assertIn("siren", {s["clip"] for s in self.host.ok("audio")["playing"]}, "heard on the host")
        self.assertEqual(manager(self.host, bob)["syncPlayerAction"], "[HL]0,[Horn]0,[EA]0")

        # Lee joins late: the siren is there at once, and everyone hears that Lee joined.
        late = Game(BINARY, extra_args=self.args)
        try:
            join(late, "Lee", 2)
            everyone = self.games + [late]
            self.assertTrue(run_until(everyone, lambda: local_vehicle(late) is not None and late.obj(bob)["exists"],
                                      seconds=120), late.log_text()[-3000:])
            self.run_for(0.2, everyone)
            self.assertTrue(sounding(late))
            self.assertTrue(run_until(everyone, lambda: all("Lee joined" in notices(g) for g in self.games), seconds=20))
            self.assertNotIn("Lee joined", notices(late))

            # The button switches it off everywhere.
            self.assertEqual(tap(b, "ToggleSiren"), "Client_UI/TouchControls/ToggleSiren")
            self.assertTrue(run_until(everyone, lambda: not any(manager(g, bob)["sirenPlaying"] for g in everyone),
                                      seconds=20))
            tap(late, "TogglePause")
            tap(late, "DisconnectFromGame")
            self.assertTrue(run_until(everyone, lambda: all("Lee left" in notices(g) for g in self.games), seconds=30))
        finally:
            late.close()

    def test_6_name_plates_hide_behind_a_building_and_keep_apart_at_one_spot(self):
        host, a, b = self.games
        hana, ann, bob = self.fresh_car(host), self.fresh_car(a), self.fresh_car(b)

        def plate(car):
            return fields(host, car + "/NamePlate", "PlayerNamePlate")

        # Hana looks south across the boulevard at the building; Ann stands behind it.
        place(host, hana, OPEN_ROAD, 180)
        place(a, ann, BEHIND_THE_BUILDING, 90)
        place(b, bob, (BUILDING_X + 4, 0.4, -4.5), 90)
        self.run_for(2)
        self.assertTrue(plate(ann)["occluded"])
        self.assertFalse(plate(ann)["showing"], "Ann's plate is behind the building")
        self.assertTrue(plate(bob)["showing"], "Bob, on the open road, keeps his")
        host.ok("screenshot", path=os.path.join(shots_dir(), "town_plate_behind_building.png"))

        # Both at one spot ahead of Hana, one just behind the other: the plates stack.
        place(host, hana, (-90, 0.4, -1.5), 90)
        place(a, ann, (-66, 0.4, -1.5), 90)
        place(b, bob, (-60, 0.4, -1.2), 90)
        self.run_for(2)
        rects = [host.obj(plate(car)["label"])["screenRect"] for car in (ann, bob)]
        for car in (ann, bob):
            self.assertTrue(plate(car)["showing"])
        (x1, y1, w1, h1), (x2, y2, w2, h2) = rects
        apart = x1 + w1 <= x2 or x2 + w2 <= x1 or y1 + h1 <= y2 or y2 + h2 <= y1
        self.assertTrue(apart, f"plates overlap: {rects}")
        self.assertGreater(plate(bob)["lifted"], 0, "the farther plate rises above the nearer")
        host.ok("screenshot", path=os.path.join(shots_dir(), "town_plates_at_one_spot.png"))

    def test_7_the_chase_camera_never_ends_inside_a_wall_or_a_tree(self):
        host = self.host
        hana = self.fresh_car(host)
        # Backed up to the wall round the land: the mount lies beyond it, the camera does not.
        place(host, hana, (WALL_FACE_X + 2.5, 0.4, 0), 90)
        self.run_for(1.5)
        wanted = fields(host, hana, "Client_Vehicle_Local")["wantedCameraPosition"]
        camera = host.obj("SceneCamera")["position"]
        self.assertLess(wanted[0], WALL_FACE_X, "the mount is in or past the wall")
        self.assertGreater(camera[0], WALL_FACE_X, "the camera is in front of it")

        # Backed up to a tree, the mount in its trunk.
        tree = host.obj("city/trees/tree")["position"]
        place(host, hana, (tree[0], 0.4, tree[2] + 10), 0)
        self.run_for(0.5)
        behind = host.obj(hana)["position"][2] - fields(host, hana, "Client_Vehicle_Local")["wantedCameraPosition"][2]
        place(host, hana, (tree[0], 0.4, tree[2] + behind), 0)
        self.run_for(1.5)

        def inside(p):
            for radius, bottom, top in TREE_PARTS:
                y = min(max(p[1] - tree[1], bottom + radius), top - radius)
                if math.dist(p, (tree[0], tree[1] + y, tree[2])) < radius:
                    return True
            return False
        self.assertTrue(inside(fields(host, hana, "Client_Vehicle_Local")["wantedCameraPosition"]), "the mount is in the tree")
        self.assertFalse(inside(host.obj("SceneCamera")["position"]), "the camera is not")


if __name__ == "__main__":
    unittest.main()
