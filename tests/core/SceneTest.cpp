/*
 * Checks how the engine swaps scenes and how scaled time turns into fixed physics steps. The scene
 * tests share a fixture with two registered scenes, whose Recorder components write their
 * lifecycle calls to a journal that the tests search. A load asked for through loadScene waits for
 * the end of the frame, while loadSceneNow switches before it returns. The time tests feed frames
 * of chosen length to an engine and compare the steps run with the counter and the clock.
 */
#include "Recorder.h"

#include <gtest/gtest.h>

using namespace ic;
using namespace ic::test;

namespace {

// Asks for a scene change from inside a frame, the moment when an immediate swap would destroy the
// component still running.
class Loader : public Component {
    IC_COMPONENT(Loader)
public:
    std::string target;
    bool sceneStillOldAfterLoadCall = false;
    void update() override {
        if (target.empty()) return;
        engine().loadScene(target);
        sceneStillOldAfterLoadCall = engine().activeScene().name() != target;
        // Makes the request a single one; an empty target means there is nothing to load.
        target.clear();
    }
};

class Scenes : public ::testing::Test {
protected:
    // The builders run at each load, not here, so every load of "mainmanu" makes new objects and
    // points loader at the new one. That pointer is stale once the scene is replaced.
    Scenes() {
        engine.registerScene("mainmanu", 0, [this](Engine& e) {
            e.createObject("menu_thing").addComponent<Recorder>(journal, "menu");
            loader = &e.createObject("loader").addComponent<Loader>();
        });
        engine.registerScene("gameplay", 1,
                             [this](Engine& e) { e.createObject("level").addComponent<Recorder>(journal, "level"); });
    }
    // Declared before the engine, so it is destroyed after it and outlives the recorders that
    // write to it.
    Journal journal;
    Engine engine{quietConfig()};
    Loader* loader = nullptr;
};

TEST_F(Scenes, LoadsTakeEffectAtTheEndOfTheFrame) {
    engine.loadSceneNow("mainmanu");
    EXPECT_EQ(engine.activeScene().buildIndex(), 0);
    loader->target = "gameplay";
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.activeScene().name(), "gameplay");
    EXPECT_EQ(engine.activeScene().buildIndex(), 1);
    EXPECT_TRUE(journal.has("menu:destroy"));
    EXPECT_EQ(engine.find("menu_thing"), nullptr);
    EXPECT_NE(engine.find("level"), nullptr);
}

TEST_F(Scenes, LoadByIndexAndRejectUnknownScenes) {
    engine.loadSceneNow("mainmanu");
    EXPECT_TRUE(engine.loadScene(1));
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.activeScene().name(), "gameplay");
    // A refused load returns false and queues nothing: the frame below leaves the active scene as
    // it was.
    EXPECT_FALSE(engine.loadScene(7));
    EXPECT_FALSE(engine.loadScene("nowhere"));
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.activeScene().name(), "gameplay");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "nowhere"));
}

TEST_F(Scenes, ObjectsMarkedToSurviveAreCarriedOver) {
    engine.loadSceneNow("mainmanu");
    auto& keeper = engine.createObject("AdsManager");
    engine.createObject("child", &keeper);
    keeper.addComponent<Recorder>(journal, "keeper");
    keeper.dontDestroyOnLoad();
    // Loads gameplay, mainmanu, gameplay, with one frame after each, hence at least three updates.
    for (int i = 0; i < 3; ++i) {
        engine.loadSceneNow(i % 2 ? "mainmanu" : "gameplay");
        engine.frame(1.0 / 60);
    }
    ASSERT_EQ(engine.find("AdsManager"), &keeper);
    // Only the parent was marked; its child travels with it.
    EXPECT_NE(engine.find("AdsManager/child"), nullptr);
    EXPECT_FALSE(journal.has("keeper:destroy"));
    EXPECT_GE(journal.count("keeper:update"), 3);
}

