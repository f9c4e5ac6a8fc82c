// Tyre smoke, the single skid sound per car and skid trails: laid while a wheel skids, left on
// the road under the one trail holder, and removed after the shorter of their persist time
// and 10 seconds.

#include "MpCarFixture.h"

#include "platform/render/ParticleSystem.h"

using namespace ic;
using namespace ic::test;

namespace {

class WheelEffects : public ::testing::Test {
protected:
    MpCarWorld w;
    CarController_Unet* car = nullptr;

    void SetUp() override {
        car = &w.spawn(3);
        w.run(0.3);
        car->m_SlipLimit = 0.3f;
    }
    WheelEffects_Unet& fx(int i) { return *car->m_WheelEffects[static_cast<size_t>(i)]; }
    // Stages slips so that exactly the wheels in `skidding` skid, then runs the check once.
    void skid(std::initializer_list<int> skidding) {
        for (int i = 0; i < 4; ++i) car->m_WheelColliders[static_cast<size_t>(i)]->stageContact(groundContact());
        for (int i : skidding) car->m_WheelColliders[static_cast<size_t>(i)]->stageContact(groundContact(0.8f));
        car->CheckForWheelSpin();
    }
    int skidSoundsPlaying() {
        int n = 0;
        for (auto& p : w.audio->playing())
            if (p.clip == "skid") ++n;
        return n;
    }
    int holders() {
        int n = 0;
        w.engine.forEachObject([&](GameObject& o) { n += o.name() == WheelEffects_Unet::kTrailHolderName; });
        return n;
    }
};

TEST_F(WheelEffects, OneSkidSoundPerCarOnTheLowestSkiddingWheelAndItsHandOver) {
    struct Step {
        std::initializer_list<int> skidding;
        int playing;  // which wheel plays the sound, -1 none
    } steps[] = {
        {{1, 2}, 1},  // both start at once: the lowest index wins
        {{2}, 2},     // the sounding wheel stops: the other takes over in the same step
        {{1, 2}, 2},  // a new skid on wheel 1 stays quiet while 2 plays
        {{1}, -1},    // 2 stops after 1 was checked ...
        {{1}, 1},     // ... so 1 takes over in the next step
        {{}, -1},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        skid(s.skidding);
        w.frame();  // the mixer reports what plays at the end of the frame
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fx(i).PlayingAudio(), i == s.playing) << i;
        EXPECT_EQ(skidSoundsPlaying(), s.playing >= 0 ? 1 : 0);
        EXPECT_EQ(car->AnySkidSoundPlaying(), s.playing >= 0);
        for (int i : s.skidding) EXPECT_TRUE(fx(i).skidding()) << i;  // every skidding wheel lays a trail
    }
}

TEST_F(WheelEffects, ASkidPuffsSmokeAtTheContactAndLaysOneTrailUnderTheWheel) {
    auto* smoke = fx(0).skidParticles;
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->gameObject().name(), "TyreSmoke");
    for (int i = 1; i < 4; ++i) EXPECT_EQ(fx(i).skidParticles, smoke);  // one emitter per car
    size_t before = smoke->aliveCount();
    skid({2});
    skid({2});                                   // a second call in the same step starts no second trail
    EXPECT_EQ(smoke->aliveCount(), before + 2);  // one particle per call
    PhysicsWheel& wheel = *car->m_WheelColliders[2];
    Vec3 contact = wheel.worldPosition() - wheel.transform().up() * wheel.radius;
    EXPECT_NEAR(distance(smoke->transform().position(), contact), 0, 1e-4);
    GameObject* trail = fx(2).m_SkidTrail();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->parent(), &wheel.gameObject());
    EXPECT_NEAR(trail->transform().localPosition().y, -wheel.radius, 1e-5);
    EXPECT_NE(trail->getComponent<SkidTrail_Unet>(), nullptr);
    int trails = 0;
    w.engine.forEachObject([&](GameObject& o) { trails += o.getComponent<SkidTrail_Unet>() != nullptr; });
    EXPECT_EQ(trails, 1);

    // Keeps skidding: the same trail; stops and starts again: a new one.
    w.frame();
    skid({2});
    EXPECT_EQ(fx(2).m_SkidTrail(), trail);
    skid({});
    EXPECT_FALSE(fx(2).skidding());
    EXPECT_EQ(trail->parent(), WheelEffects_Unet::skidTrailsDetachedParent(w.engine));
    skid({2});
    EXPECT_NE(fx(2).m_SkidTrail(), trail);
    EXPECT_NE(fx(2).m_SkidTrail(), nullptr);
    // Ending a trail stops no smoke that is out already.
    EXPECT_GE(smoke->aliveCount(), before + 3);
}

