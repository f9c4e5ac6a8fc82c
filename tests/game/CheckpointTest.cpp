// Checkpoint mode on a small stage: a real physics body drives through real trigger volumes, the
// countdown runs on its bar, the brakes are the on-screen controls' own pedal and handbrake.

#include "ads/AdsManager.h"
#include "game/check_point.h"
#include "game/timer.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <string>

using namespace ic;

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr float kSpeed = 10;        // m/s along +Z
constexpr float kGateSpacing = 20;  // m

class Checkpoints : public ::testing::Test {
protected:
    Checkpoints() {
        Session::reset();
        AdsManager::resetForTests();
        PhysicsSettings weightless;
        weightless.gravity = {0, 0, 0};
        engine.addService(std::make_unique<PhysicsWorld>(engine, weightless));
        AudioConfig silent;
        silent.forceSilent = true;
        engine.addService(std::make_unique<AudioService>(engine, silent));
        engine.registerScene("gameplay", 1, [this](Engine& e) { build(e); });
        Session::forcars = 1;
        Session::formode = 2;
    }
    ~Checkpoints() override {
        Session::reset();
        AdsManager::resetForTests();
    }

    GameObject& obj(Engine& e, const std::string& name, bool active = false) {
        GameObject& o = e.createObject(name);
        o.setActive(active);
        return o;
    }

    GameObject& gate(Engine& e, const std::string& name, float z) {
        GameObject& g = e.createObject(name);
        g.setTag(check_point::kTag);
        g.transform().setPosition({0, 0, z});
        auto& volume = g.addComponent<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {13, 5, 3};
        return g;
    }

    void build(Engine& e) {
        GameObject& hud = ui::addCanvas(e, "HUD");
        CheckPointReferences r;
        // Level 1: five gates in a row. Level 2: none at all.
        for (size_t k = 0; k < 5; ++k)
            r.checkPoints_[0].push_back(&gate(e, "gate" + std::to_string(k + 1), kGateSpacing * float(k + 1)));
        for (size_t i = 0; i < r.level.size(); ++i) r.level[i] = &obj(e, "level" + std::to_string(i + 1));
        r.pickupsound = &e.createObject("pickupsound").addComponent<AudioSource>();
        r.dtext = &ui::addLabel(hud, "dtext", "0", 30, ui::Place::at(ui::Anchor::TopRight, {-20, 90}, {200, 50}));
        r.Arrow = &obj(e, "arrow1", true);
        r.Arrow1 = &obj(e, "arrow2", true);
        r.Arrow2 = &obj(e, "arrow3", true);
        for (size_t k = 0; k < r.cam.size(); ++k) {
            r.cam[k] = &obj(e, "check_point.cam" + std::to_string(k + 1));
            r.cam[k]->transform().setPosition({30, 5, 10.0f * float(k)});
        }
        r.r_camera = &obj(e, "rc_Camera", true);
        CarControls& controls = CarControls::build(hud, "canGroup");
        r.brek = controls.brakePedal();
        r.lft = controls.handbrakeButton();
        auto& bar = ui::addBar(hud, "slider1", ui::Place::at(ui::Anchor::Top, {0, 60}, {400, 20}), 1);
        auto& countdown = bar.gameObject().addComponent<timer>();
        countdown.slider = &bar;
        countdown.game_sound = &obj(e, "game_sound", true);
        countdown.timer_sound = &obj(e, "timer_sound");
        countdown.p_fail_panel = &obj(e, "p_fail_panel");
        countdown.c_fail_panel = failPanel = &obj(e, "c_fail_panel");
        for (size_t i = 0; i < 3; ++i) countdown.can[i] = &obj(e, "can" + std::to_string(i + 1));
        r.slider1 = &bar.gameObject();
        r.AdsPanel = &obj(e, "AdsPanel");
        r.cmpltpanal = &obj(e, "cmpltpanal");
        for (size_t i = 0; i < 3; ++i) {
            GameObject& car = obj(e, "car" + std::to_string(i + 1), i == 0);
            auto& body = car.addComponent<Rigidbody>();
            body.mass = 1500;
            body.useGravity = false;
            car.addComponent<BoxCollider>().size = {1.8f, 1.4f, 4.4f};
            r.car[i] = &car;
            cps[i] = &car.addComponent<check_point>();
        }
        for (check_point* c : cps) static_cast<CheckPointReferences&>(*c) = r;
    }