TEST_F(Scenes, NewSceneComponentsStartOnTheNextFrame) {
    engine.loadSceneNow("mainmanu");
    loader->target = "gameplay";
    // The swap comes at the end of this frame, so the new components are awake but have had no
    // frame to start in.
    engine.frame(1.0 / 60);
    EXPECT_TRUE(journal.has("level:awake"));
    EXPECT_FALSE(journal.has("level:start"));
    engine.frame(1.0 / 60);
    EXPECT_TRUE(journal.has("level:start"));
}

TEST(Time, FixedStepsFollowScaledTimeWithACatchUpLimit) {
    Journal j;
    Engine engine{quietConfig()};
    engine.createObject("r").addComponent<Recorder>(j, "r");
    // A frame of zero length starts the component without advancing the clock, so the counts below
    // begin at nothing.
    engine.frame(0);  // start
    for (int i = 0; i < 50; ++i) engine.frame(0.02);
    EXPECT_EQ(j.count("r:fixed"), 50);
    j.lines.clear();
    engine.time().setTimeScale(0.5f);
    // 50 frames of 0.02 s at half speed make 0.5 s of scaled time, or 25 steps.
    for (int i = 0; i < 50; ++i) engine.frame(0.02);
    EXPECT_EQ(j.count("r:fixed"), 25);
    j.lines.clear();
    engine.time().setTimeScale(1);
    engine.frame(10);  // a stall: only a few catch-up steps
    EXPECT_EQ(j.count("r:fixed"), Time::kMaxStepsPerFrame);
    // The clock takes the whole stall even though the steps were capped.
    EXPECT_NEAR(engine.time().time(), 0 + 1.0 + 0.5 + 10, 1e-9);
}

// Reads the step counter from inside the physics steps.
struct TickReader : Component {
    IC_COMPONENT(TickReader)
public:
    std::vector<uint64_t> seen;
    void fixedUpdate() override { seen.push_back(engine().time().fixedTicks()); }
};

TEST(Time, PhysicsStepsAreCountedInWholeTicks) {
    Engine engine{quietConfig()};
    auto& reader = engine.createObject("r").addComponent<TickReader>();
    engine.frame(0);
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);  // a second of frames: 50 steps
    EXPECT_EQ(engine.time().fixedTicks(), 50u);
    EXPECT_EQ(reader.seen.size(), 50u);
    // The counter already includes the step being run, so the first one reads 1.
    for (size_t i = 0; i < reader.seen.size(); ++i) ASSERT_EQ(reader.seen[i], i + 1) << "step " << i;
    engine.time().setTimeScale(0.5f);
    for (int i = 0; i < 60; ++i) engine.frame(1.0 / 60);
    // Half a scaled second adds 25 ticks to the 50, and 75 * 0.02 s is 1.5 s.
    EXPECT_EQ(engine.time().fixedTicks(), 75u);
    EXPECT_DOUBLE_EQ(engine.time().fixedTime(), 1.5);
    engine.time().setTimeScale(1);
    engine.frame(10);  // a stall: only the steps run are counted
    EXPECT_EQ(engine.time().fixedTicks(), 75u + Time::kMaxStepsPerFrame);

    // Seconds go to the nearest tick of 0.02 s: 0.029 is 1.45 ticks and gives 1, 0.031 is 1.55 and
    // gives 2. Negative time gives 0, since ticks are unsigned.
    struct {
        double seconds;
        uint64_t ticks;
    } conversions[] = {{0, 0}, {0.02, 1}, {1, 50}, {0.029, 1}, {0.031, 2}, {-1, 0}, {3600, 180000}};
    for (auto c : conversions) EXPECT_EQ(Time::secondsToTicks(c.seconds), c.ticks) << c.seconds;
    EXPECT_DOUBLE_EQ(Time::ticksToSeconds(180000), 3600);
}

}  // namespace
