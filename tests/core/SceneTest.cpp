#include "Recorder.h"

#include <gtest/gtest.h>

using namespace ic;
using namespace ic::test;

namespace {

class Loader : public Component {
    IC_COMPONENT(Loader)
public:
    std::string target;
    bool sceneStillOldAfterLoadCall = false;
    void update() override {
        if (target.empty()) return;
        engine().loadScene(target);
        sceneStillOldAfterLoadCall = engine().activeScene().name() != target;
        target.clear();
    }
};

class Scenes : public ::testing::Test {
protected:
    Scenes() {
        engine.registerScene("mainmanu", 0, [this](Engine& e) {
            e.createObject("menu_thing").addComponent<Recorder>(journal, "menu");
            loader = &e.createObject("loader").addComponent<Loader>();
        });
        engine.registerScene("gameplay", 1, [this](Engine& e) {
            e.createObject("level").addComponent<Recorder>(journal, "level");
        });
    }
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
    for (int i = 0; i < 3; ++i) {
        engine.loadSceneNow(i % 2 ? "mainmanu" : "gameplay");
        engine.frame(1.0 / 60);
    }
    ASSERT_EQ(engine.find("AdsManager"), &keeper);
    EXPECT_NE(engine.find("AdsManager/child"), nullptr);
    EXPECT_FALSE(journal.has("keeper:destroy"));
    EXPECT_GE(journal.count("keeper:update"), 3);
}

TEST_F(Scenes, NewSceneComponentsStartOnTheNextFrame) {
    engine.loadSceneNow("mainmanu");
    loader->target = "gameplay";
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
    engine.frame(0);  // start
    for (int i = 0; i < 50; ++i) engine.frame(0.02);
    EXPECT_EQ(j.count("r:fixed"), 50);
    j.lines.clear();
    engine.time().setTimeScale(0.5f);
    for (int i = 0; i < 50; ++i) engine.frame(0.02);
    EXPECT_EQ(j.count("r:fixed"), 25);
    j.lines.clear();
    engine.time().setTimeScale(1);
    engine.frame(10);  // a stall: only a few catch-up steps
    EXPECT_EQ(j.count("r:fixed"), Time::kMaxStepsPerFrame);
    EXPECT_NEAR(engine.time().time(), 0 + 1.0 + 0.5 + 10, 1e-9);
}

}  // namespace