    void startLevel(int level) {
        Session::c_levelno = level;
        engine.loadSceneNow("gameplay");
    }
    void frame() { engine.frame(kFrame, false); }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) frame();
    }
    // Runs frame by frame until `done`, at most `seconds`; returns whether it came true.
    template <class F> bool runUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            frame();
            if (done()) return true;
        }
        return false;
    }

    GameObject& find(const char* name) { return *engine.find(name); }
    check_point& cp() { return *cps[0]; }
    Rigidbody& body() { return *find("car1").getComponent<Rigidbody>(); }
    void drive() { body().setVelocity({0, 0, kSpeed}); }
    int activeGates() {
        int n = 0;
        for (GameObject* g : cp().checkPoints) n += g->activeSelf();
        return n;
    }
    bool camerasActive() {
        for (GameObject* c : cp().cam)
            if (!c->activeSelf()) return false;
        return true;
    }

    Engine engine;
    std::array<check_point*, 3> cps{};
    GameObject* failPanel = nullptr;
};

TEST_F(Checkpoints, FiveCheckpointsPayFourHundredThenBrakeFreezeAndOpenThePanel) {
    // Left over from an earlier game: start-up clears the class-wide counters.
    check_point::lenght_checkPoints = 99;
    check_point::temp = 7;
    startLevel(1);
    frame();
    EXPECT_TRUE(find("level1").activeSelf());
    EXPECT_FALSE(find("level2").activeSelf());
    EXPECT_EQ(check_point::lenght_checkPoints, 5);
    EXPECT_EQ(check_point::temp, 0);
    EXPECT_EQ(cp().j, 0);

    // Only the current gate stands, and the arrows face it.
    drive();
    int counted = 0;
    while (check_point::lenght_checkPoints > 0) {
        ASSERT_LT(engine.time().time(), 30) << "stuck at gate " << check_point::temp + 1;
        frame();
        if (check_point::temp != counted) {
            counted = check_point::temp;
            EXPECT_EQ(cp().j, 80 * counted);
            EXPECT_EQ(find("dtext").getComponent<ui::Label>()->text, std::to_string(80 * counted));
            EXPECT_FALSE(cp().checkPoints[static_cast<size_t>(counted - 1)]->activeSelf());
        }
        if (check_point::lenght_checkPoints > 0 && counted > 0) {
            // From the frame after a count on, the next gate is up and alone.
            frame();
            EXPECT_EQ(activeGates(), 1);
            GameObject& current = *cp().checkPoints[static_cast<size_t>(check_point::temp)];
            EXPECT_TRUE(current.activeSelf());
            Vec3 toGate = current.transform().position() - find("arrow2").transform().position();
            EXPECT_GT(dot(find("arrow2").transform().forward(), toGate.normalized()), 0.999f);
        }
    }
    EXPECT_EQ(cp().j, 400);
    EXPECT_EQ(find("dtext").getComponent<ui::Label>()->text, "400");
    const double last = engine.time().time();

    // The counting frame leaves the finish to the next one.
    EXPECT_TRUE(cp().isComplete);
    EXPECT_TRUE(find("slider1").activeSelf());
    frame();
    EXPECT_FALSE(cp().isComplete);
    EXPECT_TRUE(camerasActive());
    EXPECT_FALSE(find("rc_Camera").activeSelf());
    EXPECT_FALSE(find("slider1").activeSelf());
    EXPECT_TRUE(cp().brek->pressed());
    EXPECT_TRUE(cp().lft->pressed());
    EXPECT_EQ(engine.globalVolume(), 0);
    EXPECT_EQ(engine.time().timeScale(), 1);

    // Frozen two seconds later.
    run(1.9);
    EXPECT_FALSE(body().isKinematic);
    run(0.2);
    EXPECT_TRUE(body().isKinematic);
    // Two more: the brakes let go and the ad wait panel comes up.
    run(1.8);
    EXPECT_TRUE(cp().brek->pressed());
    EXPECT_FALSE(find("AdsPanel").activeSelf());
    run(0.2);
    EXPECT_FALSE(cp().brek->pressed());
    EXPECT_FALSE(cp().lft->pressed());
    EXPECT_TRUE(find("AdsPanel").activeSelf());
    // About five seconds after the last checkpoint, the complete panel.
    ASSERT_TRUE(runUntil([&] { return find("cmpltpanal").activeSelf(); }, 2));
    EXPECT_NEAR(engine.time().time() - last, 5.03, 0.05);
    EXPECT_FALSE(find("AdsPanel").activeSelf());
    EXPECT_EQ(engine.time().timeScale(), 1);  // the scene keeps running behind the panel
}

