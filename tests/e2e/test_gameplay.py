"""The gameplay scene, entered the way the menu leaves the session, and driven through its
buttons and input axes."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]


def start_level(g, **session):
    g.step()  # the menu's first frame resets the session; choose after it
    session.setdefault("forcars", 1)
    g.ok("session", **session)
    g.ok("load", scene="gameplay")
    g.step()


NIGHT_LIGHTS = ("night_light", "nyt_light", "h_light1", "h_light2", "h_light3")
SILENT = {"minVolume": 0, "maxVolume": 0, "minPitch": 0, "maxPitch": 0}
PURSUITS, CHECKPOINTS, PARKINGS = 5, 10, 15
# The criminal cars of each pursuit level.
GETAWAYS = {1: 1, 2: 2, 3: 3, 4: 4, 5: 2}


def all_levels():
    """(mode, level number, level object, spawn point) of all thirty levels, the modes taking
    turns, so that what one mode leaves behind (the gearbox, the sky) meets the next."""
    for n in range(1, PARKINGS + 1):
        if n <= PURSUITS:
            yield 1, n, f"p_level{n}", f"p_sp{n}"
        if n <= CHECKPOINTS:
            yield 2, n, f"check_level{n}", f"c_sp{n}"
        yield 3, n, f"pr_level{n}", f"pr_sp{n}"


def level_session(mode, n):
    key = {1: "p_levelno", 2: "c_levelno", 3: "pr_levelno"}[mode]
    return {"formode": mode, "p_levelno": 0, "c_levelno": 0, "pr_levelno": 0, key: n}


def sky_of(g):
    sky = g.state()["sky"]
    return (sky["stars"], round(sky["sunIntensity"], 4))


class LevelSetUp(unittest.TestCase):
    def test_every_level_builds_its_own_set_up(self):
        """All thirty levels, the chosen car taking turns through 1, 2 and 3: sky, lights,
        gearbox, the parking adjustments, the level object, placement and the engine sound."""
        levels = list(all_levels())
        with Game(BINARY) as g:
            g.step()
            for mode, n, level_object, spawn in levels:
                car = (mode + n) % 3 + 1  # each mode meets each car
                with self.subTest(level=level_object, car=car):
                    g.ok("session", forcars=car, **level_session(mode, n))
                    g.ok("load", scene="gameplay")
                    g.step()
                    night = mode in (1, 2) and n % 2 == 0
                    parking = mode == 3
                    stars, _ = sky_of(g)
                    self.assertEqual(stars > 0, night, "night sky")
                    self.assertEqual(g.obj("day_light")["active"], not night)
                    for light in NIGHT_LIGHTS:
                        self.assertEqual(g.obj(light)["active"], night, light)
                    for settings in ("au1", "au2", "au3"):
                        self.assertEqual(g.obj(settings)["automaticGear"], not parking, settings)
                    self.assertEqual(g.obj("upbtn")["active"], parking)
                    self.assertEqual(g.obj("dwnbtn")["active"], parking)
                    self.assertEqual(g.obj("slider1")["active"], not parking)
                    if parking:
                        for other in ("car1", "car2", "car3"):
                            state = g.obj(other)
                            self.assertEqual((state["topSpeed"], state["nitrous"]), (100, False), other)
                        chase = g.obj("cam1")
                        self.assertEqual((chase["pitchAngle"], chase["distance"]), (25, 6.5))
                        self.assertAlmostEqual(chase["height"], 4.4, places=5)
                        config = g.obj(f"car{car}")
                        self.assertAlmostEqual(config["cameraDistance"], 6.5, places=5)
                        self.assertAlmostEqual(config["cameraHeight"], 4.4, places=5)
                    self.assertEqual(g.obj("level_txt")["text"], str(n))
                    # Only this level's object, of all thirty.
                    active = [name for _, _, name, _ in levels if g.obj(name)["active"]]
                    self.assertEqual(active, [level_object])
                    # Only the chosen car, on the level's spawn point.
                    for other in (1, 2, 3):
                        self.assertEqual(g.obj(f"car{other}")["active"], other == car, f"car{other}")
                        self.assertEqual(g.obj(f"can{other}")["active"], other == car and mode == 1, f"can{other}")
                    here, there = g.obj(f"car{car}"), g.obj(spawn)
                    for a, b in zip(here["position"], there["position"]):
                        self.assertAlmostEqual(a, b, delta=0.7)
                    self.assertAlmostEqual(here["euler"][1], there["euler"][1], delta=1)
                    # The chosen car's engine is silent in the pursuit intro and in parking.
                    sound = g.obj(f"car{car}")["engineSound"]
                    if mode == 1 or parking:
                        self.assertEqual(sound, SILENT)
                    else:
                        self.assertGreater(sound["maxVolume"], 0)
                    self.assertEqual(g.obj("hd_Camera")["active"], mode == 1, "the intro camera")

    def test_pursuit_two_plays_its_intro_for_six_seconds_then_hands_over_the_car(self):
        for car in (1, 2, 3):
            with self.subTest(car=car), Game(BINARY) as g:
                start_level(g, formode=1, p_levelno=2, forcars=car)
                engine = f"car{car}"

                def intro_on():
                    for name in ("p_level2_start", "hd_Camera"):
                        self.assertTrue(g.obj(name)["active"], name)
                    self.assertFalse(g.obj("rc_Camera")["active"])
                    self.assertTrue(g.obj("canGroup/Gas")["pressed"])
                    self.assertEqual(g.obj(engine)["engineSound"], SILENT)
                    self.assertIn("type_sound", {p["object"] for p in g.ok("audio")["playing"]})

                intro_on()
                g.step(seconds=5.9)
                intro_on()
                g.step(seconds=0.2)
                self.assertTrue(g.obj("rc_Camera")["active"])
                self.assertFalse(g.obj("hd_Camera")["active"])
                self.assertFalse(g.obj("p_level2_start")["active"])
                self.assertFalse(g.obj("canGroup/Gas")["pressed"])
                sound = g.obj(engine)["engineSound"]
                for key, value in (("maxVolume", 0.502), ("minVolume", 0.454), ("maxPitch", 1.75), ("minPitch", 0.75)):
                    self.assertAlmostEqual(sound[key], value, places=5, msg=key)
                g.ok("axis", name="Vertical", value=1)
                g.step(seconds=4)
                self.assertGreater(g.obj(engine)["speedKmh"], 40)

    def test_the_gear_buttons_swap_the_drive_and_reverse_indicators(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=1, forcars=2)
            self.assertTrue(g.obj("d")["active"])
            self.assertFalse(g.obj("r")["active"])
            g.ok("click", name="dwnbtn")
            self.assertTrue(g.obj("r")["active"])
            self.assertFalse(g.obj("d")["active"])

    def test_parking_five_has_the_scenes_own_sky_whatever_came_before(self):
        with Game(BINARY) as g:
            g.step()
            menu_sky = sky_of(g)
            start_level(g, formode=1, p_levelno=1)
            day = sky_of(g)
            self.assertNotEqual(menu_sky, day, "the menu's night yard is not the day")
            g.ok("load", scene="mainmanu")
            g.step()
            start_level(g, formode=3, pr_levelno=5)
            from_menu = sky_of(g)
            g.ok("session", pr_levelno=4)
            g.ok("load", scene="gameplay")
            g.step()
            g.call("car1", "gameplay", "nxtforparking")
            g.step(frames=2)
            self.assertEqual(g.state()["session"]["pr_levelno"], 5)
            self.assertEqual(from_menu, day)
            self.assertEqual(sky_of(g), day)
        # Straight after a night level too.
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=2)
            self.assertGreater(sky_of(g)[0], 0)
            g.ok("session", c_levelno=0, pr_levelno=5)
            g.ok("load", scene="gameplay")
            g.step()
            self.assertEqual(sky_of(g), day)

    def test_the_briefing_cards_tell_how_many_getaways_each_pursuit_has(self):
        words = {"a": 1, "an": 1, "one": 1, "two": 2, "three": 3, "four": 4, "five": 5}

        def named(text):
            # "Three vans and a pickup" names four; "Dark saloon and pickup" two; "Red coupe" one.
            items = text.lower().replace(",", " ").split(" and ")
            return sum(next((words[w] for w in item.split() if w in words), 1) for item in items)

        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=1)
            for level, getaways in GETAWAYS.items():
                with self.subTest(level=level):
                    text = g.obj(f"p_level{level}_start/vehicle")["text"]
                    self.assertTrue(text.startswith("VEHICLE: "), text)
                    self.assertEqual(named(text[len("VEHICLE: "):]), getaways, text)
                    # The level itself has that many.
                    crooks = [f"speed{k}" for k in range(1, 13)
                              if g.obj(f"speed{k}")["path"].startswith(f"levels/p_level{level}/")]
                    self.assertEqual(len(crooks), getaways)


class Countdown(unittest.TestCase):
    def test_checkpoint_two_runs_out_after_61_seconds(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=2)
            self.assertAlmostEqual(g.obj("slider1")["value"], 1, places=2)
            g.step(seconds=30)
            self.assertAlmostEqual(g.obj("slider1")["value"], 31 / 61, delta=0.01)
            self.assertTrue(g.obj("game_sound")["active"])
            g.step(seconds=15)  # 16 s left: the warning sound replaces the music
            self.assertFalse(g.obj("game_sound")["active"])
            self.assertTrue(g.obj("timer_sound")["active"])
            self.assertFalse(g.obj("c_fail_panel")["active"])
            g.step(seconds=17)
            state = g.state()
            self.assertEqual((state["timeScale"], state["volume"]), (0, 0))
            self.assertTrue(g.obj("c_fail_panel")["active"])
            g.ok("click", name="c_fail_panel/restartforcheckpoint")
            g.step(frames=2)
            self.assertEqual(g.state()["timeScale"], 1)
            self.assertFalse(g.obj("c_fail_panel")["active"])

    def test_pursuit_four_has_420_seconds_and_hides_the_pursuit_objects_at_the_end(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=4, forcars=2)
            # Left alone the car is pushed about by the getaways and ends in the harbour, which
            # would end the level before its time: keep putting it back where it started.
            spawn = g.obj("p_sp4")
            for _ in range(419 // 19):
                g.ok("set", name="car2", position=spawn["position"], rotation=spawn["euler"], velocity=[0, 0, 0],
                     angularVelocity=[0, 0, 0])
                g.step(seconds=19)
            g.step(seconds=419 - 19 * (419 // 19))
            self.assertFalse(g.obj("p_fail_panel")["active"])
            g.step(seconds=2)
            self.assertTrue(g.obj("p_fail_panel")["active"])
            self.assertFalse(g.obj("can2")["active"])

    def test_parking_has_no_countdown(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=4)
            g.step(seconds=200)
            self.assertEqual(g.state()["timeScale"], 1)
            self.assertFalse(g.obj("p_fail_panel")["active"] or g.obj("c_fail_panel")["active"])


class Buttons(unittest.TestCase):
    def test_pause_freezes_behind_the_panel_and_resume_lets_go(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=1)
            self.assertEqual(g.ok("click", name="pause")["hit"], "HUD/pause")
            self.assertTrue(g.obj("pause_panel")["active"])
            self.assertEqual(g.state()["volume"], 0)
            g.step(seconds=2)
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)
            ads = g.ok("ads")
            self.assertTrue(ads["banners"]["top_left"]["visible"])
            # The interstitial that the pause asked for lies over the panel until it is closed.
            self.assertTrue(ads["interstitial"]["showing"])
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "AdOverlay/fullscreen_ad")
            g.ok("ads", close=True)
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "Dialogs/pause_panel/resume")
            state = g.state()
            self.assertEqual((state["timeScale"], state["volume"]), (1, 1))
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_next_level_restart_and_menu(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=4)
            g.call("car1", "gameplay", "nxtforpursute")
            g.step(frames=2)  # the load ends the first frame, the new scene starts on the second
            self.assertEqual(g.state()["session"]["p_levelno"], 5)
            self.assertTrue(g.obj("p_level5")["active"])
            g.call("car1", "gameplay", "restartforpursute")
            g.step(frames=2)
            self.assertEqual(g.state()["session"]["p_levelno"], 5)
            self.assertTrue(g.obj("p_level5_start")["active"])  # the intro plays again
            g.call("car1", "gameplay", "nxtforpursute")
            g.step()
            self.assertEqual(g.state()["scene"], "mainmanu")

    def test_the_control_button_keeps_touch_buttons_on_its_first_press(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=2)
            g.ok("click", name="controlchange")
            self.assertEqual(g.ok("pref", key="Control")["value"], 1)
            self.assertTrue(g.obj("canGroup/Buttons")["active"])
            g.ok("click", name="controlchange")
            self.assertEqual(g.ok("pref", key="Control")["value"], 0)
            self.assertTrue(g.obj("canGroup/Wheel")["active"])
            self.assertFalse(g.obj("canGroup/Buttons")["active"])

    def test_a_resume_before_the_ad_routine_ends_leaves_nothing_frozen(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=2)
            g.ok("click", name="pause")
            g.step(seconds=0.5)
            # The wait panel covers the screen and takes this tap; the resume operation itself
            # can still come early (a bound key or button), and must not leave the game frozen.
            self.assertEqual(g.ok("click", name="pause_panel/resume")["hit"], "Dialogs/AdsPanel")
            g.call("car1", "gameplay", "resume")
            g.step(seconds=3)
            state = g.state()
            self.assertEqual(state["timeScale"], 1)
            self.assertFalse(g.obj("AdsPanel")["active"])
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_an_open_panel_keeps_the_hud_buttons_from_taps(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=2)
            for panel in ("pr_cmplt_panel", "pr_fail_panel", "pause_panel"):
                with self.subTest(panel=panel):
                    g.ok("set", name=panel, active=True)
                    g.step()
                    for button in ("pause", "controlchange", "reborn", "upbtn"):
                        self.assertEqual(g.ok("click", name=button)["hit"], f"Dialogs/{panel}", button)
                    g.ok("set", name=panel, active=False)
            g.step()
            self.assertFalse(g.obj("pause_panel")["active"])

    def test_camera_buttons(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=3)
            self.assertEqual(g.ok("click", name="cam2btn")["hit"], "HUD/cam2btn")
            self.assertTrue(g.obj("cam1")["active"])
            self.assertFalse(g.obj("maincam")["active"])
            g.ok("click", name="cam1btn")
            self.assertTrue(g.obj("maincam")["active"])


def up_of(euler):
    """The y of a car's roof direction, from its euler angles (x pitch, y yaw, z roll)."""
    return math.cos(math.radians(euler[0])) * math.cos(math.radians(euler[2]))


