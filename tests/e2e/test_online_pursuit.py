"""An online pursuit between real processes, chosen in the lobby: a host (Hana) in PURSUIT with
rounds of 20 s, two clients (Ann, Bob), later a late joiner (Lee) and a hostile peer. The host
alone waits; each round's roles on every process; the head start holds the police and not the
getaway; police kept against the getaway fill its meter on every screen to a bust and the
round-end panel says so with the scores, also in the player list; the roles rotate; a getaway
left alone survives the clock; a late joiner is police, away from the getaway, and sees the
clock and the meter; claims of a bust, a score or a clock from a hostile peer change nothing;
a wrecked getaway is a police win and one who leaves ends the round with no contest."""

import json
import math
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, game_version, run_until, step_all, tap  # noqa: E402
from test_multiplayer import BINARY, NET_TIMEOUT, distance, into_lobby, local_vehicle, vehicles  # noqa: E402
from test_town_hud import join  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOSTILE = os.path.join(ROOT, "tools", "hostile", "hostile_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"

ROUND_SECONDS = 20
HEAD_START = 5      # the referee's head start...
RESULT_SECONDS = 8  # ...and how long the round-end panel stays
CLOSE = 12          # m: police this near fill the meter
POLICE_START_CLEARANCE = 40
FACING_A_BUILDING = (-45, 0.4, -6)  # on the boulevard, 4.5 m from a building's front
CRASH_SPEED = 30


def pursuit(g):
    return g.obj("PursuitRound")["componentFields"]["PursuitRound"]


def car_fields(g, car, component="Client_Vehicle_Manager"):
    return g.obj(car)["componentFields"][component]


def car_named(g, net_id):
    for v in vehicles(g):
        if v["netId"] == net_id:
            return v
    return None


def text(g, name):
    o = g.obj(name)
    return o.get("text", "") if o.get("active") else ""


class OnlinePursuit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = free_port()
        cls.args = ["--port", str(cls.port)] + NET_TIMEOUT
        cls.host = Game(BINARY, extra_args=cls.args + ["--round-seconds", str(ROUND_SECONDS)])
        cls.a = Game(BINARY, extra_args=cls.args)
        cls.b = Game(BINARY, extra_args=cls.args)
        cls.late = None
        cls.games = [cls.host, cls.a, cls.b]
        try:
            into_lobby(cls.host, "Hana", 0)
            tap(cls.host, "ModePursuit")
            assert cls.host.obj("ZRK_MenuManager")["fields"]["TownMode"] == "pursuit"
            tap(cls.host, "StartupHost")
            assert run_until([cls.host], lambda: local_vehicle(cls.host) is not None), cls.host.log_text()[-3000:]
            cls.host.step(frames=30)
            # Alone, the host waits for a second player.
            cls.alone = (pursuit(cls.host), text(cls.host, "PursuitHud/PhaseText"))
            join(cls.a, "Ann", 1)
            join(cls.b, "Bob", 2)
            assert run_until(cls.games, lambda: all(len(vehicles(g)) == 3 and local_vehicle(g) for g in cls.games),
                             seconds=120), cls.b.log_text()[-3000:]
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for g in cls.games:
            g.close()

    # ---- helpers -------------------------------------------------------------------------------

    def wait_round(self, number, phase, seconds=120):
        """Until every process has round `number` in `phase` with its getaway's car there."""
        def there(g):
            r = pursuit(g)
            return r["round"] == number and r["phase"] == phase and (phase == "ended" or car_named(g, r["getawayNetId"]))
        self.assertTrue(run_until(self.games, lambda: all(there(g) for g in self.games), seconds=seconds),
                        [pursuit(g) for g in self.games])
        return pursuit(self.host)

    def roles_everywhere(self, getaway_game):
        """The getaway's car is the muscle car and each car's role is the same on every process,
        and each player's HUD names its own."""
        getaway_id = pursuit(self.host)["getawayNetId"]
        # Each process's own fresh car of the round, and its HUD, may come a few frames after the
        # getaway's (much later under a sanitizer).
        self.assertTrue(run_until(self.games, lambda: all(
            (local_vehicle(g) or {}).get("netId") is not None
            and text(g, "PursuitHud/RoleText") == ("GETAWAY" if g is getaway_game else "POLICE")
            and (local_vehicle(g)["netId"] == getaway_id) == (g is getaway_game) for g in self.games), seconds=60))
        for g in self.games:
            for v in vehicles(g):
                role = car_fields(g, v["name"])["role"]
                self.assertEqual(role, "getaway" if v["netId"] == getaway_id else "police", (v, pursuit(g)))
            self.assertEqual(car_named(g, getaway_id)["template"], "MP_Muscle")
            mine = local_vehicle(g)
            self.assertEqual(text(g, "PursuitHud/RoleText"), "GETAWAY" if g is getaway_game else "POLICE")
            self.assertEqual(mine["netId"] == getaway_id, g is getaway_game)
        return car_named(self.host, getaway_id)["name"]

    def panel(self, g):
        return {"shown": g.obj("RoundEndPanel")["activeSelf"], "winner": text(g, "RoundEndPanel/WinnerText"),
                "how": text(g, "RoundEndPanel/HowText")}

    def score_row(self, g, vehicle):
        base = f"RoundEndPanel/ScoreRows/Row{vehicle['netId']}/"
        return {k: text(g, base + k) for k in ("Name", "Role", "Busts", "Escapes", "Score")}

    def panel_everywhere(self, winner_heading, how_words):
        self.assertTrue(run_until(self.games, lambda: all(self.panel(g)["winner"] == winner_heading for g in self.games),
                                  seconds=30), [self.panel(g) for g in self.games])
        for g in self.games:
            p = self.panel(g)
            self.assertTrue(p["shown"])
            self.assertIn(how_words, p["how"])

    def next_round_within_a_few_seconds(self, number):
        self.wait_round(number - 1, "ended", seconds=180)
        t0 = self.host.state()["time"]
        self.wait_round(number, "headstart", seconds=120)
        self.assertLessEqual(self.host.state()["time"] - t0, RESULT_SECONDS + 1)
        for g in self.games:
            self.assertFalse(g.obj("RoundEndPanel")["activeSelf"])

    # ---- the rounds, in order ----------------------------------------------------------------------

    def test_1_alone_the_host_waits_then_the_roles_show_everywhere_and_the_head_start_holds_the_police(self):
        waiting, line = self.alone
        self.assertEqual((waiting["phase"], waiting["getawayNetId"]), ("waiting", 0))
        self.assertEqual(line, "Waiting for a second player")

        self.wait_round(1, "headstart")
        getaway = self.roles_everywhere(self.host)  # Hana came first
        police = {g: local_vehicle(g)["name"] for g in (self.a, self.b)}
        for g, car in police.items():
            self.assertTrue(car_fields(g, car, "Client_Vehicle_Local")["HeldByRound"])
        self.assertFalse(car_fields(self.host, getaway, "Client_Vehicle_Local")["HeldByRound"])
        self.assertIn("Held for the head start", text(self.a, "PursuitHud/PhaseText"))

        # Everyone on the throttle for a second and a half: only the getaway gets away.
        start = {g: g.obj(local_vehicle(g)["name"])["position"] for g in self.games}
        for g in self.games:
            g.ok("axis", name="Vertical", value=1)
        try:
            for _ in range(45):
                step_all(self.games, 2)
        finally:
            for g in self.games:
                g.ok("axis", name="Vertical", value=None)
        self.assertEqual(pursuit(self.host)["phase"], "headstart")
        moved = {g: distance(start[g], g.obj(local_vehicle(g)["name"])["position"]) for g in self.games}
        self.assertGreater(moved[self.host], 3)
        for g in police:
            self.assertLess(moved[g], 0.5, "held at the start")

    def test_2_police_kept_against_the_getaway_fill_the_meter_everywhere_to_a_bust(self):
        self.wait_round(1, "running", seconds=60)
        host_car = local_vehicle(self.host)["name"]
        self.host.ok("set", name=host_car, velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
        step_all(self.games, 10)
        g_pos = self.host.obj(host_car)["position"]
        yaw = self.host.obj(host_car)["euler"][1]
        right = (math.cos(math.radians(yaw)), -math.sin(math.radians(yaw)))
        # Both police stand beside the getaway, out of its way (a touch would be a ram, and a
        # ram on a car standing still busts it at once): two cars fill the meter in 10 s.
        for g, side in ((self.a, 6), (self.b, -6)):
            g.ok("set", name=local_vehicle(g)["name"], position=[g_pos[0] + side * right[0], g_pos[1] + 0.3,
                                                                 g_pos[2] + side * right[1]],
                 rotation=[0, yaw, 0], velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
        meters = []
        for _ in range(12):
            self.run_for(0.5)
            r = pursuit(self.host)
            if r["phase"] != "running":
                break
            meters.append(r["bustMeter"])
            for g in self.games:
                self.assertAlmostEqual(g.obj("PursuitHud/BustMeter")["value"], pursuit(g)["bustMeter"], places=4)
                self.assertGreater(pursuit(g)["bustMeter"], 0)
        self.assertGreater(len(meters), 6)
        self.assertEqual(meters, sorted(meters), "it only fills with the police close")
        self.assertGreater(meters[-1], meters[0])
        # Over the getaway's car on the police screens.
        for g in (self.a, self.b):
            self.assertTrue(any(g.obj(f"PursuitMeter/Stop{k}")["activeSelf"] for k in range(1, 8)))
        self.assertGreater(pursuit(self.host)["policeNear"], 1)
        self.assertTrue(run_until(self.games, lambda: pursuit(self.host)["phase"] == "ended", seconds=60))
        r = pursuit(self.host)
        self.assertEqual((r["winner"], r["how"], r["bustMeter"]), ("police", "busted", 1))
        self.panel_everywhere("POLICE WIN: BUSTED", "was busted by")
        for g in self.games:
            for name, busts in (("Ann", "1"), ("Bob", "1"), ("Hana", "0")):
                rows = [self.score_row(g, v) for v in vehicles(g)]
                row = next(x for x in rows if x["Name"] == name)
                self.assertEqual((row["Busts"], row["Score"]), (busts, busts), rows)
        # The score in the player list too.
        tap(self.b, "TogglePlayerList")
        step_all(self.games, 30)
        ann = local_vehicle(self.a)
        self.assertEqual(text(self.b, f"PlayerListPanel/Row{ann['netId']}/Score"), "1")
        self.assertEqual(text(self.b, "PlayerListPanel/ScoreHeading"), "SCORE")
        tap(self.b, "TogglePlayerList")

    def test_3_roles_rotate_a_late_joiner_is_police_a_hostile_peer_claims_nothing_and_a_lone_getaway_wins(self):
        self.next_round_within_a_few_seconds(2)
        self.roles_everywhere(self.a)  # Ann's turn
        self.assertEqual(local_vehicle(self.host)["template"], "MP_PoliceSedan", "Hana's own police car again")
        self.wait_round(2, "running", seconds=60)

        # Lee joins during the round.
        late = self.__class__.late = Game(BINARY, extra_args=self.args)
        self.games.append(late)
        join(late, "Lee", 0)
        self.assertTrue(run_until(self.games, lambda: all(len(vehicles(g)) == 4 for g in self.games)
                                  and local_vehicle(late) is not None, seconds=120))
        step_all(self.games, 30)
        lee = local_vehicle(late)
        getaway = car_named(self.host, pursuit(self.host)["getawayNetId"])["name"]
        self.assertEqual(car_fields(self.host, lee["name"])["role"], "police")
        self.assertEqual(text(late, "PursuitHud/RoleText"), "POLICE")
        self.assertGreaterEqual(distance(self.host.obj(lee["name"])["position"], self.host.obj(getaway)["position"]),
                                POLICE_START_CLEARANCE - 5)
        r = pursuit(late)
        self.assertEqual((r["round"], r["phase"]), (2, "running"))
        minutes, seconds = text(late, "PursuitHud/RoundClock").split(":")
        self.assertAlmostEqual(int(minutes) * 60 + int(seconds), r["timeLeft"], delta=1.5)
        self.assertEqual(late.obj("PursuitHud/BustMeter")["value"], r["bustMeter"])
        self.assertRegex(text(late, "PursuitHud/TargetText"), r"^GETAWAY \d+ m .$")
        # The getaway stands out on the police's map, on its edge while it is out of range.
        self.assertIn("Icon_" + getaway, late.obj("TownMinimap")["children"])
        self.assertEqual([round(c, 3) for c in late.obj(getaway)["mapColor"]], [1.0, round(0x9F / 255, 3), round(0x2E / 255, 3), 1.0])
        self.assertEqual(late.obj(getaway)["offScreenSize"], 26)
        near = pursuit(self.a)["policeNear"]
        self.assertEqual(text(self.a, "PursuitHud/TargetText"),
                         {0: "NO POLICE NEAR", 1: "1 POLICE CAR NEAR"}.get(near, f"{near} POLICE CARS NEAR"))

        # A hostile peer claims a bust, a score and a clock of its own.
        before = pursuit(self.host)
        t0 = self.host.state()["time"]
        tool = subprocess.Popen([SYSTEM_PYTHON, HOSTILE, "--game-version", game_version(BINARY), str(self.port),
                                 "pursuit_claims"], stdout=subprocess.PIPE, text=True)
        end = time.time() + 60
        while tool.poll() is None and time.time() < end:
            step_all(self.games, 1)
        out, _ = tool.communicate()
        row = json.loads(out.splitlines()[-1])
        print("hostile peer:", row, file=sys.stderr)
        self.assertEqual(row["outcome"], "kept", row)
        self.assertTrue(run_until(self.games, lambda: len(vehicles(self.host)) == 4, seconds=30))
        after = pursuit(self.host)
        passed = self.host.state()["time"] - t0
        self.assertEqual((after["phase"], after["bustMeter"], after["round"], after["winner"]), ("running", 0, 2, "none"))
        self.assertAlmostEqual(before["timeLeft"] - after["timeLeft"], passed, delta=0.2, msg="the clock runs as it did")
        log = "\n".join(line["text"] for line in self.host.log_lines())
        # Dropped, as the server's log says (within the lines a peer may cause it to write).
        self.assertIn("Dropped a message from connection", log)

        # Nobody goes near Ann: the clock runs out and she got away.
        self.wait_round(2, "ended", seconds=180)
        r = pursuit(self.host)
        self.assertEqual((r["winner"], r["how"]), ("getaway", "escaped"))
        self.panel_everywhere("GETAWAY ESCAPED", "got away")
        for g in self.games:
            ann = car_fields(g, local_vehicle(self.a)["name"])
            self.assertEqual((ann["escapes"], ann["busts"], ann["score"]), (1, 1, 2), "and her bust of the first round")
            self.assertGreaterEqual(ann["getawaySeconds"], ROUND_SECONDS - 1)
            for v in vehicles(g):
                f = car_fields(g, v["name"])
                self.assertEqual(f["score"], {"Hana": 0, "Ann": 2, "Bob": 1, "Lee": 0}[f["syncPlayerName"]], f)

    def test_4_a_wrecked_getaway_is_a_police_win(self):
        self.next_round_within_a_few_seconds(3)
        self.roles_everywhere(self.b)  # Bob's turn
        self.wait_round(3, "running", seconds=60)
        bob = local_vehicle(self.b)["name"]
        # Hard crashes into a building's front until the car is critical, in game time well
        # inside the round's clock; its countdown then wrecks it.
        for _ in range(15):
            if pursuit(self.host)["phase"] == "ended" or car_fields(self.b, bob)["syncPlayerDmgState"] <= 1:
                break
            self.b.ok("set", name=bob, position=list(FACING_A_BUILDING), rotation=[0, 180, 0],
                      velocity=[0, 0, -CRASH_SPEED], angularVelocity=[0, 0, 0])
            self.run_for(0.6)
        self.assertTrue(run_until(self.games, lambda: pursuit(self.host)["phase"] == "ended", seconds=120))
        r = pursuit(self.host)
        self.assertEqual((r["winner"], r["how"]), ("police", "wrecked"), r)
        self.panel_everywhere("POLICE WIN: WRECKED", "was wrecked")

    def test_5_a_getaway_who_leaves_ends_the_round_with_no_contest(self):
        self.next_round_within_a_few_seconds(4)
        self.roles_everywhere(self.late)  # Lee's turn, who came last
        self.wait_round(4, "running", seconds=60)
        self.games.remove(self.late)
        self.late.close()
        self.__class__.late = None
        self.assertTrue(run_until(self.games, lambda: pursuit(self.host)["phase"] == "ended", seconds=60))
        r = pursuit(self.host)
        self.assertEqual((r["winner"], r["how"]), ("none", "left"), r)
        self.panel_everywhere("NO CONTEST", "left the game")
        # Round again: Hana's turn.
        self.next_round_within_a_few_seconds(5)
        self.roles_everywhere(self.host)

    def run_for(self, seconds):
        for _ in range(round(seconds * 30)):
            step_all(self.games, 2)


if __name__ == "__main__":
    unittest.main()
