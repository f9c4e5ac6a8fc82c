// The gameplay controller and the car placement on a small stage that has every object they
// refer to, with the real store, UI widgets, audio sources and car controllers.

#include "ads/AdsManager.h"
#include "game/check_point.h"
#include "game/gameplay.h"
#include "game/sponpoint.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"
#include "tests/support/ScratchStore.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ic;

namespace {

// Raw pointers into the most recently built gameplay scene. build() fills them on each load, so
// they are null before the first startLevel(), and a reference kept from an earlier stage must not
// be used after a reload.
struct Stage {
    gameplay* gp = nullptr;
    sponpoint* sp = nullptr;
    CarControls* controls = nullptr;
};

// A test sets its Session choices first and then calls startLevel(), because the scene reads them
// as it starts. Session and AdsManager are static and outlive the fixture, so both are reset
// before and after each test to keep one test's choices out of the next.
class Gameplay : public ::testing::Test {
protected:
    Gameplay() {
        Session::reset();
        AdsManager::resetForTests();
        AudioConfig silent;
        silent.forceSilent = true;
        engine.addService(std::make_unique<AudioService>(engine, silent));
        engine.registerScene(kMenuScene, 0, [](Engine& e) { e.createObject("menu"); });
        // The builder runs again on each load of this scene, so a level that reloads itself gets a
        // whole new stage and the pointers in stage move to it.
        engine.registerScene(kGameplayScene, 1, [this](Engine& e) { build(e); });
    }
    ~Gameplay() override {
        Session::reset();
        AdsManager::resetForTests();
    }

    // Objects start inactive unless the caller asks otherwise, so a later check that one is active
    // shows that the code under test switched it on.
    GameObject& obj(Engine& e, const std::string& name, bool active = false, GameObject* parent = nullptr) {
        GameObject& o = e.createObject(name, parent);
        o.setActive(active);
        return o;
    }

