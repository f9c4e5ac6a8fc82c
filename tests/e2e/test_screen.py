"""What the player reads on the screen: the HUD's read-outs, the crash display, the rewards on
the complete panels, locks that say why, and banners that never lie over a control."""

import math
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, tap  # noqa: E402

BINARY = os.environ["IC_BINARY"]
INTRO_SECONDS = 6.2
# Every kind of widget a player can press.
CONTROLS = ("Button", "TouchButton", "Pedal", "SteeringWheel")
# A desktop window, a full-HD screen (the same shape, a different scale) and a phone's wide one.
SIZES = ("1280x720", "1920x1080", "2400x1080")


def text(g, name):
    return g.obj(name)["text"]


def start_level(g, **session):
    g.step()  # the menu's first frame resets the session; choose after it
    full = dict(forcars=1, formode=0, p_levelno=0, c_levelno=0, pr_levelno=0)
    full.update(session)
    g.ok("session", **full)
    g.ok("load", scene="gameplay")
    g.step()


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def controls_under_banners(g):
    """Every shown banner against every shown control of the game's own canvases: the pairs that
    overlap."""
    banners = []
    for name in ("banner_top_left", "banner_top_right", "banner_bottom_left", "banner_bottom_right"):
        b = g.obj(name)
        if b["exists"] and b["active"]:
            banners.append((name, b["screenRect"]))
    hits = []
    for kind in CONTROLS:
        for path in g.ok("find", component=kind)["objects"]:
            if path.startswith("AdOverlay/"):
                continue
            o = g.obj(path)
            if not o["active"] or "screenRect" not in o:
                continue
            hits += [(name, path) for name, rect in banners if overlap(rect, o["screenRect"])]
    return banners, hits


class BannerSlots(unittest.TestCase):
    def check(self, g, state, expect_banners=True):
        g.step()
        banners, hits = controls_under_banners(g)
        if expect_banners:
            self.assertEqual(len(banners), 2, f"{state}: the two top banners should show")
        self.assertEqual(hits, [], state)

    def test_menu_panels(self):
        for size in ("1280x720", "2400x1080"):
            with Game(BINARY, extra_args=["--size", size]) as g:
                g.step(seconds=1.5)  # the menu shows its banners after a second
                self.check(g, f"{size} main panel")
                tap(g, "maintocar")
                self.check(g, f"{size} showroom, car 1")
                tap(g, "right1")
                self.check(g, f"{size} showroom, car 2 locked")
                tap(g, "left1")
                tap(g, "cartomode")
                self.check(g, f"{size} mode panel")
                for mode, back in (("modetopursuit", "pursuittomode"), ("modetocheckpoint", "checkpointotmode"),
                                   ("modetoparking", "parkingtomode")):
                    tap(g, mode)
                    self.check(g, f"{size} {mode} level panel")
                    tap(g, back)

    def test_game_screens_and_panels(self):
        table = [
            (dict(formode=1, p_levelno=1), "p_cmplt_panel"),
            (dict(formode=2, c_levelno=1), "cmpltpanal"),
            (dict(formode=3, pr_levelno=1), "pr_cmplt_panel"),
        ]
        for size in SIZES:
            for session, complete in table:
                with self.subTest(size=size, complete=complete), Game(BINARY, extra_args=["--size", size]) as g:
                    start_level(g, **session)
                    g.ok("step", seconds=INTRO_SECONDS if session["formode"] == 1 else 0.5, draw=False)
                    self.check(g, f"{size} {complete}: playing", expect_banners=False)
                    tap(g, "pause")
                    g.ok("step", seconds=2, draw=False)  # the ad pause routine shows the banners
                    g.ok("ads", close=True)
                    self.check(g, f"{size} {complete}: paused")
                    for panel in (complete, "pr_fail_panel"):
                        g.ok("set", name="pause_panel", active=False)
                        g.ok("set", name=panel, active=True)
                        # As the win routines do once the panel is up (closing the pause panel hid them).
                        for op in ("ShowBanner_TopLeft", "ShowBanner_TopRight"):
                            g.call("AdsManager", "AdsManager", op)
                        self.check(g, f"{size} {panel}")
                        g.ok("set", name=panel, active=False)