TEST_F(Checkpoints, TheFinishRunsOnceAndNoTimeOutFollowsIt) {
    startLevel(1);
    frame();
    drive();
    ASSERT_TRUE(runUntil([] { return check_point::lenght_checkPoints == 0; }, 30));
    run(6);
    ASSERT_TRUE(find("cmpltpanal").activeSelf());
    // Every later frame still sees no checkpoint left: a second finish would hold the brakes
    // and bring up the ad wait panel again.
    for (int i = 0; i < 60; ++i) {
        run(1);
        ASSERT_FALSE(cp().brek->pressed()) << i;
        ASSERT_FALSE(cp().lft->pressed()) << i;
        ASSERT_FALSE(find("AdsPanel").activeSelf()) << i;
    }
    // Level 1 has 50 s, long gone: the hidden bar took the countdown with it.
    EXPECT_GT(engine.time().time(), timer::timemax6 + 5);
    EXPECT_FALSE(failPanel->activeSelf());
    EXPECT_EQ(engine.time().timeScale(), 1);
    EXPECT_FALSE(cp().isComplete);
}

TEST_F(Checkpoints, AnEmptyLevelFinishesInItsFirstFrame) {
    startLevel(2);
    frame();
    EXPECT_EQ(check_point::lenght_checkPoints, 0);
    EXPECT_FALSE(cp().isComplete);
    EXPECT_TRUE(camerasActive());
    EXPECT_FALSE(find("slider1").activeSelf());
    EXPECT_TRUE(find("level2").activeSelf());
    ASSERT_TRUE(runUntil([&] { return find("cmpltpanal").activeSelf(); }, 6));
    EXPECT_EQ(cp().j, 0);
}

TEST_F(Checkpoints, AGateThatIsNotCurrentYetHasNoEffect) {
    startLevel(1);
    frame();
    // Straight onto the third gate, at rest: it is down, so nothing counts.
    body().teleport({0, 0, 3 * kGateSpacing}, {});
    run(0.5);
    EXPECT_EQ(check_point::temp, 0);
    EXPECT_EQ(check_point::lenght_checkPoints, 5);
    EXPECT_EQ(cp().j, 0);
    EXPECT_FALSE(cp().checkPoints[2]->activeSelf());
    EXPECT_TRUE(cp().checkPoints[0]->activeSelf());
    // The current one counts at once.
    body().teleport({0, 0, kGateSpacing}, {});
    run(0.5);
    EXPECT_EQ(check_point::temp, 1);
    EXPECT_EQ(cp().j, 80);
    EXPECT_TRUE(cp().checkPoints[1]->activeSelf());
}

TEST_F(Checkpoints, OtherTriggerVolumesCountNothing) {
    startLevel(1);
    GameObject& zone = engine.createObject("zone");
    zone.setTag("undercube");
    zone.transform().setPosition({0, 0, -10});
    auto& volume = zone.addComponent<BoxCollider>();
    volume.isTrigger = true;
    volume.size = {6, 6, 6};
    frame();
    body().teleport({0, 0, -10}, {});
    run(0.5);
    EXPECT_EQ(check_point::lenght_checkPoints, 5);
    EXPECT_EQ(cp().j, 0);
    EXPECT_TRUE(cp().isBool);
    EXPECT_TRUE(cp().isComplete);
}

}  // namespace
