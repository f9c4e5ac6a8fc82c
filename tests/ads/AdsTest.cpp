/*
 * Tests the ads manager, its start-up component and the banner switch against a real engine and ad
 * service. Each test starts a scene, steps whole frames so that loads and full-screen ads can
 * progress, calls the manager and then reads the outcome from the service's JSON state, the log or
 * the stored preferences. The manager keeps static state that outlives an engine, so the fixture
 * resets it before and after each test.
 */
#include "ads/AdOnOff.h"
#include "ads/AdsManager.h"
#include "ads/InitializeAdsManager.h"
#include "common/Names.h"
#include "platform/ads/AdService.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace ic;
using nlohmann::json;

namespace {

// Gives each test an engine, an ad service and an empty preference store, plus two scenes: "menu"
// starts the ads and "empty" does not.
class Ads : public ::testing::Test {
protected:
    Ads() {
        AdsManager::resetForTests();
        // The process id and test name keep tests that run at the same time in separate
        // directories. The directory is cleared before the store opens it, so values from an
        // earlier run cannot leak in.
        dir = std::filesystem::temp_directory_path() /
              ("ic-ads-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        store = std::make_unique<PrefStore>(dir, engine.log());
        engine.setPrefs(store.get());
        // The engine takes ownership of the service; the fixture keeps a plain pointer to it for
        // direct control.
        service = &engine.addService(std::make_unique<ads::AdService>(engine));
        engine.registerScene("menu", 0,
                             [](Engine& e) { e.createObject("start").addComponent<InitializeAdsManager>(); });
        engine.registerScene("empty", 1, [](Engine& e) { e.createObject("nothing"); });
    }
    ~Ads() override {
        AdsManager::resetForTests();
        std::filesystem::remove_all(dir);
    }
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest whole frame, so a product that lands just under a whole
        // number does not lose one: 0.1 s is 6 frames.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60);
    }
    void startMenu() {
        engine.loadSceneNow("menu");
        run(0.1);  // the start-up component runs on the first frame
    }
    // The result is a snapshot. A test that keeps it in a variable has to call this again to see
    // later changes.
    json state() const { return service->stateJson(); }
    // Creates the manager if the engine has none yet, so tests that ask whether one exists use
    // engine.find instead.
    AdsManager& ads() { return AdsManager::Instance(engine); }