    void build(Engine& e) {
        GameObject& hud = ui::addCanvas(e, "hud");
        GameObject& holder = e.createObject("gameplay_refs");
        auto& g = holder.addComponent<gameplay>();
        auto& s = holder.addComponent<sponpoint>();
        stage.gp = &g;
        stage.sp = &s;
        // Turns a zero-based index into the one-based names the tests look up: nth("p_level", 1,
        // "_start") gives "p_level2_start".
        auto nth = [](const char* stem, size_t i, const char* tail = "") {
            return std::string(stem) + std::to_string(i + 1) + tail;
        };
        // Spawn points stand 10 apart in x, so x tells the level, and each mode has its own z
        // (100, 200 or 300). Pursuit level 2 is index 1 and so lies at x = 10.
        for (size_t i = 0; i < g.p_level.size(); ++i) {
            g.p_level[i] = &obj(e, nth("p_level", i));
            g.p_level_start[i] = &obj(e, nth("p_level", i, "_start"));
            s.p_sp[i] = &obj(e, nth("p_sp", i), true);
            s.p_sp[i]->transform().setPosition({10.0f * float(i), 0, 100});
        }
        for (size_t i = 0; i < g.check_level.size(); ++i) {
            g.check_level[i] = &obj(e, nth("check_level", i));
            s.c_sp[i] = &obj(e, nth("c_sp", i), true);
            s.c_sp[i]->transform().setPosition({10.0f * float(i), 0, 200});
            // Each checkpoint spawn also has its own yaw, 30 degrees more than the one before it.
            s.c_sp[i]->transform().setEulerAngles({0, 30.0f * float(i), 0});
        }
        for (size_t i = 0; i < g.pr_level.size(); ++i) {
            g.pr_level[i] = &obj(e, nth("pr_level", i));
            s.pr_sp[i] = &obj(e, nth("pr_sp", i), true);
            s.pr_sp[i]->transform().setPosition({10.0f * float(i), 0, 300});
        }
        g.skybox1 = {Sky::day(), Sky::night()};
        g.day_light = &obj(e, "day_light");
        g.night_light = &obj(e, "night_light");
        g.nyt_light = &obj(e, "nyt_light");
        g.h_light1 = &obj(e, "h_light1");
        g.h_light2 = &obj(e, "h_light2");
        g.h_light3 = &obj(e, "h_light3");
        g.au1 = &VehicleSettings::shared(e, "au1");
        g.au2 = &VehicleSettings::shared(e, "au2");
        g.au3 = &VehicleSettings::shared(e, "au3");
        g.upbtn = &obj(e, "upbtn");
        g.dwnbtn = &obj(e, "dwnbtn");
        // Both components get the same car and can objects, so what one switches or moves is seen
        // by the other. The cube and the can are children of their car: they move with it, and
        // they count as active in the hierarchy only while the car is active too.
        for (size_t i = 0; i < 3; ++i) {
            GameObject& c = obj(e, nth("car", i));
            g.car[i] = s.car[i] = &c;
            g.car_cube[i] = &obj(e, nth("car", i, "_cube"), true, &c);
            g.car_cube[i]->transform().setLocalPosition({0, 2, -6});
            g.re_cube[i] = &e.createObject(nth("re_cube", i));
            // The x of a reset point equals the index of its car, which lets the reset test tell
            // the three apart.
            g.re_cube[i]->transform().setPosition({float(i), 1, -50});
            g.can[i] = s.can[i] = &obj(e, nth("can", i), false, &c);
            s.check[i] = &c.addComponent<check_point>();
            s.arrow[i] = &obj(e, nth("arrow", i));
            auto& controller = c.addComponent<CarController>();
            controller.engineSound = false;
        }
        // Several fields share one controller per car, so a change made through any of them shows
        // in the others; the engine sound checks on sd1 read car 1's controller.
        g.sd1 = g.n1 = g.rb1 = g.car[0]->getComponent<CarController>();
        g.n2 = g.rb2 = g.car[1]->getComponent<CarController>();
        g.n3 = g.rb3 = g.car[2]->getComponent<CarController>();
        GameObject& camObj = e.createObject("rc_Camera");
        g.rc_Camera = &camObj;
        g.r = g.d = g.h = &camObj.addComponent<CarCamera>();
        g.dd = g.hh = &g.car[0]->addComponent<CarCameraConfig>();
        g.hd_Camera = &obj(e, "hd_Camera");
        g.maincam = &obj(e, "maincam", true);
        g.cam1 = &obj(e, "cam1");
        g.cam2 = &obj(e, "cam2", true);
        g.cam1btn = &obj(e, "cam1btn", true);
        g.cam2btn = &obj(e, "cam2btn");
        g.canGroup = &ui::addElement(hud, "canGroup");
        // The real touch controls are built under canGroup, and racebtn is their gas pedal, so
        // pressed() reports the state of the pedal itself.
        stage.controls = &CarControls::build(*g.canGroup);
        g.racebtn = stage.controls->gasPedal();
        g.slider1 = &obj(e, "slider1", true);
        g.level_txt = &ui::addLabel(hud, "level_txt", "", 30, ui::Place::at(ui::Anchor::Top, {0, 10}, {200, 40}));
        g.type_sound = &e.createObject("type_sound").addComponent<AudioSource>();
        g.type_sound->setClip("typing");
        // Looping keeps isPlaying() true until something stops the source, so the end of the clip
        // can't be mistaken for the end of the intro.
        g.type_sound->loop = true;
        g.radio = &e.createObject("radio").addComponent<AudioSource>();
        g.radio->setClip("radio_chatter");
        g.pause_panel = &obj(e, "pause_panel");
        g.AdsPanel = &obj(e, "AdsPanel");
    }

    // Loads the stage at once and then runs three frames, which gives the components time to start
    // before a test looks at them.
    void startLevel() {
        engine.loadSceneNow(kGameplayScene);
        run(0.05);
    }
    // Steps whole frames at 60 per second. Adding 0.5 before the cast rounds to the nearest count,
    // so 5.9 seconds is 354 frames even if the product falls just short of it.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60, false);
    }
    gameplay& g() { return *stage.gp; }
    // Looks at the whole parent chain, not only the object's own flag. The name must exist, since
    // the result of find() is used unchecked.
    bool active(const char* name) { return engine.find(name)->activeInHierarchy(); }

    // Members are built in this order and destroyed in reverse: the store needs the engine, and
    // the plain store pointer is taken from prefs.
    Engine engine{EngineConfig{"gameplay", false, 1}};
    test::ScratchStore prefs{engine, "gameplay"};
    PrefStore* store = prefs.store.get();
    Stage stage;
};

