"""The ad layer seen through the automation interface, from the first scene on."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402

BINARY = os.environ["IC_BINARY"]


class AdStartUp(unittest.TestCase):
    def test_the_first_scene_initialises_the_ads_and_hides_every_banner(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            ads = g.ok("ads")
            self.assertTrue(ads["initialized"])
            for key, banner in ads["banners"].items():
                self.assertTrue(banner["loaded"], key)
                self.assertFalse(banner["visible"], key)
            self.assertEqual(g.ok("pref", key="RemoveAds")["value"], 0)
            self.assertTrue(g.obj("AdsManager")["exists"])
            self.assertIn("Initializing ads", [l["text"] for l in g.log_lines()])

    def test_an_interstitial_takes_the_screen_until_closed(self):
        with Game(BINARY) as g:
            g.step(seconds=1)
            g.call("AdsManager", "AdsManager", "ShowAdmobInterstitial")
            self.assertTrue(g.ok("ads")["interstitial"]["showing"])
            g.step()
            # The placeholder lies over everything and catches taps meant for the game.
            self.assertEqual(g.ok("click", name="menu_button")["hit"], "AdOverlay/fullscreen_ad")
            self.assertEqual(g.ok("click", name="AdOverlay/fullscreen_ad/close")["hit"], "AdOverlay/fullscreen_ad/close")
            self.assertFalse(g.ok("ads")["interstitial"]["showing"])
            g.call("AdsManager", "AdsManager", "ShowAdmobRewardVideo")
            closed = g.ok("ads", close=True)
            self.assertFalse(closed["rewarded"]["showing"])
            self.assertEqual(closed["interstitial"]["shows"], 1)
            self.assertEqual(closed["rewarded"]["shows"], 1)

    def test_remove_ads_one_skips_the_start_up(self):
        with tempfile.TemporaryDirectory() as d:
            with Game(BINARY, scene="testbed", data_dir=d) as g:
                g.ok("pref_set", key="RemoveAds", int=1)
            with Game(BINARY, data_dir=d) as g:
                g.step(seconds=1)
                self.assertFalse(g.ok("ads")["initialized"])
                self.assertFalse(g.obj("AdsManager")["exists"])


if __name__ == "__main__":
    unittest.main()