class Briefing(unittest.TestCase):
    def test_the_level_choices_interstitial_is_gone_before_the_briefing(self):
        with Game(BINARY) as g:
            g.step(seconds=1)  # the first interstitial has loaded
            for name in ("maintocar", "cartomode", "modetopursuit", "p_level1"):
                tap(g, name)
            self.assertTrue(g.ok("ads")["interstitial"]["showing"], "the loading screen is the break for it")
            for _ in range(400):
                g.ok("step", frames=1, draw=False)
                if g.state()["scene"] == "gameplay":
                    break
            self.assertEqual(g.state()["scene"], "gameplay")
            g.ok("step", frames=1, draw=False)  # the scene's start-up
            # Every frame of the briefing is the player's.
            for _ in range(20):
                self.assertTrue(g.obj("p_level1_start")["active"])
                self.assertFalse(g.ok("ads")["interstitial"]["showing"])
                g.ok("step", seconds=0.25, draw=False)
            self.assertEqual(g.ok("ads")["interstitial"]["shows"], 1)


# The HUD's read-outs: nothing of them may lie on another or on a control, at any screen size.
READOUTS = ("level_badge", "slider1", "time_txt", "suspects", "checkpoints", "speedometer", "dtext", "dtext/caption",
            "parking_brief", "Minimap")


def shown_rects(g, names):
    out = []
    for name in names:
        o = g.obj(name)
        if o["exists"] and o["active"] and "screenRect" in o:
            out.append((o["path"], o["screenRect"]))
    return out


class HudLayout(unittest.TestCase):
    def test_read_outs_and_controls_never_overlap(self):
        levels = (dict(formode=1, p_levelno=4), dict(formode=2, c_levelno=4), dict(formode=3, pr_levelno=15))
        for size in SIZES:
            for session in levels:
                with self.subTest(size=size, **session), Game(BINARY, extra_args=["--size", size]) as g:
                    start_level(g, **session)
                    g.ok("step", seconds=INTRO_SECONDS, draw=False)
                    for scheme in ("buttons", "wheel"):
                        g.step()
                        readouts = shown_rects(g, READOUTS)
                        self.assertGreaterEqual(len(readouts), 3)
                        controls = []
                        for kind in CONTROLS:
                            paths = [p for p in g.ok("find", component=kind)["objects"] if p.startswith("HUD/")]
                            controls += shown_rects(g, paths)
                        for i, (a, ra) in enumerate(readouts):
                            for b, rb in readouts[i + 1:] + controls:
                                if b.startswith(a + "/") or a.startswith(b + "/"):
                                    continue  # a caption on its own read-out
                                self.assertFalse(overlap(ra, rb), f"{scheme}: {a} {ra} lies on {b} {rb}")
                        tap(g, "controlchange")


class Hud(unittest.TestCase):
    def test_pursuit_reads_mode_level_suspects_clock_and_speed(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=2)
            g.step()
            self.assertEqual((text(g, "level_mode"), text(g, "level_txt")), ("PURSUIT", "2"))
            self.assertEqual(text(g, "suspects_txt"), "2 / 2")
            self.assertEqual(text(g, "time_txt"), "4:40")  # 280 s
            self.assertFalse(g.obj("checkpoints")["active"])
            g.ok("step", seconds=10.5, draw=False)
            self.assertEqual(text(g, "time_txt"), "4:30")
            g.ok("axis", name="Vertical", value=1)
            g.ok("step", seconds=2, draw=False)
            g.step()
            car = g.obj("car1")
            self.assertGreater(car["speedKmh"], 10)
            self.assertLessEqual(abs(int(text(g, "speedo")) - car["speedKmh"]), 1.5)

    def test_a_bust_takes_a_suspect_off_the_count(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=2)
            g.ok("step", seconds=INTRO_SECONDS, draw=False)
            crook = g.obj("speed2")
            # Rams 1..7 on a fast car: the seventh busts it whatever its speed.
            p = crook["position"]
            for hit in range(7):
                g.ok("set", name="speed2", position=[p[0], p[1] + 0.5, p[2]], velocity=[0, 0, 0])
                g.ok("set", name="car1", position=[p[0], p[1] + 0.5, p[2] - 7], rotation=[0, 0, 0], velocity=[0, 0, 12],
                     angularVelocity=[0, 0, 0])
                before = g.obj("car1")["count_car"][1]
                for _ in range(90):
                    g.ok("step", frames=1, draw=False)
                    if g.obj("car1")["count_car"][1] != before:
                        break
                if g.obj("speed2")["topSpeed"] == 0:
                    break
            self.assertEqual(g.obj("speed2")["topSpeed"], 0, "the getaway was not busted")
            g.step()
            self.assertEqual(text(g, "suspects_txt"), "1 / 2")

    def test_checkpoint_counts_its_checkpoints_and_labels_its_cash(self):
        with Game(BINARY) as g:
            start_level(g, formode=2, c_levelno=3)
            g.step()
            self.assertEqual(text(g, "checkpoints_txt"), f"0 / {g.obj('car1')['check_point']['checkPoints']}")
            # Through the first checkpoint: the count follows.
            gate = g.obj(g.obj("car1")["check_point"]["current"])
            g.ok("set", name="car1", position=gate["position"], velocity=[0, 0, 0])
            g.ok("step", frames=6, draw=False)
            self.assertTrue(text(g, "checkpoints_txt").startswith("1 / "))
            self.assertEqual(text(g, "level_mode"), "CHECKPOINT")
            self.assertEqual(text(g, "time_txt"), "1:40")
            self.assertIn("80", text(g, "dtext/caption"))
            self.assertFalse(g.obj("suspects")["active"])

    def test_parking_has_no_clock_and_no_counters(self):
        with Game(BINARY) as g:
            start_level(g, formode=3, pr_levelno=7)
            g.step()
            self.assertEqual((text(g, "level_mode"), text(g, "level_txt")), ("PARKING", "7"))
            for name in ("slider1", "time_txt", "suspects", "checkpoints"):
                self.assertFalse(g.obj(name)["active"], name)
            self.assertTrue(g.obj("speedo")["active"])

    def test_complete_panels_say_what_the_win_earned(self):
        table = [
            (dict(formode=1, p_levelno=2), "p_cmplt_panel", "LEVEL 3 OPEN"),
            (dict(formode=2, c_levelno=10), "cmpltpanal", "EVERY LEVEL OF THE MODE WON"),
            (dict(formode=3, pr_levelno=14), "pr_cmplt_panel", "LEVEL 15 OPEN"),
        ]
        for session, panel, opened in table:
            with self.subTest(panel=panel), Game(BINARY) as g:
                start_level(g, **session)
                self.assertEqual(text(g, f"{panel}/reward_coins"), "+500 COINS")
                self.assertEqual(text(g, f"{panel}/reward_level"), opened)


