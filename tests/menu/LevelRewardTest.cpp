// The level-complete reward on a panel of its own, with the real store, and the showroom's
// camera rail and turntable on plain objects.

#include "game/Session.h"
#include "menu/cammove.h"
#include "menu/levellock.h"
#include "menu/rotate.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"
#include "tests/support/ScratchStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace ic;

namespace {

class LevelReward : public ::testing::Test {
protected:
    LevelReward() {
        Session::reset();
        // As the gameplay scene carries it: on a complete panel that starts hidden.
        engine.beginBuild();
        panel = &engine.createObject("p_cmplt_panel");
        panel->setActive(false);
        panel->addComponent<levellock>();
        engine.endBuild();
        engine.frame(1.0 / 60, false);
    }
    ~LevelReward() override { Session::reset(); }
    void showPanel() {
        panel->setActive(true);
        engine.frame(1.0 / 60, false);
    }
    void hidePanel() {
        panel->setActive(false);
        engine.frame(1.0 / 60, false);
    }

    Engine engine{EngineConfig{"reward", false, 1}};
    test::ScratchStore prefs{engine, "reward"};
    PrefStore* store = prefs.store.get();
    GameObject* panel = nullptr;
};

TEST_F(LevelReward, NothingIsPaidUntilThePanelIsShown) {
    engine.frame(1.0 / 60, false);
    EXPECT_FALSE(store->hasKey(keys::coins));
}

struct Win {
    const char* name;
    int32_t formode, p, c, pr;  // session
    const char* key;            // the key that may change
    int32_t before, after;
};

TEST_F(LevelReward, EachWinPaysAndOpensTheNextLevelOfTheChosenMode) {
    const Win wins[] = {
        {"pursuit 2 from 2", 1, 2, 0, 0, keys::levels, 2, 3},
        {"pursuit 1 replayed after 3 is open", 1, 1, 0, 0, keys::levels, 3, 3},
        {"pursuit 5, the last", 1, 5, 0, 0, keys::levels, 5, 6},
        {"checkpoint 10, the last", 2, 0, 10, 0, keys::levelss, 10, 11},
        {"checkpoint 1 on a fresh store", 2, 0, 1, 0, keys::levelss, 0, 2},
        {"parking 15, the last", 3, 0, 0, 15, keys::levelsss, 15, 16},
        {"parking 7 far below the highest", 3, 0, 0, 7, keys::levelsss, 12, 12},
        // The mode comes from the choice, not from whichever level number is set.
        {"formode 1 with a stray checkpoint number", 1, 0, 4, 0, keys::levels, 0, 1},
        {"formode 2 with a stray pursuit number", 2, 3, 0, 0, keys::levelss, 5, 5},
    };
    for (const Win& w : wins) {
        SCOPED_TRACE(w.name);
        for (const char* k : {keys::levels, keys::levelss, keys::levelsss}) store->setInt(k, 0);
        store->setInt(w.key, w.before);
        store->setInt(keys::coins, 100);
        Session::formode = w.formode;
        Session::p_levelno = w.p;
        Session::c_levelno = w.c;
        Session::pr_levelno = w.pr;
        showPanel();
        EXPECT_EQ(store->getInt(keys::coins), 600);
        EXPECT_EQ(store->getInt(w.key), w.after);
        for (const char* k : {keys::levels, keys::levelss, keys::levelsss})
            if (std::string(k) != w.key) {
                EXPECT_EQ(store->getInt(k), 0) << k;
            }
        hidePanel();
        EXPECT_EQ(store->getInt(keys::coins), 600);  // hiding pays nothing
    }
}

TEST_F(LevelReward, WithNoModeChosenItPaysAndOpensNothing) {
    Session::p_levelno = 3;
    showPanel();
    EXPECT_EQ(store->getInt(keys::coins), 500);
    for (const char* k : {keys::levels, keys::levelss, keys::levelsss}) EXPECT_FALSE(store->hasKey(k)) << k;
}

TEST_F(LevelReward, ShowingThePanelAgainPaysAgain) {
    Session::formode = 3;
    Session::pr_levelno = 1;
    showPanel();
    hidePanel();
    showPanel();
    EXPECT_EQ(store->getInt(keys::coins), 1000);
    EXPECT_EQ(store->getInt(keys::levelsss), 2);
}

TEST_F(LevelReward, TheBalanceStopsAtTheTopOfItsRangeInsteadOfWrapping) {
    Session::formode = 1;
    Session::p_levelno = 2;
    for (int32_t before : {2147483600, 2147483147, INT32_MAX}) {
        SCOPED_TRACE(before);
        store->setInt(keys::coins, before);
        showPanel();
        EXPECT_EQ(store->getInt(keys::coins), INT32_MAX);
        EXPECT_EQ(store->getInt(keys::levels), 3);
        hidePanel();
    }
    store->setInt(keys::coins, 2147483146);  // one short of the top: still the plain sum
    showPanel();
    EXPECT_EQ(store->getInt(keys::coins), INT32_MAX - 1);
}

TEST_F(LevelReward, WithoutAStoreTheRewardIsReportedLost) {
    engine.setPrefs(nullptr);
    Session::formode = 1;
    Session::p_levelno = 1;
    showPanel();
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "reward is lost"));
}