TEST_F(WheelEffects, EndSkidTrailWithoutATrailDoesNothing) {
    EXPECT_FALSE(fx(0).skidding());
    fx(0).EndSkidTrail();
    EXPECT_FALSE(fx(0).skidding());
    EXPECT_EQ(WheelEffects_Unet::skidTrailsDetachedParent(w.engine)->children().size(), 0u);
}

TEST_F(WheelEffects, LeftBehindTrailsGoAfterTheShorterOfPersistTimeAndTenSeconds) {
    struct Row {
        float persist;
        double gone;
    } rows[] = {{3, 3}, {9.5f, 9.5f}, {14, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.persist);
        std::string name = "test_trail_" + std::to_string(static_cast<int>(r.persist * 10));
        float persist = r.persist;
        w.engine.registerTemplate(name, [persist](GameObject& root) {
            root.addComponent<SkidTrail_Unet>().m_PersistTime = persist;
        });
        fx(1).SkidTrailPrefab = name;
        skid({1});
        uint64_t id = fx(1).m_SkidTrail()->id();
        w.run(1);  // attached trails stay, however long
        ASSERT_NE(w.engine.findById(id), nullptr);
        skid({});
        GameObject* left = w.engine.findById(id);
        ASSERT_NE(left, nullptr);
        Vec3 where = left->transform().position();
        w.run(r.gone - 0.1);
        left = w.engine.findById(id);
        ASSERT_NE(left, nullptr);
        EXPECT_NEAR(distance(left->transform().position(), where), 0, 1e-4);  // stays on the road
        w.run(0.2);
        EXPECT_EQ(w.engine.findById(id), nullptr);
    }
}

TEST_F(WheelEffects, OneTrailHolderForEveryCarMadeAgainWithANewScene) {
    w.spawn(0, {10, 0, 0});
    w.spawn(1, {-10, 0, 0});
    w.run(0.1);
    EXPECT_EQ(holders(), 1);
    GameObject* holder = WheelEffects_Unet::skidTrailsDetachedParent(w.engine);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->parent(), nullptr);

    w.engine.registerScene("fresh", 7, [](Engine& e) { e.createObject("ground"); });
    w.engine.loadSceneNow("fresh");
    EXPECT_EQ(WheelEffects_Unet::skidTrailsDetachedParent(w.engine), nullptr);
    w.spawn(2);
    w.run(0.1);
    EXPECT_EQ(holders(), 1);
    EXPECT_NE(WheelEffects_Unet::skidTrailsDetachedParent(w.engine), nullptr);
}

TEST_F(WheelEffects, ACarWithoutSmokeWarnsOncePerWheel) {
    GameObject& bare = w.engine.createObject("bare");
    w.engine.beginBuild();
    for (const char* n : {"a", "b"}) {
        GameObject& wheel = w.engine.createObject(n, &bare);
        wheel.addComponent<WheelEffects_Unet>();
    }
    w.engine.endBuild();
    w.frame();
    int warnings = 0;
    for (auto& line : w.engine.log().lines())
        if (line.level == LogLevel::Warning &&
            line.text.find(" no particle system found on car to generate smoke particles") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2);
    EXPECT_TRUE(w.engine.log().contains("bare/a no particle system found"));
}

}  // namespace
