// The menu's other panels on the real menu scene: sound switch, links, video, exit, modes,
// levels with their locks, and the way into the game.

#include "MenuFixture.h"

#include "menu/levelimglock.h"
#include "platform/vehicle/VehicleSettings.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace ic;
using ic::test::MenuTest;

namespace {

// Drives the real menu scene by tapping its buttons, then checks what each tap left behind: the
// shared Session numbers, the panels on screen, the engine's volume, the ad counters and the
// stored values. Whatever the menu must find at its start, such as the highest open levels, the ad
// setting or a missing store, is set before openMenu. Two tables feed the level tests:
// allLevelButtons lists the buttons, and kDisplays pairs each mode's stored key with its lock
// images. Many expectations depend on how much time run lets pass, so waits and taps must keep
// their order.
TEST_F(MenuTest, TheSoundSwitchMutesAndTheExitPanelRestoresFromTheChoice) {
    openMenu();
    tap("offbtn");
    EXPECT_TRUE(Session::forsound);
    EXPECT_EQ(engine.globalVolume(), 0);
    EXPECT_TRUE(on("onbtn"));
    EXPECT_FALSE(on("offbtn"));
    EXPECT_FALSE(playing(menu().btnclickl));

    // Muted: the exit panel and its way back keep the silence.
    tap("maintoexit");
    EXPECT_TRUE(shown("exit_panel"));
    EXPECT_FALSE(shown("mainmnau_panel"));
    tap("exittomain");
    // Going back follows Session::forsound, which is still true here, so the volume stays 0
    // instead of jumping to 1.
    EXPECT_EQ(engine.globalVolume(), 0);
    EXPECT_TRUE(shown("mainmnau_panel"));

    tap("onbtn");
    EXPECT_FALSE(Session::forsound);
    EXPECT_EQ(engine.globalVolume(), 1);
    EXPECT_TRUE(on("offbtn"));

    // With the sound on, the exit panel silences the game and going back brings it back.
    run(1);  // the interstitial has loaded
    tap("maintoexit");
    EXPECT_EQ(engine.globalVolume(), 0);
    EXPECT_TRUE(playing(menu().btnclickl));  // started just before the silence
    // The total is 1 after two visits to the exit panel: the muted visit came before an
    // interstitial had loaded and showed none.
    EXPECT_EQ(adState()["interstitial"]["shows"], 1);
    tap("exittomain");
    EXPECT_EQ(engine.globalVolume(), 1);
    EXPECT_FALSE(shown("exit_panel"));
}

TEST_F(MenuTest, QuitEndsTheGameAtOnce) {
    openMenu();
    tap("maintoexit");
    // Opening the exit panel alone must not quit, so the request checked below can only come from
    // the quitgame button.
    EXPECT_FALSE(engine.quitRequested());
    tap("quitgame");
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(MenuTest, TheLinksOpenTheirSettingsAndTheShippedPagesExist) {
    openMenu();
    // Each button is paired with a pointer to the menu's own setting, so the expected address is
    // read from the live menu and not repeated here.
    const std::pair<const char*, std::string mainmanu::*> links[] = {
        {"RateUs", &mainmanu::rateus_url},
        {"PrivecyPolicy", &mainmanu::privacy_url},
        {"MoreGames", &mainmanu::moregames_url},
    };
    for (auto& [button, field] : links) {
        const std::string& url = menu().*field;
        // rfind from position 0 can match only at the very start, which makes this a prefix test.
        // It has to be an ASSERT, because the substr below relies on those 7 characters being
        // there.
        ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
        std::string file = url.substr(7, url.find('#') - 7);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        tap(button);
        EXPECT_EQ(input->lastOpenedUrl(), url) << button;
        EXPECT_FALSE(playing(menu().btnclickl)) << button;
    }
    // A setting the browser must not open is refused with a clear line, and nothing else changes.
    menu().rateus_url = "javascript:alert(1)";
    // Emptied first, so the error found below must come from this tap.
    engine.log().clear();
    tap("RateUs");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "javascript:alert(1)"));
    EXPECT_TRUE(shown("mainmnau_panel"));
}

TEST_F(MenuTest, TheVideoButtonAsksForAVideoOnlyWithANetwork) {
    openMenu();
    run(1);
    // The override is what changes between the two taps, so the missing first video is down to the
    // network.
    input->setInternetReachableOverride(false);
    tap("addd");
    EXPECT_EQ(adState()["rewarded"]["shows"], 0);
    input->setInternetReachableOverride(true);
    int32_t coins = store->getInt(keys::coins);
    tap("addd");
    EXPECT_EQ(adState()["rewarded"]["shows"], 1);
    EXPECT_EQ(store->getInt(keys::coins), coins);  // it pays nothing
}

