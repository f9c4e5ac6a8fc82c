// The per-hook component lists: a frame calls exactly the components a walk over every
// component would, in creation order, however the hooks switch components on and off mid-pass.

#include "Recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace ic;
using namespace ic::test;

namespace {

// Runs an action from its update, once, when armed.
struct Switcher : Component {
    IC_COMPONENT(Switcher)
public:
    std::function<void()> action;
    int updates = 0;
    void update() override {
        ++updates;
        if (auto a = std::exchange(action, nullptr)) a();
    }
};

// Counts updates although only its base declares the component type.
struct Quiet : Component {
    IC_COMPONENT(Quiet)
};
struct LoudSubclass : Quiet {
    int updates = 0;
    void update() override { ++updates; }
};

struct Marker : Component {
    IC_COMPONENT(Marker)
};

int updatesOf(const Journal& j, size_t from, const std::string& label) {
    int n = 0;
    for (size_t i = from; i < j.lines.size(); ++i) n += j.lines[i] == label + ":update";
    return n;
}

struct Case {
    const char* name;
    bool earlyOffBefore, lateOffBefore;  // switched off before the frame with the action
    std::function<void(Recorder& early, Recorder& late, Switcher& self)> action;
    int earlyThisFrame, lateThisFrame;  // updates in the frame the action runs
    int earlyNextFrame, lateNextFrame;
};

TEST(FrameHooks, ComponentsSwitchedMidPassAreCalledAsAWalkOverAllWouldCallThem) {
    const Case cases[] = {
        {"disable a later one", false, false, [](Recorder&, Recorder& l, Switcher&) { l.setEnabled(false); }, 1, 0, 1,
         0},
        {"enable a later one", false, true, [](Recorder&, Recorder& l, Switcher&) { l.setEnabled(true); }, 1, 1, 1, 1},
        {"enable an earlier one", true, false, [](Recorder& e, Recorder&, Switcher&) { e.setEnabled(true); }, 0, 1, 1,
         1},
        {"deactivate a later object", false, false,
         [](Recorder&, Recorder& l, Switcher&) { l.gameObject().setActive(false); }, 1, 0, 1, 0},
        {"off and on again, later", false, false,
         [](Recorder&, Recorder& l, Switcher&) {
             l.setEnabled(false);
             l.setEnabled(true);
         },
         1, 1, 1, 1},
        {"on and off again, earlier", true, false,
         [](Recorder& e, Recorder&, Switcher&) {
             e.setEnabled(true);
             e.setEnabled(false);
         },
         0, 1, 0, 1},
        {"itself off and on, then a later one off", false, false,
         [](Recorder&, Recorder& l, Switcher& s) {
             s.setEnabled(false);
             s.setEnabled(true);
             l.setEnabled(false);
         },
         1, 0, 1, 0},
        {"a later object destroyed: it still updates this frame", false, false,
         [](Recorder&, Recorder& l, Switcher& s) { s.engine().destroy(l.gameObject()); }, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Engine engine{quietConfig()};
        auto& early = engine.createObject("early").addComponent<Recorder>(journal, "early");
        auto& self = engine.createObject("switcher").addComponent<Switcher>();
        auto& late = engine.createObject("late").addComponent<Recorder>(journal, "late");
        engine.frame(1.0 / 60);  // everyone starts
        if (c.earlyOffBefore) early.setEnabled(false);
        if (c.lateOffBefore) late.setEnabled(false);
        engine.frame(1.0 / 60);
        self.action = [&] { c.action(early, late, self); };
        size_t mark = journal.lines.size();
        int selfBefore = self.updates;
        engine.frame(1.0 / 60);
        EXPECT_EQ(self.updates, selfBefore + 1) << "the switcher itself runs once";
        EXPECT_EQ(updatesOf(journal, mark, "early"), c.earlyThisFrame);
        EXPECT_EQ(updatesOf(journal, mark, "late"), c.lateThisFrame);
        mark = journal.lines.size();
        engine.frame(1.0 / 60);
        EXPECT_EQ(updatesOf(journal, mark, "early"), c.earlyNextFrame);
        EXPECT_EQ(updatesOf(journal, mark, "late"), c.lateNextFrame);
    }
}

TEST(FrameHooks, HooksRunInCreationOrderWhateverTheOrderOfStarts) {
    Journal journal;
    Engine engine{quietConfig()};
    auto& a = engine.createObject("a");
    a.setActive(false);
    a.addComponent<Recorder>(journal, "a");
    engine.createObject("b").addComponent<Recorder>(journal, "b");
    engine.frame(1.0 / 60);  // b starts first
    a.setActive(true);
    engine.frame(1.0 / 60);
    size_t mark = journal.lines.size();
    engine.frame(1.0 / 60);
    std::vector<std::string> updates;
    for (size_t i = mark; i < journal.lines.size(); ++i)
        if (journal.lines[i].ends_with(":update")) updates.push_back(journal.lines[i]);
    EXPECT_EQ(updates, (std::vector<std::string>{"a:update", "b:update"}));
}

TEST(FrameHooks, ASubclassWithoutItsOwnTypeDeclarationIsStillCalled) {
    Engine engine{quietConfig()};
    auto& loud = engine.createObject("loud").addComponent<LoudSubclass>();
    for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
    EXPECT_EQ(loud.updates, 3);
}

// The search by component answers what a walk of both scenes in scene order would, both for
// a rare class (looked up through the engine's index) and a common one.
TEST(FrameHooks, FindAllWithComponentKeepsSceneOrder) {
    for (int count : {5, 300}) {
        SCOPED_TRACE(count);
        Engine engine{quietConfig()};
        std::vector<GameObject*> made;
        for (int i = 0; i < count; ++i) made.push_back(&engine.createObject("o" + std::to_string(i)));
        // Components in an order unlike the scene's, objects moved about, kept, deactivated
        // and destroyed.
        for (int i = count; i-- > 0;)
            if (i % 2 == 0) made[static_cast<size_t>(i)]->addComponent<Marker>();
        made[0]->addComponent<Marker>();  // two on one object: reported once
        made[4]->setParent(made[1]);
        made[2]->setParent(made[3]);
        made[3]->dontDestroyOnLoad();
        made[count - 1]->setActive(false);
        engine.destroy(*made[count - 2]);
        std::vector<GameObject*> walked;
        engine.forEachObject([&](GameObject& o) {
            if (o.getComponentByName(Marker::kTypeName)) walked.push_back(&o);
        });
        EXPECT_EQ(engine.findAllWithComponent(Marker::kTypeName), walked);
        EXPECT_FALSE(walked.empty());
        EXPECT_TRUE(engine.findAllWithComponent("NoSuchComponent").empty());
    }
}

}  // namespace