class Crash(unittest.TestCase):
    def test_a_crash_shows_crashed_at_once_with_a_flash(self):
        with Game(BINARY) as g:
            start_level(g, formode=1, p_levelno=1)
            g.ok("step", seconds=INTRO_SECONDS, draw=False)
            self.assertFalse(g.obj("crashed_txt")["active"])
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
            self.assertTrue(g.obj("light1")["active"], "no crash")
            g.ok("step", frames=1, draw=False)
            self.assertTrue(g.obj("crashed_txt")["active"])
            self.assertTrue(g.obj("crash_flash")["active"])
            self.assertTrue(g.obj("HUD")["fields"]["crashed"])
            self.assertFalse(g.obj("wasted_txt")["active"])
            g.ok("step", seconds=1, draw=False)
            self.assertFalse(g.obj("crash_flash")["active"], "the flash fades")
            self.assertTrue(g.obj("crashed_txt")["active"], "the word stays until the fail panel")


class Locks(unittest.TestCase):
    def test_a_locked_level_says_which_win_opens_it(self):
        table = [("modetopursuit", "levels3", "Win level 2 to open"),
                 ("modetocheckpoint", "levelimglockc.levels2", "Win level 1 to open"),
                 ("modetoparking", "levelimglockpr.levels15", "Win level 14 to open")]
        for mode, lock, words in table:
            with self.subTest(lock=lock), Game(BINARY) as g:
                g.step()
                tap(g, "maintocar")
                tap(g, "cartomode")
                tap(g, mode)
                self.assertFalse(g.obj("lock_txt")["active"])
                self.assertTrue(tap(g, lock).endswith(lock))
                g.step()
                self.assertTrue(g.obj("lock_txt")["active"])
                self.assertEqual(text(g, "lock_txt/Label"), words)
                self.assertIn("error", [p["clip"] for p in g.ok("audio")["playing"]])
                self.assertEqual(g.state()["scene"], "mainmanu")
                g.ok("step", seconds=1.6, draw=False)
                self.assertFalse(g.obj("lock_txt")["active"])

    def test_a_locked_car_says_why_and_shows_its_price_once(self):
        with Game(BINARY) as g:
            g.step()
            tap(g, "maintocar")
            tap(g, "right1")
            self.assertEqual(tap(g, "cartomode"), "menu_canvas/car_selection_panel/lockimg1")
            g.step()
            self.assertEqual(text(g, "lock_txt/Label"), "Locked: buy this car to drive it")
            self.assertIn("error", [p["clip"] for p in g.ok("audio")["playing"]])
            self.assertFalse(any(ch.isdigit() for ch in text(g, "buy1/Label")), "one price: on the tag")
            self.assertIn("3,000", text(g, "ptxt2/Label"))


if __name__ == "__main__":
    unittest.main()