// startLevel() has already used 3 frames, so the checks after run(5.9) happen at frame 357, or
// 5.95 seconds, and those after run(0.2) at frame 369, or 6.15 seconds. The intro has to end
// between the two.
TEST_F(Gameplay, PursuitTwoIsANightLevelWithASixSecondIntro) {
    Session::formode = 1;
    Session::forcars = 1;
    Session::p_levelno = 2;
    startLevel();
    for (auto name :
         {"night_light", "nyt_light", "h_light1", "h_light2", "h_light3", "p_level2", "p_level2_start", "hd_Camera"})
        EXPECT_TRUE(active(name)) << name;
    EXPECT_FALSE(active("day_light"));
    EXPECT_FALSE(active("rc_Camera"));
    EXPECT_TRUE(g().racebtn->pressed());
    EXPECT_EQ(g().sd1->maxEngineSoundVolume, 0);
    EXPECT_EQ(g().level_txt->text, "2");
    EXPECT_TRUE(g().type_sound->isPlaying());
    run(5.9);  // still the intro
    EXPECT_TRUE(active("hd_Camera"));
    EXPECT_TRUE(active("p_level2_start"));
    EXPECT_FALSE(active("rc_Camera"));
    EXPECT_TRUE(g().racebtn->pressed());
    EXPECT_EQ(g().sd1->maxEngineSoundVolume, 0);
    EXPECT_TRUE(g().type_sound->isPlaying());
    run(0.2);
    EXPECT_TRUE(active("rc_Camera"));
    EXPECT_FALSE(active("hd_Camera"));
    EXPECT_FALSE(active("p_level2_start"));
    EXPECT_FALSE(g().racebtn->pressed());
    EXPECT_FLOAT_EQ(g().sd1->maxEngineSoundVolume, 0.502f);
    EXPECT_FLOAT_EQ(g().sd1->minEngineSoundPitch, 0.75f);
    EXPECT_FALSE(g().type_sound->isPlaying());
    EXPECT_TRUE(g().radio->isPlaying());
    // Placement: car 1 and its pursuit object on, the checkpoint components off, at p_sp2.
    EXPECT_TRUE(active("car1"));
    EXPECT_TRUE(active("can1"));
    EXPECT_FALSE(stage.sp->check[0]->enabled());
    // Level 2 uses spawn index 1, and 10 * 1 = 10.
    EXPECT_NEAR(engine.find("car1")->transform().position().x, 10, 1e-4);
}

// One press of a next-level button: the mode and level it starts from, the operation invoked, and
// the scene and level number expected afterwards.
struct NextCase {
    int mode;
    int level;
    const char* operation;
    const char* scene;  // where it leads
    int levelAfter;
};

// Each mode is tried one level before its last and at its last (5, 10 and 15). The first raises
// the number and reloads; the second goes to the menu and leaves the number as it was.
TEST_F(Gameplay, NextLevelReloadsWithTheNextNumberOrReturnsToTheMenuAfterTheLast) {
    for (auto c :
         {NextCase{1, 2, "nxtforpursute", kGameplayScene, 3}, NextCase{1, 5, "nxtforpursute", kMenuScene, 5},
          NextCase{2, 9, "nxtforcheck", kGameplayScene, 10}, NextCase{2, 10, "nxtforcheck", kMenuScene, 10},
          NextCase{3, 14, "nxtforparking", kGameplayScene, 15}, NextCase{3, 15, "nxtforparking", kMenuScene, 15}}) {
        // Clears the level number of the previous case, so that only the number of the mode under
        // test is set.
        Session::reset();
        Session::formode = c.mode;
        Session::forcars = 1;
        // Points at the static number that belongs to the mode, so one pair of lines can both set
        // it and check it for all three modes.
        int32_t* number = c.mode == 1 ? &Session::p_levelno : c.mode == 2 ? &Session::c_levelno : &Session::pr_levelno;
        *number = c.level;
        startLevel();
        ASSERT_TRUE(g().invoke(c.operation));
        run(0.05);
        EXPECT_EQ(engine.activeScene().name(), c.scene) << c.operation << " at " << c.level;
        EXPECT_EQ(*number, c.levelAfter) << c.operation << " at " << c.level;
    }
}

TEST_F(Gameplay, TheControlButtonTogglesThroughTheStoredChoice) {
    Session::forcars = 1;
    startLevel();
    g().controlchange();  // fresh install: stores 1 and keeps the touch buttons
    EXPECT_EQ(store->getInt(keys::Control), 1);
    EXPECT_EQ(stage.controls->controlMode(), CarControls::kButtons);
    g().controlchange();
    EXPECT_EQ(store->getInt(keys::Control), 0);
    EXPECT_EQ(stage.controls->controlMode(), CarControls::kSteeringWheel);
    // 7 is neither of the two stored choices, so both the stored value and the wheel chosen just
    // before have to survive the press.
    store->setInt(keys::Control, 7);  // other values: nothing
    g().controlchange();
    EXPECT_EQ(store->getInt(keys::Control), 7);
    EXPECT_EQ(stage.controls->controlMode(), CarControls::kSteeringWheel);
}

