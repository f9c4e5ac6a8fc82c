"""A player's car in the town as the players see it, between a host and a client from fresh
stores: smoke over the bonnet when damaged, thick smoke when critical, smoke and flames on the
wreck, streaming on every process and shown on the owner's screen; and a car left under the
pause panel with the throttle held stops and stands while the game runs on.

The screenshots of each damage state are kept in the directory named by IC_SHOTS, or else in
`car_condition_shots` under the working directory."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pngread import differing_pixels, read_png  # noqa: E402
from driver import Game, free_port, run_until, step_all, tap  # noqa: E402
from test_multiplayer import BINARY, NET_TIMEOUT, distance, into_lobby, local_vehicle, vehicles  # noqa: E402

SIZE = "640x360"  # small enough for the pictures to be read in Python
# Which damage effect each state shows, and the effect whose picture is checked in it.
STATES = [
    ("damaged", 2, [True, False, False], 0),
    ("critical", 1, [False, True, False], 1),
    ("wrecked", 0, [False, True, True], 2),
]


def shots_dir():
    d = os.environ.get("IC_SHOTS") or os.path.join(os.getcwd(), "car_condition_shots")
    os.makedirs(d, exist_ok=True)
    return d


def mean_colour(picture, pixels):
    _, _, channels, rows = picture
    sums = [0, 0, 0]
    for x, y in pixels:
        for c in range(3):
            sums[c] += rows[y][x * channels + c]
    return [s / max(1, len(pixels)) for s in sums]


class CarCondition(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        port = free_port()
        args = ["--port", str(port), "--size", SIZE] + NET_TIMEOUT
        cls.host = Game(BINARY, extra_args=args)
        cls.a = Game(BINARY, extra_args=args)
        cls.games = [cls.host, cls.a]
        try:
            cls.join()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def join(cls):
        into_lobby(cls.host, "Hana", 0)
        into_lobby(cls.a, "Ann", 1)
        tap(cls.host, "StartupHost")
        assert run_until([cls.host], lambda: local_vehicle(cls.host) is not None), cls.host.log_text()[-3000:]
        cls.a.ok("type", name="IpAdressInputField", text="127.0.0.1")
        tap(cls.a, "JoinGame")
        assert run_until(cls.games, lambda: all(
            local_vehicle(g) is not None and len(vehicles(g)) == 2 for g in cls.games)), cls.a.log_text()[-3000:]

    @classmethod
    def tearDownClass(cls):
        for g in cls.games:
            g.close()

    def run_for(self, seconds):
        """Game time: every game steps the same frames (1/60 s each), two at a time."""
        for _ in range(round(seconds * 30)):
            step_all(self.games, 2)

    def manager(self, g, car):
        return g.obj(car)["componentFields"]["Client_Vehicle_Manager"]

    def effect(self, g, car, i):
        return g.obj(f"{car}/DamageEffects/DamageEffect{i}")

    def test_each_damage_state_streams_its_smoke_or_fire_on_every_process_and_on_screen(self):
        host, a = self.host, self.a
        ann = local_vehicle(a)["name"]
        self.run_for(1)
        for name, state, shown, checked in STATES:
            with self.subTest(state=name):
                if state > 0:
                    # A hard landing, as from a crash: the owner counts the contact's damage.
                    a.ok("set", name=ann, velocity=[0, -30, 0])
                self.assertTrue(run_until(self.games, lambda: all(
                    self.manager(g, ann)["syncPlayerDmgState"] == state for g in self.games), seconds=15))
                self.run_for(1.5)  # the car settles; the smoke builds up
                for g in self.games:
                    self.assertEqual(self.manager(g, ann)["damageEffects"], shown)
                    for i in range(3):
                        alive = self.effect(g, ann, i)["alive"]
                        if shown[i]:
                            self.assertGreater(alive, 10, f"effect {i} streams")
                        else:
                            self.assertEqual(alive, 0, f"effect {i} is hidden and empty")

                # The owner's screen with the effect, drawn again with it hidden for a moment.
                effect = f"{ann}/DamageEffects/DamageEffect{checked}"
                with_it = os.path.join(shots_dir(), f"car_{name}.png")
                again = os.path.join(shots_dir(), f"car_{name}_again.png")
                without = os.path.join(shots_dir(), f"car_{name}_without_effect.png")
                a.ok("screenshot", path=with_it)
                a.ok("screenshot", path=again)
                a.ok("set", name=effect, active=False)
                a.ok("screenshot", path=without)
                a.ok("set", name=effect, active=True)
                print(f"{name}: {with_it}")
                pic, pic_again, pic_without = read_png(with_it), read_png(again), read_png(without)
                self.assertEqual(differing_pixels(pic, pic_again, 0), [], "the same frame draws the same")
                changed = differing_pixels(pic, pic_without)
                width, height = pic[0], pic[1]
                self.assertGreater(len(changed), width * height // 200, "the effect covers part of the view")
                self.assertLess(sum(y for _, y in changed) / len(changed), height * 0.6, "over the car")
                r, g_, b = mean_colour(pic, changed)
                if checked == 0:
                    self.assertLess(max(r, g_, b) - min(r, g_, b), 30, "grey smoke")
                elif checked == 1:
                    r0, g0, b0 = mean_colour(pic_without, changed)
                    self.assertLess(r + g_ + b, r0 + g0 + b0 - 60, "black smoke darkens the view")
                else:
                    self.assertGreater(r, b + 60, "flames are orange")
        # The wreck gives way to a fresh car without effects.
        self.assertTrue(run_until(self.games, lambda: local_vehicle(a) and local_vehicle(a)["name"] != ann, seconds=10))
        fresh = local_vehicle(a)["name"]
        self.run_for(0.5)
        for g in self.games:
            self.assertEqual([self.effect(g, fresh, i)["alive"] for i in range(3)], [0, 0, 0])

    def test_under_the_pause_panel_the_car_stops_and_stands_while_the_game_runs_on(self):
        a = self.a

        def intact():  # whatever the other test left behind, a fresh car in time
            mine = local_vehicle(a)
            return mine is not None and self.manager(a, mine["name"])["syncPlayerDmgState"] == 3
        self.assertTrue(run_until(self.games, intact, seconds=20))
        car = local_vehicle(a)["name"]

        def speed():
            return a.obj(car)["componentFields"]["CarController_Unet"]["CurrentSpeed"]

        a.ok("axis", name="Vertical", value=1)
        try:
            self.assertTrue(run_until(self.games, lambda: speed() > 6, seconds=20))
            a.ok("key", key="Escape", down=True)
            self.run_for(0.05)
            a.ok("key", key="Escape", down=False)
            self.assertTrue(a.obj("PauseMenuPanel")["activeSelf"])
            self.run_for(2)
            self.assertLess(speed(), 0.3, "stopped with the throttle still held")
            at, time_at = a.obj(car)["position"], a.state()["time"]
            self.run_for(2)
            self.assertLess(distance(a.obj(car)["position"], at), 0.05, "and it stands")
            self.assertAlmostEqual(a.state()["time"] - time_at, 2, delta=0.02, msg="the game runs on")
            self.assertEqual(a.state()["timeScale"], 1)
            tap(a, "ResumeGame")
            self.assertTrue(run_until(self.games, lambda: speed() > 6, seconds=20), "resumed, it drives again")
        finally:
            a.ok("axis", name="Vertical", value=None)


if __name__ == "__main__":
    unittest.main()
