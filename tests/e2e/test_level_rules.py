"""The rules that end a level, staged directly rather than driven: rams on the getaway cars and
their bust markers, busts and the complete panel, crashes into barriers, falls into the harbour,
and the countdown around them. Each case puts the cars where it needs them with `set` and steps
the game a frame at a time through the moment that matters."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]

FRAME = 1 / 60
SLOW = 6.0   # m/s of a ram that finds the getaway below the bust speed
FAST = 30.0  # m/s of a ram on a getaway kept at GETAWAY
GETAWAY = 15.0  # m/s, 54 km/h: well above the 25 km/h a car must be under to be busted by speed
CRAWL = 3.0  # m/s, 11 km/h: slow enough to be busted, and moving, as levels 2 to 5 want
LEVEL_ONE_LIMIT = 140
INTRO_SECONDS = 6.1  # a pursuit's intro hands the car over after 6 s


def heading_vector(yaw_degrees):
    y = math.radians(yaw_degrees)
    return (math.sin(y), 0.0, math.cos(y))


def marker_names(number):
    stem = "car1_x" if number == 1 else f"caar{number}_x"
    return stem, [f"{stem}{k}" for k in range(1, 8)]


def start_chase(g, level, car=1):
    """Pursuit `level` past its intro, so the cameras are the ones of play."""
    g.step()  # the menu's first frame resets the session; choose after it
    g.ok("session", forcars=car, formode=1, p_levelno=level, c_levelno=0, pr_levelno=0)
    g.ok("load", scene="gameplay")
    g.step()
    g.ok("step", seconds=INTRO_SECONDS, draw=False)


def counts(g, car="car1"):
    return g.obj(car)["count_car"]


def ram(test, g, number, speed, getaway_speed=0.0, car="car1", gap=8.0):
    """Puts the player's car `gap` m behind getaway `number`, both facing the way it faces,
    and steps until the ram is counted. Returns the frames it took."""
    crook = f"speed{number}"
    c = g.obj(crook)
    yaw = c["euler"][1]
    fx, _, fz = heading_vector(yaw)
    p = c["position"]
    if not c["kinematic"]:
        g.ok("set", name=crook, velocity=[fx * getaway_speed, 0, fz * getaway_speed], angularVelocity=[0, 0, 0])
    g.ok("set", name=car, position=[p[0] - fx * gap, p[1] + 0.05, p[2] - fz * gap], rotation=[0, yaw, 0],
         velocity=[fx * speed, 0, fz * speed], angularVelocity=[0, 0, 0])
    before = counts(g, car)[number - 1]
    for frame in range(1, 121):
        # The getaway's own driver would speed it up again: hold it at the staged speed until
        # the moment of the ram.
        if frame > 1 and not c["kinematic"]:
            g.ok("set", name=crook, velocity=[fx * getaway_speed, 0, fz * getaway_speed])
        g.ok("step", frames=1, draw=False)
        now = counts(g, car)[number - 1]
        if now != before:
            test.assertEqual(now, before + 1, f"one ram on getaway {number} counted as {now - before}")
            return frame
    test.fail(f"the ram on getaway {number} at {speed} m/s never touched it")


def step_until(test, g, name, within, active=True):
    """Steps a frame at a time until `name` is (in)active; returns the seconds it took."""
    for frame in range(1, int(round(within / FRAME)) + 1):
        g.ok("step", frames=1, draw=False)
        if g.obj(name)["active"] == active:
            return frame * FRAME
    test.fail(f"{name} was not {'shown' if active else 'hidden'} within {within} s")


def step_until_frozen(test, g, car, within):
    for frame in range(1, int(round(within / FRAME)) + 1):
        g.ok("step", frames=1, draw=False)
        if g.obj(car)["kinematic"]:
            return frame * FRAME
    test.fail(f"{car} was never frozen")


def crash_into_a_barrier(test, g, car, expect_crash=True):
    """Drives `car` at 12 m/s into a corner barrier of the level from 8 m out. With
    `expect_crash` it waits for the crash lights; otherwise it steps well past the impact."""
    barrier = g.obj("jersey_barrier")
    test.assertEqual(barrier["tag"], "fail")
    # A barrier's long side runs along its local z; its local x points out of the corner.
    yaw = barrier["euler"][1] + 90
    ox, _, oz = heading_vector(yaw)
    b = barrier["position"]
    g.ok("set", name=car, position=[b[0] - ox * 8, b[1] + 0.6, b[2] - oz * 8], rotation=[0, yaw, 0],
         velocity=[ox * 12, 0, oz * 12], angularVelocity=[0, 0, 0])
    if not expect_crash:
        g.ok("step", seconds=1.5, draw=False)
        here = g.obj(car)["position"]
        test.assertLess(math.hypot(here[0] - b[0], here[2] - b[2]), 4, "the car never reached the barrier")
        return
    step_until(test, g, "light1", within=1.5)


def coins(g):
    return g.ok("pref", key="coins")["value"] or 0


def playing_objects(g):
    return {p["object"] for p in g.ok("audio")["playing"]}


class Busting(unittest.TestCase):
    def assertMarkerOn(self, g, number, stop):
        marker, stops = marker_names(number)
        # The marker and its stops share a parent, so a stop reached is the very same place.
        self.assertEqual(g.obj(marker)["localPosition"], g.obj(stops[stop - 1])["localPosition"],
                         f"getaway {number}'s marker is not on stop {stop}")

    def assertBusted(self, g, number):
        crook = g.obj(f"speed{number}")
        self.assertEqual(crook["topSpeed"], 0)
        self.assertTrue(crook["kinematic"])
        self.assertEqual(crook["offScreenSize"], 1)
        self.assertMarkerOn(g, number, 7)

    def test_level_one_slow_ram_busts_at_once_and_the_panel_follows_four_seconds_later(self):
        with Game(BINARY) as g:
            start_chase(g, 1)
            marker, stops = marker_names(1)
            start = g.obj(marker)["localPosition"]
            self.assertNotIn(start, [g.obj(s)["localPosition"] for s in stops])
            self.assertNotEqual(g.obj("speed1")["offScreenSize"], 1)
            coins_before = coins(g)

            ram(self, g, 1, SLOW)
            self.assertEqual(counts(g)[0], 1)
            self.assertBusted(g, 1)  # straight from where it stood to the last stop
            self.assertTrue(g.obj("busted_txt")["active"])
            self.assertIn("busted_sound", playing_objects(g))
            # The win hands over to the wide camera and stops the clock at once.
            self.assertTrue(g.obj("hd_Camera")["active"])
            self.assertFalse(g.obj("rc_Camera")["active"])
            self.assertFalse(g.obj("slider1")["active"])

            g.ok("step", seconds=3.5, draw=False)
            self.assertFalse(g.obj("p_cmplt_panel")["active"])
            self.assertEqual(coins(g), coins_before)
            waited = 3.5 + step_until(self, g, "p_cmplt_panel", within=1.0)
            self.assertAlmostEqual(waited, 4.0, delta=2.5 * FRAME)
            state = g.state()
            self.assertEqual(state["volume"], 0)
            self.assertEqual(state["timeScale"], 1)
            self.assertTrue(g.obj("car1")["kinematic"])
            self.assertFalse(g.obj("can1")["active"])
            self.assertEqual(coins(g), coins_before + 500)
            self.assertEqual(g.ok("pref", key="levels")["value"], 2)

            # The game freezes behind the panel once the interstitial has had its moment.
            g.ok("step", seconds=1.6, draw=False)
            self.assertEqual(g.state()["timeScale"], 1)
            g.ok("step", seconds=0.2, draw=False)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            g.ok("step", seconds=2, draw=False)
            self.assertTrue(g.obj("busted_txt")["active"], "on level 1 the busted display stays")
            self.assertEqual(coins(g), coins_before + 500)

    def test_the_seventh_ram_busts_far_out_in_the_city_too(self):
        # Far from the origin a position carries fewer exact digits; the marker must still land
        # on the last stop exactly, or the seventh ram would not bust.
        with Game(BINARY) as g:
            start_chase(g, 4)
            g.ok("set", name="speed10", position=[466.5, 0.6, 430.0], rotation=[0, 180, 0], velocity=[0, 0, 0])
            g.ok("step", frames=2, draw=False)
            for n in range(1, 8):
                ram(self, g, 10, FAST, getaway_speed=GETAWAY)
                self.assertEqual(g.obj("speed10")["topSpeed"] == 0, n == 7, f"ram {n}")
            self.assertBusted(g, 10)

    def test_level_one_fast_rams_walk_the_marker_and_the_seventh_busts(self):
        with Game(BINARY) as g:
            start_chase(g, 1)
            requests = g.ok("ads")["interstitial"]["requests"]
            for n in range(1, 8):
                with self.subTest(ram=n):
                    ram(self, g, 1, FAST, getaway_speed=GETAWAY)
                    self.assertEqual(counts(g)[0], n)
                    self.assertMarkerOn(g, 1, n)
                    busted = g.obj("speed1")["topSpeed"] == 0
                    self.assertEqual(busted, n == 7)
                    self.assertEqual(g.obj("busted_txt")["active"], n == 7)
            self.assertBusted(g, 1)
            # A busted car still counts rams; the marker has nowhere further to go, and on level 1
            # the car standing still is busted again, which shows the same panel once more.
            # Late enough that a second win routine would open its wait panel after the freeze.
            g.ok("step", seconds=2.0, draw=False)
            ram(self, g, 1, SLOW)
            self.assertEqual(counts(g)[0], 8)
            self.assertMarkerOn(g, 1, 7)
            self.assertTrue(g.obj("speed1")["topSpeed"] == 0 and g.obj("busted_txt")["active"])
            step_until(self, g, "p_cmplt_panel", within=4.0)
            # The win is decided once: the repeated bust starts no second win routine, whose ad
            # wait panel would come back over the finished level long after the freeze.
            g.ok("step", seconds=2.0, draw=False)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            g.ok("step", seconds=1500, draw=False)  # 1.5 s of game time behind the panel
            self.assertTrue(g.obj("p_cmplt_panel")["active"])
            self.assertFalse(g.obj("AdsPanel")["active"])
            self.assertEqual(g.ok("ads")["interstitial"]["requests"], requests + 1)
            self.assertEqual(coins(g), 500, "a fresh data folder starts with no coins")
            self.assertEqual(g.obj("level_outcome")["fields"]["outcome"], "won")

    def test_levels_two_to_five_hide_the_display_and_do_not_bust_a_standing_car(self):
        # One getaway per level, chosen so that a later one in the level's list is covered too.
        for level, number in ((2, 2), (3, 5), (4, 8), (5, 12)):
            with self.subTest(level=level, getaway=number), Game(BINARY) as g:
                start_chase(g, level)
                # Standing: a slow ram only moves the marker on.
                ram(self, g, number, SLOW)
                self.assertMarkerOn(g, number, 1)
                self.assertNotEqual(g.obj(f"speed{number}")["topSpeed"], 0)
                self.assertFalse(g.obj("busted_txt")["active"])
                # Crawling: busted.
                ram(self, g, number, SLOW, getaway_speed=CRAWL)
                self.assertBusted(g, number)
                self.assertTrue(g.obj("busted_txt")["active"])
                g.ok("step", seconds=1.8, draw=False)
                self.assertTrue(g.obj("busted_txt")["active"])
                g.ok("step", seconds=0.3, draw=False)
                self.assertFalse(g.obj("busted_txt")["active"])
                # Frozen, it stands at 0 km/h: the ram only moves the marker to the stop of its
                # count.
                ram(self, g, number, SLOW)
                self.assertEqual(counts(g)[number - 1], 3)
                self.assertMarkerOn(g, number, 3)
                g.ok("step", frames=2, draw=False)
                self.assertFalse(g.obj("busted_txt")["active"])
                self.assertFalse(g.obj("p_cmplt_panel")["active"])

    def test_level_four_busts_each_getaway_and_the_last_one_wins_once(self):
        with Game(BINARY) as g:
            start_chase(g, 4)
            coins_before = coins(g)
            for number in (7, 8, 9):
                with self.subTest(getaway=number):
                    ram(self, g, number, SLOW, getaway_speed=CRAWL)
                    self.assertBusted(g, number)
                    self.assertTrue(g.obj("busted_txt")["active"])
                    hidden_after = step_until(self, g, "busted_txt", within=2.5, active=False)
                    self.assertAlmostEqual(hidden_after, 2.0, delta=2.5 * FRAME)
            g.ok("step", seconds=2.5, draw=False)  # 4.5 s after the third bust
            self.assertFalse(g.obj("p_cmplt_panel")["active"])
            self.assertTrue(g.obj("slider1")["active"])

            # Five rams at speed first, so the sixth busts it by speed and the seventh, on the
            # standing car, busts it again by the marker reaching the last stop.
            for n in range(1, 6):
                ram(self, g, 10, FAST, getaway_speed=GETAWAY)
                self.assertMarkerOn(g, 10, n)
            self.assertNotEqual(g.obj("speed10")["topSpeed"], 0)
            ram(self, g, 10, SLOW, getaway_speed=CRAWL)
            self.assertBusted(g, 10)
            self.assertFalse(g.obj("slider1")["active"])
            took = ram(self, g, 10, SLOW) * FRAME
            self.assertEqual(counts(g)[9], 7)
            self.assertMarkerOn(g, 10, 7)

            waited = took + step_until(self, g, "p_cmplt_panel", within=4.5)
            self.assertAlmostEqual(waited, 4.0, delta=2.5 * FRAME)
            self.assertEqual(coins(g), coins_before + 500)
            # The repeated bust starts no second win: one freeze, one pay, no wait panel after it.
            g.ok("step", seconds=took + 2.0, draw=False)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            self.assertFalse(g.obj("AdsPanel")["active"])
            self.assertEqual(coins(g), coins_before + 500)


class Failing(unittest.TestCase):
    def test_a_corner_barrier_crashes_the_car_and_the_fail_panel_opens_after_four_seconds(self):
        with Game(BINARY) as g:
            start_chase(g, 1)
            barrier = g.obj("jersey_barrier")
            self.assertEqual(barrier["tag"], "fail")
            self.assertTrue(barrier["path"].startswith("levels/p_level1/"), barrier["path"])
            # A barrier's long side runs along its local z; its local x points out of the corner.
            yaw = barrier["euler"][1] + 90
            ox, _, oz = heading_vector(yaw)
            b = barrier["position"]
            interstitials = g.ok("ads")["interstitial"]["requests"]
            seconds_left = g.obj("slider1")["timeremaining"]
            g.ok("set", name="car1", position=[b[0] - ox * 8, b[1] + 0.6, b[2] - oz * 8], rotation=[0, yaw, 0],
                 velocity=[ox * 12, 0, oz * 12], angularVelocity=[0, 0, 0])
            for light in ("light1", "light2", "light3"):
                self.assertFalse(g.obj(light)["active"], light)
            step_until_frozen(self, g, "car1", within=1.5)
            for light in ("light1", "light2", "light3"):
                self.assertTrue(g.obj(light)["active"], light)
            self.assertEqual(sum(counts(g)), 0, "a barrier is not a getaway")
            self.assertTrue(g.obj("slider1")["active"])

            g.ok("step", seconds=3.5, draw=False)
            self.assertFalse(g.obj("pr_fail_panel")["active"])
            self.assertEqual(g.state()["volume"], 1)
            waited = 3.5 + step_until(self, g, "pr_fail_panel", within=1.0)
            self.assertAlmostEqual(waited, 4.0, delta=2.5 * FRAME)
            state = g.state()
            self.assertEqual(state["volume"], 0)
            self.assertEqual(state["timeScale"], 1, "a crash does not stop the clock")
            self.assertGreater(g.ok("ads")["interstitial"]["requests"], interstitials)
            self.assertFalse(g.obj("p_cmplt_panel")["active"])
            self.assertLess(g.obj("slider1")["timeremaining"], seconds_left - 3.9)

    def test_a_fall_into_the_harbour_is_watched_from_where_the_car_went_in(self):
        for session in ({"formode": 1, "p_levelno": 5}, {"formode": 2, "c_levelno": 4}, {"formode": 3, "pr_levelno": 6}):
            with self.subTest(**session), Game(BINARY) as g:
                g.step()
                g.ok("session", **{"forcars": 2, "p_levelno": 0, "c_levelno": 0, "pr_levelno": 0, **session})
                g.ok("load", scene="gameplay")
                g.ok("step", seconds=INTRO_SECONDS, draw=False)
                g.ok("set", name="car2", position=[520, 5, 0], rotation=[0, 90, 0], velocity=[0, 0, 0])
                step_until(self, g, "wasted_txt", within=3.0)
                car = g.obj("car2")
                cam = g.obj("cam2")
                self.assertTrue(cam["active"])
                self.assertFalse(g.obj("cam1")["activeSelf"])
                self.assertLess(car["position"][1], -1)
                for a, b in zip(cam["position"], car["position"]):
                    self.assertAlmostEqual(a, b, delta=0.5)
                self.assertFalse(car["kinematic"])
                self.assertIn("busted_sound", playing_objects(g))

                g.ok("step", seconds=2.9, draw=False)
                self.assertTrue(g.obj("wasted_txt")["active"])
                self.assertFalse(g.obj("pr_fail_panel")["active"])
                self.assertLess(g.obj("car2")["position"][1], car["position"][1], "the car keeps falling")
                g.ok("step", seconds=0.2, draw=False)
                self.assertFalse(g.obj("wasted_txt")["active"])
                self.assertTrue(g.obj("pr_fail_panel")["active"])
                self.assertEqual(g.state()["volume"], 0)
                # The camera stays where the car went in and only turns to follow it down; the
                # car falls on through nothing but that one fall-out volume.
                self.assertEqual(g.obj("cam2")["position"], cam["position"])


class Parking(unittest.TestCase):
    def test_driving_into_the_bay_freezes_the_car_and_opens_the_panel_seven_seconds_later(self):
        with Game(BINARY) as g:
            g.step()
            g.ok("session", forcars=1, formode=3, p_levelno=0, c_levelno=0, pr_levelno=1)
            g.ok("load", scene="gameplay")
            g.step()
            front = g.obj("pr_level1/front")
            fx, _, fz = heading_vector(front["euler"][1])
            p = front["position"]
            # Nose first into the target, from 4 m out, at a walking pace.
            g.ok("set", name="car1", position=[p[0] - fx * 4, 0.6, p[2] - fz * 4], rotation=[0, front["euler"][1], 0],
                 velocity=[fx * 2, 0, fz * 2], angularVelocity=[0, 0, 0])
            step_until_frozen(self, g, "car1", within=3)
            self.assertTrue(g.obj("parking_icon")["active"])
            self.assertTrue(g.obj("hd_Camera")["active"])
            hidden = step_until(self, g, "parking_icon", within=3.2, active=False)
            self.assertAlmostEqual(hidden, 3.0, delta=3 * FRAME)
            self.assertFalse(g.obj("rc_Camera")["active"])
            g.ok("step", seconds=3.8, draw=False)
            self.assertFalse(g.obj("pr_cmplt_panel")["active"])
            step_until(self, g, "pr_cmplt_panel", within=0.4)  # 7 s after the car parked
            self.assertEqual(g.state()["volume"], 0)
            self.assertEqual(coins(g), 500)
            self.assertEqual(g.ok("pref", key="levelsss")["value"], 2)
            g.ok("step", seconds=1.8, draw=False)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001, places=6)

    def test_a_guide_arrow_hides_while_the_car_is_in_it_and_shows_once_it_has_left(self):
        with Game(BINARY) as g:
            g.step()
            g.ok("session", forcars=3, formode=3, p_levelno=0, c_levelno=0, pr_levelno=2)
            g.ok("load", scene="gameplay")
            g.step()
            arrow = "pr_level2/guide1"
            a = g.obj(arrow)
            fx, _, fz = heading_vector(a["euler"][1])
            p = a["position"]
            # Along the arrow from 6 m before it, at a walking pace.
            g.ok("set", name="car3", position=[p[0] - fx * 6, 0.6, p[2] - fz * 6], rotation=[0, a["euler"][1], 0],
                 velocity=[fx * 3, 0, fz * 3], angularVelocity=[0, 0, 0])
            self.assertTrue(g.obj(arrow)["activeSelf"])
            step_until(self, g, arrow, within=3, active=False)
            g.ok("step", frames=10, draw=False)
            self.assertFalse(g.obj(arrow)["activeSelf"], "shown again with the car still in it")
            left = step_until(self, g, arrow, within=8, active=True)
            here = g.obj("car3")["position"]
            self.assertGreater(math.hypot(here[0] - p[0], here[2] - p[2]), 2, "shown before the car had left")
            self.assertLess(left, 8)


class Countdown(unittest.TestCase):
    def test_the_last_twenty_seconds_warn_and_a_win_near_the_end_stops_the_clock(self):
        with Game(BINARY) as g:
            start_chase(g, 1)
            left = g.obj("slider1")["timeremaining"]
            self.assertAlmostEqual(left, LEVEL_ONE_LIMIT - INTRO_SECONDS, delta=0.1)
            g.ok("step", seconds=left - 20.5, draw=False)
            self.assertTrue(g.obj("game_sound")["active"])
            self.assertFalse(g.obj("timer_sound")["active"])
            g.ok("step", seconds=1.0, draw=False)
            self.assertFalse(g.obj("game_sound")["active"])
            self.assertTrue(g.obj("timer_sound")["active"])
            self.assertIn("timer_sound", playing_objects(g))
            self.assertNotIn("game_sound", playing_objects(g))

            g.ok("step", seconds=9.0, draw=False)  # about 10 s to go
            ram(self, g, 1, SLOW)
            self.assertFalse(g.obj("slider1")["active"])
            frozen_at = g.obj("slider1")["timeremaining"]
            self.assertGreater(frozen_at, 8)
            g.ok("step", seconds=15, draw=False)  # well past the limit
            self.assertTrue(g.obj("p_cmplt_panel")["active"])
            self.assertFalse(g.obj("p_fail_panel")["active"])
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            self.assertEqual(g.obj("slider1")["timeremaining"], frozen_at)

    def test_a_level_failed_by_a_fall_or_a_crash_is_not_timed_out_as_well(self):
        for how in ("fall", "crash"):
            with self.subTest(how=how), Game(BINARY) as g:
                start_chase(g, 5)
                left = g.obj("slider1")["timeremaining"]
                g.ok("step", seconds=left - 6, draw=False)
                if how == "fall":
                    g.ok("set", name="car1", position=[520, 5, 0], velocity=[0, 0, 0])
                else:
                    crash_into_a_barrier(self, g, "car1")
                g.ok("step", seconds=4.5, draw=False)  # the fail panel opens 3 or 4 s after the fail
                self.assertTrue(g.obj("pr_fail_panel")["active"])
                g.ok("step", seconds=3, draw=False)  # past the end of the countdown
                self.assertFalse(g.obj("p_fail_panel")["active"], "TIME'S UP over LEVEL FAILED")
                self.assertTrue(g.obj("pr_fail_panel")["active"])
                self.assertEqual(g.state()["timeScale"], 1)
                self.assertEqual(g.obj("level_outcome")["fields"]["outcome"], "fell out" if how == "fall" else "crashed")


class OneOutcome(unittest.TestCase):
    """A level ends once: whatever happens after its first outcome has started changes nothing."""

    def test_a_won_pursuit_cannot_fail_before_its_panel(self):
        for after in ("fall", "crash"):
            with self.subTest(after=after), Game(BINARY) as g:
                start_chase(g, 1)
                requests = g.ok("ads")["interstitial"]["requests"]
                ram(self, g, 1, SLOW)
                self.assertEqual(g.obj("speed1")["topSpeed"], 0)
                g.ok("step", seconds=0.5, draw=False)
                if after == "fall":
                    g.ok("set", name="car1", position=[520, 5, 0], rotation=[0, 90, 0], velocity=[0, 0, 0])
                else:
                    crash_into_a_barrier(self, g, "car1", expect_crash=False)
                g.ok("step", seconds=4.0, draw=False)  # the win's panel is due 4 s after the bust
                self.assertTrue(g.obj("p_cmplt_panel")["active"])
                g.ok("step", seconds=2.0, draw=False)
                self.assertTrue(g.obj("p_cmplt_panel")["active"])
                for name in ("pr_fail_panel", "wasted_txt", "light1", "AdsPanel"):
                    self.assertFalse(g.obj(name)["active"], name)
                self.assertEqual(coins(g), 500)
                self.assertEqual(g.ok("ads")["interstitial"]["requests"], requests + 1, "one interstitial, the win's")
                self.assertEqual(g.obj("level_outcome")["fields"]["outcome"], "won")


if __name__ == "__main__":
    unittest.main()