// An engine without a store (a server world, a bare test engine) still toggles, as on a
// fresh install, and writes nowhere.
TEST_F(Gameplay, TheControlButtonWithoutAStoreTogglesLikeAFreshInstall) {
    Session::forcars = 1;
    startLevel();
    // Detaches the store only from the engine. The fixture still holds it, which is how the last
    // check can see that nothing was written.
    engine.setPrefs(nullptr);
    g().controlchange();
    EXPECT_EQ(stage.controls->controlMode(), CarControls::kButtons);
    EXPECT_FALSE(store->hasKey(keys::Control));
}

TEST_F(Gameplay, PauseFreezesAfterTheAdRoutineAndAnEarlyResumeLeavesNothingFrozen) {
    Session::forcars = 1;
    Session::p_levelno = 1;
    Session::formode = 1;
    startLevel();
    g().pause();
    EXPECT_EQ(engine.globalVolume(), 0);
    EXPECT_TRUE(active("pause_panel"));
    EXPECT_TRUE(active("AdsPanel"));
    EXPECT_FALSE(active("can1"));
    // 108 frames are enough for the routine to hide the ad panel and slow the game. The frozen
    // scale is 0.001, not zero.
    run(1.8);
    EXPECT_FALSE(active("AdsPanel"));
    EXPECT_FLOAT_EQ(engine.time().timeScale(), 0.001f);
    EXPECT_TRUE(engine.log().contains("failAdLoad"));
    g().resume();
    EXPECT_EQ(engine.time().timeScale(), 1);
    EXPECT_EQ(engine.globalVolume(), 1);
    EXPECT_TRUE(active("can1"));
    EXPECT_FALSE(active("pause_panel"));

    // The first pause left failAdLoad in the log; without this the last check would find that old
    // entry.
    engine.log().clear();
    g().pause();
    run(0.5);
    g().resume();  // before the routine froze the game
    // Runs to 2.5 seconds after the second pause, well past the 1.8 within which the first one
    // froze the game, so a routine still alive would show itself.
    run(2);
    EXPECT_EQ(engine.time().timeScale(), 1);
    EXPECT_FALSE(active("AdsPanel"));
    EXPECT_FALSE(engine.log().contains("failAdLoad"));
}

TEST_F(Gameplay, CameraButtonsSwapAndTheMainCameraRidesOnTheMount) {
    Session::forcars = 3;
    startLevel();
    // Moves the car after the start, so the camera passes only if it follows the mount instead of
    // keeping its first position.
    engine.find("car3")->transform().setPosition({50, 0, 50});
    run(0.05);
    Vec3 mount = engine.find("car3_cube")->transform().position();
    EXPECT_NEAR(distance(engine.find("maincam")->transform().position(), mount), 0, 1e-3);
    // The numbers cross over: caam2 brings up cam1 with cam1btn, and caam1 brings back maincam
    // with cam2btn.
    g().caam2();
    EXPECT_TRUE(active("cam1") && active("cam1btn"));
    EXPECT_FALSE(active("maincam") || active("cam2btn"));
    g().caam1();
    EXPECT_TRUE(active("maincam") && active("cam2btn"));
}

TEST_F(Gameplay, ResetPutsAllThreeCarsOnTheirResetPoints) {
    Session::forcars = 2;
    startLevel();
    // No frame runs before the checks, so the cars must be moved within the call itself, including
    // the two that were not chosen.
    g().reborn();
    for (int i = 0; i < 3; ++i) {
        std::string name = "car" + std::to_string(i + 1);
        EXPECT_NEAR(engine.find(name)->transform().position().x, float(i), 1e-4) << name;
    }
}

TEST_F(Gameplay, PlacementIgnoresABadCarAndNoLevelLeavesTheCarWhereItIs) {
    // The cars are numbered 1 to 3, so 4 matches none and all of them stay off.
    Session::forcars = 4;
    Session::p_levelno = 1;
    startLevel();
    for (auto name : {"car1", "car2", "car3"}) EXPECT_FALSE(active(name));
    Session::forcars = 1;
    Session::p_levelno = 0;
    // Stands for a scale left behind by an earlier game; starting the level has to put it back to
    // 1.
    engine.time().setTimeScale(0);
    startLevel();
    EXPECT_TRUE(active("car1"));
    // Level 0 selects no spawn point, so the car stays at the origin where build() created it.
    EXPECT_EQ(engine.find("car1")->transform().position(), Vec3{});
    EXPECT_EQ(engine.time().timeScale(), 1);
}

}  // namespace