class Reset(unittest.TestCase):
    def test_reset_puts_a_car_on_its_roof_or_side_back_on_its_wheels_and_the_level_goes_on(self):
        for lying, roll in (("roof", 180), ("side", 90), ("other side", -90), ("nose", None)):
            with self.subTest(lying=lying), Game(BINARY) as g:
                start_level(g, formode=2, c_levelno=3, forcars=2)
                g.ok("step", seconds=1, draw=False)
                road = g.obj("car2")["position"]
                yaw = 40
                pose = [0, yaw, roll] if roll is not None else [90, yaw, 0]
                g.ok("set", name="car2", position=[road[0], road[1] + 1.5, road[2]], rotation=pose,
                     velocity=[0, 0, 0], angularVelocity=[0, 0, 0])
                g.ok("step", seconds=2, draw=False)
                before = g.obj("car2")
                self.assertLess(up_of(before["euler"]), 0.1, "the car does not lie as staged")

                self.assertEqual(g.ok("click", name="reborn")["hit"], "HUD/reborn")
                g.ok("step", seconds=2, draw=False)
                after = g.obj("car2")
                self.assertGreater(up_of(after["euler"]), 0.99, f"not on its wheels: {after['euler']}")
                self.assertAlmostEqual(after["position"][1], road[1], delta=0.3)
                self.assertLess(math.hypot(after["position"][0] - before["position"][0],
                                           after["position"][2] - before["position"][2]), 2.0)
                if roll is not None:
                    self.assertAlmostEqual(after["euler"][1], yaw, delta=3, msg="the heading it had")
                for name in ("wasted_txt", "pr_fail_panel", "c_fail_panel"):
                    self.assertFalse(g.obj(name)["active"], name)
                # And it drives on.
                g.ok("axis", name="Vertical", value=1)
                g.ok("step", seconds=3, draw=False)
                self.assertGreater(g.obj("car2")["speedKmh"], 10)

    def test_reset_moves_the_two_cars_not_chosen_too(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=3, forcars=1)
            for car in ("car2", "car3"):
                g.ok("set", name=car, position=[30, 4, 30], rotation=[0, 0, 180])
            g.ok("click", name="reborn")
            for car in ("car2", "car3"):
                self.assertGreater(up_of(g.obj(car)["euler"]), 0.99, car)


if __name__ == "__main__":
    unittest.main()