    std::filesystem::path dir;
    Engine engine{EngineConfig{"ads", false, 1}};
    std::unique_ptr<PrefStore> store;
    ads::AdService* service = nullptr;
};

// A server and its clients' worlds share one process: each engine gets a manager of its own,
// on an object of its own scene.
TEST_F(Ads, EachEngineHasItsOwnManager) {
    AdsManager& first = ads();
    Engine other{EngineConfig{"other", false, 2}};
    AdsManager& second = AdsManager::Instance(other);
    EXPECT_NE(&first, &second);
    EXPECT_EQ(&second.engine(), &other);
    EXPECT_EQ(&AdsManager::Instance(other), &second);
    // Asked for again after the second manager was made, to show that the newer one did not
    // replace the first.
    EXPECT_EQ(&ads(), &first);
    ASSERT_NE(other.find("AdsManager"), nullptr);
    EXPECT_EQ(other.find("AdsManager")->getComponent<AdsManager>(), &second);
}

TEST_F(Ads, FirstStartStoresTheSwitchInitialisesOnceAndLeavesEveryBannerHidden) {
    startMenu();
    // The fallback of -1 tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(store->getInt(keys::RemoveAds, -1), 0);
    EXPECT_TRUE(AdsManager::isInitialized);
    ASSERT_NE(engine.find("AdsManager"), nullptr);
    EXPECT_TRUE(engine.log().contains("Initializing ads"));
    run(1);  // loads finish
    json s = state();
    EXPECT_TRUE(s["initialized"]);
    for (auto key : {"top_left", "top_right", "bottom_left", "bottom_right"}) {
        EXPECT_TRUE(s["banners"][key]["loaded"]) << key;
        EXPECT_FALSE(s["banners"][key]["visible"]) << key;
    }
    // One request each from start-up is the baseline that the second start below is compared with.
    EXPECT_EQ(s["interstitial"]["requests"], 1);
    EXPECT_EQ(s["rewarded"]["requests"], 1);

    // A second start (the menu again) and a second InitializeAds request nothing new.
    engine.loadSceneNow("empty");
    startMenu();
    ads().InitializeAds();
    run(1);
    EXPECT_EQ(state()["interstitial"]["requests"], 1);
    // The start-up component has run in two menu scenes by now, yet there is still a single
    // manager.
    EXPECT_EQ(engine.findAllWithComponent("AdsManager").size(), 1u);
}

TEST_F(Ads, InstanceIsTheSameObjectAcrossSceneLoads) {
    startMenu();
    AdsManager* first = &ads();
    EXPECT_EQ(&ads(), first);
    // This scene has no start-up component, so the manager found afterwards must have survived the
    // scene change.
    engine.loadSceneNow("empty");
    run(0.1);
    EXPECT_EQ(&ads(), first);
    EXPECT_EQ(engine.find("AdsManager")->getComponent<AdsManager>(), first);
}

// With the value 1 the start-up component makes no manager at all. The first call through Instance
// then creates one, but creating it does not initialise the ads.
TEST_F(Ads, SwitchOneSkipsStartUpAndLeavesTheFirstCallerAnUninitialisedManager) {
    store->setInt(keys::RemoveAds, 1);
    startMenu();
    EXPECT_EQ(engine.find("AdsManager"), nullptr);
    ads().ShowAdmobRewardVideo();  // needs an ad object: does nothing
    ads().HideAdmobBanner_TopLeft();
    ASSERT_NE(engine.find("AdsManager"), nullptr);
    EXPECT_FALSE(AdsManager::isInitialized);
    EXPECT_FALSE(state()["initialized"]);
}

// Unlike 1, the value 2 lets start-up go ahead and load ads; the switch is then applied by the
// separate show calls.
TEST_F(Ads, OtherNonZeroSwitchValuesInitialiseButSilenceBannersAndInterstitials) {
    store->setInt(keys::RemoveAds, 2);
    startMenu();
    EXPECT_TRUE(AdsManager::isInitialized);
    run(1);
    ads().ShowBanner_TopLeft();
    ads().ShowBanner_TopRight();
    ads().ShowAdmobInterstitial();
    ads().ShowDrovikIntertital();
    json s = state();
    EXPECT_FALSE(s["banners"]["top_left"]["visible"]);
    EXPECT_FALSE(s["banners"]["top_right"]["visible"]);
    EXPECT_EQ(s["interstitial"]["shows"], 0);
    EXPECT_EQ(s["interstitial"]["requests"], 1);  // not even a new request
    EXPECT_FALSE(s["second"]["showing"]);
    // The rewarded video has no switch.
    ads().ShowAdmobRewardVideo();
    EXPECT_TRUE(state()["rewarded"]["showing"]);
}

TEST_F(Ads, TwoInterstitialShowsInARowBeforeTheNewOneLoadsShowOnlyOnce) {
    startMenu();
    run(1);
    ads().ShowAdmobInterstitial();
    EXPECT_TRUE(state()["interstitial"]["showing"]);
    // No frame runs between closing the ad and the next show call, so the replacement has no time
    // to load.
    service->closeFullScreen();
    ads().ShowAdmobInterstitial();  // the replacement is still loading
    json s = state();
    EXPECT_EQ(s["interstitial"]["shows"], 1);
    // The request from start-up plus two more, although only one ad was shown.
    EXPECT_EQ(s["interstitial"]["requests"], 3);
    EXPECT_FALSE(s["interstitial"]["loaded"]);
    run(1);
    EXPECT_TRUE(state()["interstitial"]["loaded"]);
}

TEST_F(Ads, AFullScreenAdClosesAfterAFewSecondsOfUnscaledTimeEvenWithTheGameFrozen) {
    startMenu();
    run(1);
    ads().ShowAdmobInterstitial();
    // At this scale 2.6 s of frames is only 0.0026 s of game time, so an ad timed by the game
    // clock would still be open at the checks below.
    engine.time().setTimeScale(0.001f);
    // An interstitial is gone within a level's 3 s loading screen; a rewarded video runs longer.
    run(2.4);
    // Each closing time is bracketed from both sides: the interstitial is open at 2.4 s and gone
    // by 2.6 s, the rewarded video open at 4.9 s and gone by 5.1 s.
    EXPECT_TRUE(service->fullScreenShowing());
    run(0.2);
    EXPECT_FALSE(service->fullScreenShowing());
    ads().ShowAdmobRewardVideo();
    run(4.9);
    EXPECT_TRUE(service->fullScreenShowing());
    run(0.2);
    EXPECT_FALSE(service->fullScreenShowing());
}

TEST_F(Ads, RewardedVideoEventsAreLoggedAndPayNothing) {
    startMenu();
    run(1);
    EXPECT_TRUE(engine.log().contains("HandleRewardBasedVideoLoaded event received"));
    store->setInt(keys::coins, 120);
    ads().ShowAdmobRewardVideo();
    run(6);  // watched to the end
    for (auto line :
         {"HandleRewardBasedVideoOpened event received", "HandleRewardBasedVideoStarted event received",
          "HandleRewardBasedVideoRewarded event received for 10 coins", "HandleRewardBasedVideoClosed event received"})
        EXPECT_TRUE(engine.log().contains(line)) << line;
    // The log reports a reward of 10 coins, but the balance stays at 120 and does not become 130.
    EXPECT_EQ(store->getInt(keys::coins), 120);
    // The start-up request and one more for the next video.
    EXPECT_EQ(state()["rewarded"]["requests"], 2);
}

TEST_F(Ads, FailedLoadsAreLoggedWithTheNetworksMessage) {
    // Has to be set before the menu starts, because start-up sends the first requests.
    service->settings().fillRate = 0;
    startMenu();
    run(1);
    EXPECT_TRUE(engine.log().contains("HandleRewardBasedVideoFailedToLoad event received with message: No fill"));
    ads().ShowAdmobRewardVideo();
    EXPECT_FALSE(service->fullScreenShowing());
}

// Two things are kept apart here: placementId picks what is shown, while the readiness check asks
// about "video" whatever placementId says.
TEST_F(Ads, SecondNetworkReadinessAlwaysAsksForThePlainVideo) {
    startMenu();
    run(1);
    // Use up the plain video, so that only the rewarded placement is ready for a while.
    ads().placementId = "video";
    ads().Show_Drovik_Admob();
    ASSERT_TRUE(state()["second"]["showing"]);
    service->closeFullScreen();
    ASSERT_FALSE(state()["second"]["videoReady"]);
    ASSERT_TRUE(state()["second"]["rewardedVideoReady"]);

    // Content of "rewardedVideo", readiness of "video": not ready, so the main network's
    // interstitial shows instead.
    ads().placementId = "rewardedVideo";
    ads().Show_Drovik_Admob();
    json s = state();
    EXPECT_FALSE(s["second"]["showing"]);
    EXPECT_TRUE(s["interstitial"]["showing"]);
    EXPECT_TRUE(s["second"]["rewardedVideoReady"]);
    service->closeFullScreen();

    // With the plain video back, the rewarded placement's content is what shows.
    for (int i = 0; i < 600 && !state()["second"]["videoReady"]; ++i) run(1.0 / 60);
    // The wait gives up after 600 frames, ten seconds of engine time, so a video that never
    // returns fails the test here and does not hang it.
    ASSERT_TRUE(state()["second"]["videoReady"]);
    ads().Show_Drovik_Admob();
    s = state();
    EXPECT_TRUE(s["second"]["showing"]);
    // Which placement is used up tells which content ran: the rewarded one is spent while the
    // plain video is still ready.
    EXPECT_FALSE(s["second"]["rewardedVideoReady"]);
    EXPECT_TRUE(s["second"]["videoReady"]);
}

// Reaches the three results in different ways: closing at once gives skipped, six seconds of
// frames give completed, and failed is handed straight to the result handler.
TEST_F(Ads, SecondNetworkRewardedVideoReportsEachResult) {
    startMenu();
    run(1);
    ads().ShowRewarVideo_Drovik_Admob();
    EXPECT_TRUE(state()["second"]["showing"]);
    service->closeFullScreen();  // closed at once: skipped
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "Video was skipped - Do NOT reward the player"));
    run(1);
    ads().ShowDrovikRewardedVideo();
    run(6);
    EXPECT_TRUE(engine.log().contains(LogLevel::Info, "Video completed - Offer a reward to the player"));
    ads().HandleShowResult(ads::ShowResult::Failed);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "Video failed to show"));
}