class ShowroomParts : public ::testing::Test {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60, false);
    }
    Engine engine{EngineConfig{"showroom", false, 1}};
};

TEST_F(ShowroomParts, TheRailStepsWithinItsStopsAndApproachesSmoothly) {
    engine.time().setTimeScale(0.001f);  // as a frozen game left it
    GameObject& cam = engine.createObject("menu_camera");
    auto& rail = cam.addComponent<cammove>();
    rail.posiotions = {{0, 2, -10}, {14, 2, -10}, {28, 2, -10}};
    cam.transform().setPosition(rail.posiotions[0]);
    frames(1);
    EXPECT_FLOAT_EQ(engine.time().timeScale(), 1);

    rail.lft1();  // at the first stop: ignored
    EXPECT_EQ(rail.currentIndex(), 0);
    rail.right1();
    // Each frame closes speed × frame time of what is left: 2/60 of 14 m at first.
    frames(1);
    EXPECT_NEAR(cam.transform().position().x, 14.0f * 2 / 60, 1e-3);
    frames(1);
    float second = cam.transform().position().x;
    EXPECT_NEAR(second - 14.0f * 2 / 60, (14.0f - 14.0f * 2 / 60) * 2 / 60, 1e-3);  // slower as it nears
    rail.right2();
    rail.right2();  // at the last stop: ignored
    EXPECT_EQ(rail.currentIndex(), 2);
    rail.lft2();
    EXPECT_EQ(rail.currentIndex(), 1);

    // A huge speed snaps to the stop rather than overshooting it.
    rail.speed = 1000;
    frames(1);
    EXPECT_FLOAT_EQ(cam.transform().position().x, 14);
}

TEST_F(ShowroomParts, TheTurntableTurnsOneAxisAFixedStepPerFrame) {
    struct Case {
        bool x, y, z;
        Vec3 axis;  // the one that turns
    };
    const Case cases[] = {
        {true, true, true, Vec3::right()},
        {false, true, true, Vec3::up()},
        {false, false, true, Vec3::forward()},
    };
    // Tilted to begin with: from the identity a turn about the object's own axis and one about
    // the world's axis of the same name look alike.
    const Quat tilt = Quat::angleAxis(50, Vec3{1, 1, 0.5f}.normalized());
    for (const Case& c : cases) {
        GameObject& table = engine.createObject("turntable");
        table.transform().setRotation(tilt);
        auto& spin = table.addComponent<rotate>();
        spin.rotateX = c.x;
        spin.rotateY = c.y;
        spin.rotateZ = c.z;
        spin.rotateSpeed = 3;
        frames(10);
        Quat expected = tilt * Quat::angleAxis(30, c.axis);
        Quat got = table.transform().rotation();
        EXPECT_NEAR(std::abs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1,
                    1e-4);
        engine.destroyImmediate(table);
    }
    GameObject& still = engine.createObject("still");
    still.addComponent<rotate>();
    frames(10);
    EXPECT_FLOAT_EQ(still.transform().rotation().w, 1);
    // Per frame, not per second: half the frame time, the same turn per frame.
    GameObject& fast = engine.createObject("fast");
    auto& spin = fast.addComponent<rotate>();
    spin.rotateY = true;
    for (int i = 0; i < 45; ++i) engine.frame(1.0 / 120, false);
    EXPECT_NEAR(fast.transform().eulerAngles().y, 90, 1e-2);
}

}  // namespace
