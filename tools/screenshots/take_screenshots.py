#!/usr/bin/env python3
"""Retakes the screenshots in docs/screenshots through the automation interface: every mode's
HUD, a crash, the win panels, the photo finish, the pause screen with its banners, a locked
level's tap, the city's edge and the fifteen car parks; the multiplayer lobby (as it opens, a
name turned down, a night game's join under way with CANCEL), the town by night, and the town
with three players (its HUD and minimap, the player list, notices, the siren, name plates, a car
reset from its roof, the chase camera at a wall), each at 1280x720 and 2400x1080 whatever --size
says. Run it by hand after changing the look:

    tools/screenshots/take_screenshots.py build/release/interceptor [--out docs/screenshots] [--size 1280x720]
"""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from driver import Game, free_port, step_all  # noqa: E402

INTRO_SECONDS = 6.2
MULTIPLAYER_SIZES = ("1280x720", "2400x1080")


def into_lobby(g):
    g.step(seconds=1)
    g.ok("click", name="multiplayer")
    g.step(frames=2)


def start(g, **session):
    g.step()
    full = dict(forcars=1, formode=0, p_levelno=0, c_levelno=0, pr_levelno=0)
    full.update(session)
    g.ok("session", **full)
    g.ok("load", scene="gameplay")
    g.step()