TEST_F(Ads, SecondNetworkProblemsAreLoggedAndFallBackToTheMainNetwork) {
    engine.registerScene("noid", 2,
                         [](Engine& e) { e.createObject("start").addComponent<InitializeAdsManager>().DrovikID = ""; });
    // The scene sets DrovikID while it is being built, before the start-up component runs on the
    // first frame and uses it.
    engine.loadSceneNow("noid");
    run(1);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "game ID is null or empty"));
    ads().Show_Drovik_Admob();  // falls back to the main interstitial
    // The main network has initialised and loaded its interstitial in spite of the error logged
    // for the second one.
    EXPECT_TRUE(state()["interstitial"]["showing"]);
}

TEST_F(Ads, AdOnOffFollowsItsObjectsActivationAndUnfreezesTime) {
    startMenu();
    run(1);
    GameObject& panel = engine.createObject("pause_panel");
    // Switched off before the component is added, so that activating the panel later is the first
    // time AdOnOff is enabled.
    panel.setActive(false);
    panel.addComponent<AdOnOff>();
    engine.time().setTimeScale(0);
    panel.setActive(true);
    // The banners follow the activation itself, without a frame in between; the time scale is
    // restored only once a frame has run.
    EXPECT_TRUE(state()["banners"]["top_left"]["visible"]);
    EXPECT_TRUE(state()["banners"]["top_right"]["visible"]);
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.time().timeScale(), 1);
    panel.setActive(false);
    EXPECT_FALSE(state()["banners"]["top_left"]["visible"]);
    EXPECT_FALSE(state()["banners"]["top_right"]["visible"]);
}

}  // namespace