TEST_F(MenuTest, ModesSetTheSharedAngularCapAndTheBackButtonsChangeNothing) {
    struct Mode {
        const char* operation;
        const char* levelPanel;
        const char* back;
        int32_t formode;
        float cap;
    };
    // Parking comes again after pursuit, so the cap has to go 0.6, 2, 0.6, 2: it must be lowered
    // again as well as raised. Checkpoint stays last because the check after the scene change
    // expects its cap of 2.
    const Mode modes[] = {
        {"modetoparking", "parking_level", "parkingtomode", 3, 0.6f},
        {"modetopursuit", "pursuit_level", "pursuittomode", 1, 2},
        {"modetoparking", "parking_level", "parkingtomode", 3, 0.6f},
        {"modetocheckpoint", "checkpoint_level", "checkpointotmode", 2, 2},
    };
    openMenu();
    VehicleSettings& shared = VehicleSettings::shared(engine, "au1");
    tap("maintocar");
    tap("cartomode");
    for (const Mode& md : modes) {
        SCOPED_TRACE(md.operation);
        // Lets the previous click run out; otherwise playing() could be true because of the last
        // tap and not this one.
        run(0.2);
        tap(md.operation);
        EXPECT_TRUE(playing(menu().btnclickl));
        EXPECT_EQ(Session::formode, md.formode);
        EXPECT_FLOAT_EQ(shared.maxAngularVelocity, md.cap);
        EXPECT_FALSE(shown("mode_panel"));
        EXPECT_TRUE(shown(md.levelPanel));
        run(0.2);
        tap(md.back);
        EXPECT_TRUE(playing(menu().btnclickl));
        EXPECT_EQ(Session::formode, md.formode);
        EXPECT_FLOAT_EQ(shared.maxAngularVelocity, md.cap);
        EXPECT_TRUE(shown("mode_panel"));
        EXPECT_FALSE(shown(md.levelPanel));
    }
    // The cap outlives the menu: the next scene's cars are made with it.
    engine.loadSceneNow(kGameplayScene);
    EXPECT_FLOAT_EQ(VehicleSettings::shared(engine, "au1").maxAngularVelocity, 2);
}

struct LevelButton {
    std::string operation;
    std::string panel;
    // Points at the Session number this button must set, so one loop can check all three modes.
    int32_t* field;
    int32_t level;
    bool click;
};

// Builds one row per level for the three modes. The click flag is false for just two buttons,
// p_level4 and checkpoint_level2, which are expected to stay silent.
std::vector<LevelButton> allLevelButtons() {
    std::vector<LevelButton> out;
    for (int k = 1; k <= kPursuitLevels; ++k)
        out.push_back({"p_level" + std::to_string(k), "pursuit_level", &Session::p_levelno, k, k != 4});
    for (int k = 1; k <= kCheckpointLevels; ++k)
        out.push_back({"checkpoint_level" + std::to_string(k), "checkpoint_level", &Session::c_levelno, k, k != 2});
    for (int k = 1; k <= kParkingLevels; ++k)
        out.push_back({"parking_level" + std::to_string(k), "parking_level", &Session::pr_levelno, k, true});
    return out;
}

// Each pass reopens the menu, which clears the three level numbers, so one button's choice cannot
// leak into the next check.
TEST_F(MenuTest, EveryLevelButtonRecordsItsLevelShowsTheLoadingPanelAndStartsTheGameThreeSecondsLater) {
    for (const LevelButton& b : allLevelButtons()) {
        SCOPED_TRACE(b.operation);
        adService->closeFullScreen();  // the last level's ad, as the player would
        openMenu();
        run(1);  // an interstitial has loaded
        // The ad counter runs on across the passes, so each one compares with its own starting
        // count.
        int shows = adState()["interstitial"]["shows"];
        object(b.panel).setActive(true);  // the level panel, open
        // press goes to the operation directly. With nothing unlocked in the store, a tap on level
        // 2 or higher would land on its lock image instead.
        press(b.operation.c_str());
        EXPECT_EQ(*b.field, b.level);
        // The field already equals the level, so the sum matches only if the other two add
        // nothing: pursuit level 3 gives 3 + 0 + 0.
        EXPECT_EQ(Session::p_levelno + Session::c_levelno + Session::pr_levelno,
                  b.level);  // only its own mode's number
        EXPECT_EQ(playing(menu().btnclickl), b.click);
        EXPECT_FALSE(shown(b.panel));
        EXPECT_TRUE(shown("loading_panel"));
        EXPECT_EQ(adState()["interstitial"]["shows"], shows + 1);
        // Brackets the three seconds: still in the menu at 2.95, in the game at 3.05.
        run(2.95);
        EXPECT_EQ(scene(), kMenuScene);
        EXPECT_TRUE(shown("loading_panel"));
        run(0.1);
        EXPECT_EQ(scene(), kGameplayScene);
        EXPECT_EQ(*b.field, b.level);
    }
}

TEST_F(MenuTest, WithAdsSwitchedOffALevelStillStartsOnTime) {
    store->setInt(keys::RemoveAds, 2);
    openMenu();
    run(1);
    object("pursuit_level").setActive(true);
    tap("p_level1");
    // The same 3.05 seconds as with ads, so the start does not wait for an ad that never shows.
    run(3.05);
    EXPECT_EQ(adState()["interstitial"]["shows"], 0);
    EXPECT_EQ(scene(), kGameplayScene);
}