class Shooter:
    def __init__(self, binary, out, size):
        self.binary, self.out, self.size = binary, out, size

    def game(self):
        return Game(self.binary, extra_args=["--size", self.size])

    def shot(self, g, name):
        g.ok("step", frames=2)
        path = os.path.join(self.out, name + ".png")
        g.ok("screenshot", path=os.path.abspath(path))
        print(path)

    # ---- the menu ----
    def menu(self):
        with self.game() as g:
            g.step(seconds=1.5)  # the banners are up
            self.shot(g, "menu_main")
            g.ok("click", name="maintocar")
            self.shot(g, "menu_showroom_car1")
            g.ok("click", name="right1")
            g.step(seconds=2.5)  # the camera glides to the next turntable
            self.shot(g, "menu_showroom_car2_locked")
            g.ok("click", name="cartomode")  # the lock takes it and says why
            g.step(seconds=0.2)
            self.shot(g, "menu_showroom_locked_tap")
            g.ok("click", name="right2")
            g.step(seconds=2.5)
            self.shot(g, "menu_showroom_car3_locked")
            g.ok("click", name="left2")
            g.ok("click", name="left1")
            g.ok("click", name="cartomode")
            self.shot(g, "menu_mode")
            for mode, panel, back, lock in (("modetopursuit", "pursuit", "pursuittomode", "levels3"),
                                            ("modetocheckpoint", "checkpoint", "checkpointotmode", "levelimglockc.levels4"),
                                            ("modetoparking", "parking", "parkingtomode", "levelimglockpr.levels9")):
                g.ok("click", name=mode)
                self.shot(g, f"menu_levels_{panel}")
                g.ok("click", name=lock)
                g.step(seconds=0.2)
                self.shot(g, f"menu_levels_{panel}_locked_tap")
                g.step(seconds=1.6)
                g.ok("click", name=back)
            g.ok("click", name="modetopursuit")
            g.ok("click", name="p_level1")
            g.step(seconds=0.5)
            g.ok("ads", close=True)
            self.shot(g, "menu_loading")

    def menu_purchase(self):
        with self.game() as g:
            g.step(seconds=1.5)
            g.ok("click", name="maintocar")
            g.ok("click", name="right1")
            g.step(seconds=2.5)
            g.ok("click", name="buy1")  # a fresh install cannot afford it
            g.step(seconds=0.2)
            self.shot(g, "menu_showroom_sorry")
            g.ok("pref_set", key="coins", int=4500)
            g.step(seconds=1.2)
            g.ok("click", name="buy1")
            g.step(seconds=0.2)
            self.shot(g, "menu_showroom_purchased")
            g.ok("click", name="cartomain")
            g.ok("click", name="maintoexit")
            g.ok("ads", close=True)
            self.shot(g, "menu_exit")

    # ---- the HUD on other screens ----
    def sizes(self):
        for size in ("1920x1080", "2400x1080"):
            with Game(self.binary, extra_args=["--size", size]) as g:
                start(g, formode=1, p_levelno=3)
                g.ok("step", seconds=INTRO_SECONDS, draw=False)
                g.ok("axis", name="Vertical", value=1)
                g.ok("step", seconds=2, draw=False)
                self.shot(g, f"game_hud_{size}")

    # ---- pursuit ----
    def pursuit(self):
        with self.game() as g:
            start(g, formode=1, p_levelno=2)
            g.step(seconds=2)
            self.shot(g, "game_pursuit_briefing")
            g.ok("step", seconds=INTRO_SECONDS - 2, draw=False)
            g.ok("axis", name="Vertical", value=1)
            g.ok("step", seconds=3, draw=False)
            self.shot(g, "game_pursuit_level2_night")
            g.ok("axis", name="Vertical", value=None)
            g.ok("click", name="pause")
            g.ok("step", seconds=2, draw=False)
            g.ok("ads", close=True)
            self.shot(g, "game_pause_banners")
        with self.game() as g:
            start(g, formode=1, p_levelno=1)
            g.ok("step", seconds=INTRO_SECONDS, draw=False)
            g.ok("axis", name="Vertical", value=1)
            g.ok("step", seconds=2.5, draw=False)
            self.shot(g, "game_pursuit_level1_day")
            g.ok("axis", name="Vertical", value=None)
            # A slow ram busts the getaway at once.
            crook = g.obj("speed1")
            p, yaw = crook["position"], crook["euler"][1]
            fx, fz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
            g.ok("set", name="speed1", velocity=[0, 0, 0])
            g.ok("set", name="car1", position=[p[0] - fx * 7, p[1] + 0.3, p[2] - fz * 7], rotation=[0, yaw, 0],
                 velocity=[fx * 6, 0, fz * 6], angularVelocity=[0, 0, 0])
            for _ in range(120):
                g.ok("step", frames=1, draw=False)
                if g.obj("busted_txt")["active"]:
                    break
            g.ok("step", seconds=0.6, draw=False)
            self.shot(g, "game_busted")
            g.ok("step", seconds=5.6, draw=False)
            g.ok("ads", close=True)
            self.shot(g, "game_complete_panel")

    def crash(self):
        with self.game() as g:
            start(g, formode=1, p_levelno=1)
            g.ok("step", seconds=INTRO_SECONDS, draw=False)
            barrier = g.obj("jersey_barrier")
            yaw = barrier["euler"][1] + 90
            ox, oz = math.sin(math.radians(yaw)), math.cos(math.radians(yaw))
            b = barrier["position"]
            g.ok("set", name="car1", position=[b[0] - ox * 8, b[1] + 0.6, b[2] - oz * 8], rotation=[0, yaw, 0],
                 velocity=[ox * 12, 0, oz * 12], angularVelocity=[0, 0, 0])
            for _ in range(90):
                g.ok("step", frames=1, draw=False)
                if g.obj("light1")["active"]:
                    break
            g.ok("step", seconds=0.3, draw=False)  # the flash fading, the crash lights lit
            self.shot(g, "game_crash")
            g.ok("step", seconds=4.2, draw=False)
            g.ok("ads", close=True)
            self.shot(g, "game_fail_panel")

    # ---- checkpoint ----
    def checkpoint(self):
        with self.game() as g:
            start(g, formode=2, c_levelno=2)
            g.ok("axis", name="Vertical", value=1)
            g.ok("step", seconds=3, draw=False)
            g.ok("axis", name="Vertical", value=None)
            self.shot(g, "game_checkpoint_level2_night")
        with self.game() as g:
            start(g, formode=2, c_levelno=1)
            g.ok("step", seconds=0.5, draw=False)
            # Through every checkpoint in turn, straight to the finish.
            for _ in range(40):
                cp = g.obj("car1")["check_point"]
                if cp["lenght_checkPoints"] == 0:
                    break
                gate = g.obj(cp["current"])
                car = g.obj("car1")
                g.ok("set", name="car1", position=gate["position"], rotation=car["rotation"], velocity=[0, 0, 0])
                g.ok("step", frames=4, draw=False)
            g.ok("step", seconds=1.5, draw=False)
            self.shot(g, "game_checkpoint_finish")
            g.ok("step", seconds=4.0, draw=False)
            g.ok("ads", close=True)
            self.shot(g, "game_checkpoint_complete_panel")

    # ---- parking ----
    def parking(self):
        for n in range(1, 16):
            with self.game() as g:
                start(g, formode=3, pr_levelno=n)
                g.ok("step", seconds=1, draw=False)
                self.shot(g, f"game_parking_level{n}")
        sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
        from levels_parking import win_parking_level
        with self.game() as g:
            win_parking_level(g, 2)
            g.ok("step", seconds=2, draw=False)  # the ad wait is over
            g.ok("ads", close=True)
            self.shot(g, "game_parking_complete_panel")

    # ---- multiplayer ----
    def lobby(self):
        for size in MULTIPLAYER_SIZES:
            with Game(self.binary, extra_args=["--size", size, "--port", str(free_port())]) as g:
                into_lobby(g)
                self.shot(g, f"lobby_{size}")
                g.ok("type", name="PlayerNameInputField", text="Officer Montgomery-Smith")
                self.shot(g, f"lobby_name_refused_{size}")
                g.ok("type", name="PlayerNameInputField", text="Hana")
                g.ok("click", name="SelectVehicle2")
                g.ok("click", name="TimeOfDayNight")
                g.ok("type", name="IpAdressInputField", text="127.0.0.1:%d" % free_port())  # nobody answers there
                g.ok("click", name="JoinGame")
                g.step(seconds=0.5)
                self.shot(g, f"lobby_night_joining_{size}")

    def town_night(self):
        for size in MULTIPLAYER_SIZES:
            with Game(self.binary, extra_args=["--size", size, "--port", str(free_port())]) as g:
                into_lobby(g)
                g.ok("type", name="PlayerNameInputField", text="Hana")
                g.ok("click", name="TimeOfDayNight")
                g.ok("click", name="StartupHost")
                for _ in range(100):
                    g.ok("step", frames=6, draw=False)
                    if any(o["localPlayer"] for o in g.ok("net")["objects"]):
                        break
                g.ok("step", seconds=2, draw=False)  # the lamps on, the camera settled behind the car
                self.shot(g, f"town_night_{size}")

    def town(self):
        town(self)

    # ---- the city's edge ----
    def edge(self):
        with self.game() as g:
            start(g, formode=2, c_levelno=1)
            g.ok("step", seconds=0.5, draw=False)
            # The north end of the west ring road, and the wall round the land beyond it.
            g.ok("set", name="car1", position=[-478.5, 0.6, 462], rotation=[0, 0, 0], velocity=[0, 0, 0])
            g.ok("step", seconds=1, draw=False)
            self.shot(g, "game_city_edge_north")
            g.ok("set", name="car1", position=[-478.5, 0.6, 536], rotation=[0, 0, 0], velocity=[0, 0, 0])
            g.ok("step", seconds=1, draw=False)
            self.shot(g, "game_city_edge_wall")


