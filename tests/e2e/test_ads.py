"""The ad layer seen through the automation interface: the start-up, the ad switch, the
banner toggle panel and the full-screen placeholders."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]
BANNERS = ("top_left", "top_right", "bottom_left", "bottom_right")


def texts(g):
    return [l["text"] for l in g.log_lines()]


class AdStartUp(unittest.TestCase):
    def test_a_fresh_store_gains_the_switch_and_ends_with_every_banner_hidden(self):
        with Game(BINARY, scene="adtest") as g:
            g.step(seconds=1)
            ads = g.ok("ads")
            self.assertTrue(ads["initialized"])
            for key in BANNERS:
                self.assertTrue(ads["banners"][key]["loaded"], key)
                self.assertFalse(ads["banners"][key]["visible"], key)
            self.assertEqual(g.ok("pref", key="RemoveAds"), {"ok": True, "has": True, "type": "int", "value": 0})
            self.assertIn("Initializing ads", texts(g))

    def test_the_menu_scene_carries_the_start_up(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            self.assertTrue(g.ok("ads")["initialized"])
            self.assertTrue(g.obj("AdsManager")["exists"])

    def test_the_toggle_panel_shows_the_top_banners_while_it_is_active(self):
        with Game(BINARY, scene="adtest") as g:
            g.step(seconds=1)
            g.ok("set", name="ad_panel", active=True)
            banners = g.ok("ads")["banners"]
            self.assertTrue(banners["top_left"]["visible"] and banners["top_right"]["visible"])
            self.assertFalse(banners["bottom_left"]["visible"])
            g.ok("set", name="ad_panel", active=False)
            banners = g.ok("ads")["banners"]
            self.assertFalse(banners["top_left"]["visible"] or banners["top_right"]["visible"])


class AdSwitch(unittest.TestCase):
    def game_with_switch(self, d, value):
        with Game(BINARY, scene="testbed", data_dir=d) as g:
            g.ok("pref_set", key="RemoveAds", int=value)
        return Game(BINARY, scene="adtest", data_dir=d)

    def test_one_creates_no_manager_and_the_first_later_call_an_uninitialised_one(self):
        with tempfile.TemporaryDirectory() as d, self.game_with_switch(d, 1) as g:
            g.step(seconds=1)
            self.assertFalse(g.obj("AdsManager")["exists"])
            g.ok("set", name="ad_panel", active=True)  # the panel's show call is the first ad call
            self.assertTrue(g.obj("AdsManager")["exists"])
            self.assertFalse(g.obj("AdsManager")["adsManager"]["isInitialized"])
            self.assertFalse(g.ok("ads")["initialized"])

    def test_two_initialises_but_never_shows_a_banner_or_an_interstitial(self):
        with tempfile.TemporaryDirectory() as d, self.game_with_switch(d, 2) as g:
            g.step(seconds=1)
            self.assertTrue(g.ok("ads")["initialized"])
            g.ok("set", name="ad_panel", active=True)
            for op in ("ShowBanner_TopLeft", "ShowBanner_BottomRight", "ShowAdmobInterstitial"):
                g.call("AdsManager", "AdsManager", op)
            g.step()
            ads = g.ok("ads")
            self.assertFalse(any(ads["banners"][k]["visible"] for k in BANNERS))
            self.assertEqual(ads["interstitial"]["shows"], 0)
            self.assertFalse(g.obj("AdOverlay/banner_top_left")["active"])


class FullScreenAds(unittest.TestCase):
    def test_two_interstitial_calls_in_a_row_show_once_and_request_again(self):
        with Game(BINARY, scene="adtest") as g:
            g.step(seconds=1)
            g.call("AdsManager", "AdsManager", "ShowAdmobInterstitial")
            g.ok("ads", close=True)
            g.call("AdsManager", "AdsManager", "ShowAdmobInterstitial")  # the new one is still loading
            inter = g.ok("ads")["interstitial"]
            self.assertEqual((inter["shows"], inter["requests"], inter["showing"]), (1, 3, False))

    def test_the_placeholder_catches_every_tap_until_its_close_button(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            g.call("AdsManager", "AdsManager", "ShowAdmobInterstitial")
            g.step()
            self.assertEqual(g.ok("click", name="maintocar")["hit"], "AdOverlay/fullscreen_ad")
            self.assertEqual(g.ok("click", name="AdOverlay/fullscreen_ad/close")["hit"], "AdOverlay/fullscreen_ad/close")
            self.assertFalse(g.ok("ads")["interstitial"]["showing"])

    def test_it_closes_itself_after_a_few_seconds_even_with_the_game_frozen(self):
        with Game(BINARY, scene="adtest") as g:
            g.step(seconds=1)
            g.call("AdsManager", "AdsManager", "ShowAdmobInterstitial")
            g.call("probe", "TestProbe", "freeze")
            # Within the 3 s of a level's loading screen, so it never covers the game behind it.
            g.step(seconds=2.3)
            self.assertTrue(g.ok("ads")["interstitial"]["showing"])
            g.step(seconds=0.5)
            self.assertFalse(g.ok("ads")["interstitial"]["showing"])
            self.assertAlmostEqual(g.state()["timeScale"], 0.001)

    def test_a_rewarded_video_watched_to_the_end_pays_nothing(self):
        with Game(BINARY, scene="adtest") as g:
            g.ok("pref_set", key="coins", int=250)
            g.step(seconds=1)
            g.call("AdsManager", "AdsManager", "ShowAdmobRewardVideo")
            self.assertTrue(g.ok("ads")["rewarded"]["showing"])
            g.step(seconds=6)
            lines = texts(g)
            for line in ("HandleRewardBasedVideoLoaded event received", "HandleRewardBasedVideoOpened event received",
                         "HandleRewardBasedVideoStarted event received",
                         "HandleRewardBasedVideoRewarded event received for 10 coins",
                         "HandleRewardBasedVideoClosed event received"):
                self.assertIn(line, lines)
            self.assertEqual(g.ok("pref", key="coins")["value"], 250)
            self.assertEqual(g.ok("ads")["rewarded"]["requests"], 2)


if __name__ == "__main__":
    unittest.main()