// Names are put together from these parts: panel, "/", lockPrefix and the number give a lock image
// such as "pursuit_level/levels2", while levelOp and the number give the button, "p_level2".
struct LockDisplay {
    const char* key;
    const char* panel;
    const char* lockPrefix;
    const char* levelOp;
    int levels;
};

constexpr LockDisplay kDisplays[] = {
    {keys::levels, "pursuit_level", "levels", "p_level", kPursuitLevels},
    {keys::levelss, "checkpoint_level", "levelimglockc.levels", "checkpoint_level", kCheckpointLevels},
    {keys::levelsss, "parking_level", "levelimglockpr.levels", "parking_level", kParkingLevels},
};

TEST_F(MenuTest, LockImagesHideForTheOpenLevelsOnly) {
    // Highest open level → the highest level whose lock is gone (level 1 never has one).
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {6, 6}, {11, 11}, {16, 16}, {99, 99}};
    // A stored 0 still leaves level 1 open, and 99 checks that a number beyond a display's last
    // level hides all its locks without running past the end. With 6 stored, locks 1 to 6 are
    // hidden and 7 onwards show, where the display has that many.
    for (auto [stored, open] : cases) {
        for (const LockDisplay& d : kDisplays) store->setInt(d.key, stored);
        engine.log().clear();
        openMenu();
        EXPECT_TRUE(engine.log().contains("No: " + std::to_string(stored)));
        for (const LockDisplay& d : kDisplays)
            for (int k = 1; k <= d.levels; ++k)
                EXPECT_EQ(on(std::string(d.panel) + "/" + d.lockPrefix + std::to_string(k)), k > open)
                    << d.panel << " level " << k << " with " << stored;
    }
}

TEST_F(MenuTest, AFreshStoreLogsEachDisplayAndALockedLevelsButtonCannotBeTapped) {
    openMenu();
    int lines = 0;
    // The comparison adds 1 for each matching line, so the total must be 3, one for each row of
    // kDisplays.
    for (const LogLine& l : engine.log().lines()) lines += l.text == "No: 0";
    EXPECT_EQ(lines, 3);
    for (const LockDisplay& d : kDisplays) {
        SCOPED_TRACE(d.panel);
        object(d.panel).setActive(true);
        std::string two = std::string(d.levelOp) + "2";
        // tap returns the path of the object that took it: the lock image lies over the button and
        // swallows the tap.
        EXPECT_EQ(tap(two), std::string("menu_canvas/") + d.panel + "/" + d.lockPrefix + "2");
        EXPECT_TRUE(shown(d.panel));
        EXPECT_FALSE(shown("loading_panel"));
        EXPECT_EQ(Session::p_levelno + Session::c_levelno + Session::pr_levelno, 0);
        // Closed again so that this panel cannot take the taps meant for the next one.
        object(d.panel).setActive(false);
    }
    object("parking_level").setActive(true);
    EXPECT_EQ(tap("parking_level1"), "menu_canvas/parking_level/parking_level1");
    EXPECT_EQ(Session::pr_levelno, 1);
}

TEST_F(MenuTest, AnOpenedLevelsButtonTakesTheTap) {
    store->setInt(keys::levelss, 4);
    openMenu();
    object("checkpoint_level").setActive(true);
    // The locked neighbour goes first, since a tap that gets through closes the level panel. With
    // 4 stored, 5 is the first level still locked.
    EXPECT_EQ(tap("checkpoint_level5"), "menu_canvas/checkpoint_level/levelimglockc.levels5");
    EXPECT_EQ(tap("checkpoint_level4"), "menu_canvas/checkpoint_level/checkpoint_level4");
    EXPECT_EQ(Session::c_levelno, 4);
}

TEST_F(MenuTest, UnlockStopsAtTheEndOfAShortArray) {
    openMenu();
    auto& display = *object("mainmanu").getComponent<levelimglock>();
    std::vector<GameObject*> two = {&engine.createObject("lock_a"), &engine.createObject("lock_b")};
    // Index 0 stands for level 1 and index 1 for level 2. unlock(40) asks for far more than these
    // two elements and must stop at the array's end.
    display.levels = two;
    display.unlock(40);
    EXPECT_TRUE(two[0]->activeSelf());  // level 1's element is never touched
    EXPECT_FALSE(two[1]->activeSelf());
}

TEST_F(MenuTest, WithoutAStoreTheMenuSaysSoAndBuysNothing) {
    // Must come before openMenu, so that the menu starts up without a store.
    engine.setPrefs(nullptr);
    openMenu();
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no store"));
    tap("maintocar");
    tap("right1");
    tap("buy1");
    EXPECT_FALSE(on("puchased_txt"));
    EXPECT_EQ(menu().txt->text, "0");
}

}  // namespace