# ---- the multiplayer town ----

def run_for(games, seconds):
    step_all(games, 2, draw=False, rounds=round(seconds * 30))


def in_game_time(games, done, seconds=60):
    """Steps the games together until `done()` holds, within `seconds` of game time, so that a
    shot shows the same moment whatever the machine's speed."""
    for _ in range(round(seconds * 30)):
        if done():
            return True
        step_all(games, 2, draw=False)
    return done()


def local_car(g):
    for o in g.ok("net")["objects"]:
        if o["localPlayer"] and o["template"].startswith("MP_"):
            return o["name"]
    return None


def enter_town(g, name, car, host):
    g.step()
    g.ok("click", name="multiplayer")
    g.step(frames=2)
    g.ok("type", name="PlayerNameInputField", text=name)
    g.ok("click", name="SelectVehicle%d" % car)
    if host:
        g.ok("click", name="StartupHost")
    else:
        g.ok("type", name="IpAdressInputField", text="127.0.0.1")
        g.ok("click", name="JoinGame")


def place(g, car, position, yaw, roll=0, velocity=(0, 0, 0)):
    g.ok("set", name=car, position=list(position), rotation=[0, yaw, roll], velocity=list(velocity),
         angularVelocity=[0, 0, 0])


class TownShooter:
    """A host at the screen's size and two small clients, Ann and Bob, on the boulevard."""

    def __init__(self, shooter, size):
        self.shooter, self.size = shooter, size
        self.port = str(free_port())
        port = ["--port", self.port]
        self.host = Game(shooter.binary, extra_args=["--size", size] + port)
        self.a = Game(shooter.binary, extra_args=["--size", "640x360"] + port)
        self.b = Game(shooter.binary, extra_args=["--size", "640x360"] + port)
        self.games = [self.host, self.a, self.b]

    def __enter__(self):
        enter_town(self.host, "Hana", 0, True)
        in_game_time([self.host], lambda: local_car(self.host) is not None)
        enter_town(self.a, "Ann", 3, False)
        enter_town(self.b, "Bob", 1, False)
        in_game_time(self.games, lambda: all(local_car(g) for g in self.games) and len(
            [o for o in self.host.ok("net")["objects"] if o["template"].startswith("MP_")]) == 3, seconds=120)
        self.hana, self.ann, self.bob = (local_car(g) for g in self.games)
        return self

    def __exit__(self, *exc):
        for g in self.games:
            g.close()

    def shot(self, name):
        self.host.ok("step", frames=1)
        self.shooter.shot(self.host, f"{name}_{self.size}")


def town(shooter):
    for size in MULTIPLAYER_SIZES:
        with TownShooter(shooter, size) as t:
            host, a, b = t.games
            # Driving along the boulevard behind Ann and Bob, the traffic about: HUD, minimap, plates.
            place(host, t.hana, (-95, 0.4, -1.5), 90)
            place(a, t.ann, (-70, 0.4, -1.5), 90)
            place(b, t.bob, (-64, 0.4, -1.2), 90)
            run_for(t.games, 1.5)
            t.shot("town_hud_and_plates")
            # "Ann" on the minimap, tapped.
            host.ok("click", name="TownMinimap/Icon_" + t.ann)
            t.shot("town_minimap_name")
            # The player list.
            host.ok("click", name="TogglePlayerList")
            run_for(t.games, 0.5)
            t.shot("town_player_list")
            host.ok("click", name="TogglePlayerList")
            # Bob's siren and light bar, seen from close behind.
            place(b, t.bob, (-84, 0.4, -1.5), 90)
            b.ok("click", name="ToggleSiren")
            run_for(t.games, 0.6)
            t.shot("town_siren")
            b.ok("click", name="ToggleSiren")
            # Ann behind the building across the boulevard: her plate is hidden; Bob's shows.
            place(host, t.hana, (-45, 0.4, 2), 180)
            place(a, t.ann, (-45, 0.4, -40), 90)
            place(b, t.bob, (-41, 0.4, -4.5), 90)
            run_for(t.games, 1.5)
            t.shot("town_plate_behind_building")
            # Hana's car on its roof, and a moment after RESET.
            place(host, t.hana, (0, 1.6, -4.5), 90, 180)
            run_for(t.games, 1.5)
            t.shot("town_car_on_its_roof")
            host.ok("click", name="ResetCar")
            run_for(t.games, 1.5)
            t.shot("town_car_reset")
            # Backed up to the wall round the land: the camera stays in front of it.
            place(host, t.hana, (-596.3, 0.4, 0), 90)
            run_for(t.games, 1.5)
            t.shot("town_camera_at_the_wall")
            # A crash into a building's front, critical: the health bar pulses red.
            for _ in range(8):
                state = host.obj(t.hana)["componentFields"]["Client_Vehicle_Manager"]["syncPlayerDmgState"]
                if state <= 1:
                    break
                place(host, t.hana, (-45, 0.4, -6), 180, velocity=(0, 0, -20))
                run_for(t.games, 1.2)
            place(host, t.hana, (-45, 0.4, 4), 90)
            run_for(t.games, 0.3)
            t.shot("town_critical")
            # Lee joins: the notice on every screen.
            late = Game(shooter.binary, extra_args=["--size", "640x360", "--port", t.port])
            try:
                enter_town(late, "Lee", 2, False)
                in_game_time(t.games + [late], lambda: local_car(late) is not None, seconds=120)
                run_for(t.games + [late], 0.5)
                t.shot("town_notice_joined")
            finally:
                late.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "docs", "screenshots"))
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--only", action="append",
                    help="menu, menu_purchase, sizes, pursuit, crash, checkpoint, parking, edge, lobby, town_night, town")
    args = ap.parse_args()
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    os.makedirs(args.out, exist_ok=True)
    s = Shooter(args.binary, args.out, args.size)
    for part in args.only or ["menu", "menu_purchase", "sizes", "pursuit", "crash", "checkpoint", "parking", "edge",
                              "lobby", "town_night", "town"]:
        getattr(s, part)()


if __name__ == "__main__":
    main()
