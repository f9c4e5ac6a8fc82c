/*
 * Exercises the object and component model through a real engine: callback order, activation,
 * lookups, templates, destruction and reparenting. Many tests attach recorders that write into the
 * fixture's journal, drive the engine by hand in frames of 1/60 s and compare the lines. Small
 * helper components act from inside their own callbacks, to reach what a test body cannot: a
 * search during awake, and a destroy while the engine is running updates.
 */
#include "Recorder.h"

#include <gtest/gtest.h>

using namespace ic;
using namespace ic::test;

namespace {

// Searches during awake for an object that the test creates after this component's own, so the
// result tells whether awake was held back until the build ended. `out` must be set before awake
// runs, since awake writes through it.
struct LooksUp : Component {
    IC_COMPONENT(LooksUp)
public:
    GameObject** out = nullptr;
    void awake() override { *out = engine().find("made_later"); }
};

struct Destroyer : Component {
    IC_COMPONENT(Destroyer)
public:
    GameObject* victim = nullptr;
    bool sawVictimAfterDestroy = false;
    // Acts once: clearing `victim` keeps later frames from touching an object that is gone by
    // then. Reading the victim right after destroy relies on the object staying in memory until
    // the end of the frame, although find no longer returns it.
    void update() override {
        if (!victim) return;
        engine().destroy(*victim);
        sawVictimAfterDestroy = victim->destroyed() && engine().find("victim") == nullptr;
        victim = nullptr;
    }
};

class ObjectModel : public ::testing::Test {
protected:
    Journal journal;  // outlives the engine, which still reports destroys into it
    Engine engine{quietConfig()};
    void frame() { engine.frame(1.0 / 60); }
};

TEST_F(ObjectModel, LifecycleRunsInOrderAndStartComesBeforeTheFirstUpdate) {
    auto& o = engine.createObject("a");
    o.addComponent<Recorder>(journal, "a");
    // Outside a build, adding a component wakes and enables it within the call; start waits for
    // the next frame.
    ASSERT_EQ(journal.lines, (std::vector<std::string>{"a:awake", "a:enable"}));
    frame();
    // 1/60 s is less than one physics step: no fixed update yet.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"a:awake", "a:enable", "a:start", "a:update", "a:late"}));
    frame();
    frame();
    EXPECT_EQ(journal.count("a:fixed"), 2);  // 3/60 s = 2.5 steps of 0.02 s
    EXPECT_EQ(journal.count("a:start"), 1);
    // Called between frames, destroy delivers its callbacks before it returns. Destroy is the last
    // line, so disable came before it.
    engine.destroy(o);
    EXPECT_TRUE(journal.has("a:disable"));
    EXPECT_EQ(journal.lines.back(), "a:destroy");
}

TEST_F(ObjectModel, InactiveObjectsAndDisabledComponentsGetNoCallbacks) {
    auto& parent = engine.createObject("parent");
    auto& child = engine.createObject("child", &parent);
    auto& rec = child.addComponent<Recorder>(journal, "c");
    parent.setActive(false);
    EXPECT_TRUE(journal.has("c:disable"));
    EXPECT_FALSE(child.activeInHierarchy());
    // The child's own flag stays set; its state in the hierarchy drops with the parent's.
    EXPECT_TRUE(child.activeSelf());
    journal.lines.clear();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(journal.lines.empty());

    parent.setActive(true);  // enable callbacks travel down the hierarchy
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"c:enable"}));
    rec.setEnabled(false);
    // Cleared after the switch, so that callbacks caused by disabling the component do not count
    // against the frame that follows.
    journal.lines.clear();
    frame();
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(ObjectModel, ObjectsBuiltInactiveWakeWhenFirstActivated) {
    engine.beginBuild();
    auto& o = engine.createObject("later");
    o.addComponent<Recorder>(journal, "l");
    // Switched off before the build ends, so the object is inactive when awake would be due. Awake
    // is then owed until the first activation, which delivers it ahead of enable.
    o.setActive(false);
    engine.endBuild();
    EXPECT_TRUE(journal.lines.empty());
    o.setActive(true);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"l:awake", "l:enable"}));
    frame();
    EXPECT_TRUE(journal.has("l:start"));
}

TEST_F(ObjectModel, BuildsWakeComponentsOnlyWhenTheWholeTreeExists) {
    GameObject* seen = nullptr;
    engine.beginBuild();
    // The searching object comes first on purpose: waking it as soon as it was added would find
    // nothing and leave `seen` null.
    engine.createObject("first").addComponent<LooksUp>().out = &seen;
    engine.createObject("made_later");
    engine.endBuild();
    EXPECT_NE(seen, nullptr);
}

TEST_F(ObjectModel, FindPrefersActiveObjectsAndPathsMatchFromAnyAncestor) {
    auto& hidden = engine.createObject("panel_a");
    auto& hiddenBtn = engine.createObject("restart", &hidden);
    hidden.setActive(false);
    auto& shown = engine.createObject("panel_b");
    auto& deep = engine.createObject("inner", &shown);
    auto& shownBtn = engine.createObject("restart", &deep);

    // The hidden button was created first, so plain scene order would return it; being active is
    // what makes the other one win. A full path still reaches the hidden one.
    EXPECT_EQ(engine.find("restart"), &shownBtn);
    EXPECT_EQ(engine.find("panel_a/restart"), &hiddenBtn);
    EXPECT_EQ(engine.find("inner/restart"), &shownBtn);
    EXPECT_EQ(engine.find("panel_b/inner/restart"), &shownBtn);
    EXPECT_EQ(engine.find("panel_b/restart"), nullptr);  // a path names consecutive ancestors
    EXPECT_EQ(engine.find("nothing"), nullptr);
    shown.setActive(false);
    EXPECT_EQ(engine.find("restart"), &hiddenBtn);  // both inactive: the first in scene order
    EXPECT_EQ(shownBtn.path(), "panel_b/inner/restart");
}

TEST_F(ObjectModel, TagsAndComponentLookups) {
    auto& a = engine.createObject("a");
    a.setTag("fail");
    auto& b = engine.createObject("b");
    b.setTag("fail");
    b.addComponent<Recorder>(journal, "b");
    engine.createObject("c").setTag("front");
    b.setActive(false);
    EXPECT_TRUE(a.compareTag("fail"));
    EXPECT_EQ(engine.findWithTag("fail"), &a);
    EXPECT_EQ(engine.findAllWithTag("fail").size(), 1u);  // inactive objects are not found by tag
    // The search by component name still returns b, which is inactive and was skipped by the tag
    // search above.
    EXPECT_EQ(engine.findAllWithComponent("Recorder").size(), 1u);
    EXPECT_NE(b.getComponentByName("Recorder"), nullptr);
    EXPECT_EQ(b.getComponent<Recorder>(), b.getComponentByName("Recorder"));
}

TEST_F(ObjectModel, TemplatesBuildTheSameTreeByName) {
    // The builder fills in a root that it is handed and sets no name itself, so the name checked
    // below comes from the template.
    engine.registerTemplate("car", [this](GameObject& root) {
        root.setTag("car1");
        engine.createObject("wheel", &root).transform().setLocalPosition({1, 0, 2});
        root.addComponent<Recorder>(journal, "car");
    });
    GameObject* car = engine.instantiate("car", {10, 0, 0}, Quat::euler(0, 90, 0));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->name(), "car");
    EXPECT_TRUE(car->compareTag("car1"));
    // The wheel's local (1, 0, 2) turned by 90° about Y becomes (2, 0, -1); adding the car's
    // position (10, 0, 0) gives (12, 0, -1).
    Vec3 wheel = car->findChild("wheel")->transform().position();
    EXPECT_NEAR(wheel.x, 12, 1e-4);  // local +Z turned 90° about Y points along +X
    EXPECT_NEAR(wheel.z, -1, 1e-4);
    EXPECT_TRUE(journal.has("car:awake"));
    EXPECT_EQ(engine.instantiate("no_such_template"), nullptr);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no_such_template"));
}

TEST_F(ObjectModel, DestroyAtTheEndOfTheFrameOrAfterADelay) {
    auto& victim = engine.createObject("victim");
    engine.createObject("child", &victim).addComponent<Recorder>(journal, "child");
    auto& d = engine.createObject("d").addComponent<Destroyer>();
    d.victim = &victim;
    // One frame covers the whole sequence: the update asks for the destroy, and the child goes
    // together with its parent.
    frame();
    EXPECT_TRUE(d.sawVictimAfterDestroy);
    EXPECT_TRUE(journal.has("child:destroy"));
    EXPECT_EQ(engine.find("child"), nullptr);

    auto& later = engine.createObject("later");
    engine.destroy(later, 1.0);
    // 55 frames of 1/60 s make about 0.92 s, short of the 1 s delay; the ten after them bring it
    // to about 1.08 s.
    for (int i = 0; i < 55; ++i) frame();
    EXPECT_NE(engine.find("later"), nullptr);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(engine.find("later"), nullptr);
}

// Removes another component of its own object during update and checks at once whether typed
// lookups have dropped it. The expected size of 1 assumes that the object holds exactly two
// recorders, the sibling and one that stays.
struct RemovesSibling : Component {
    IC_COMPONENT(RemovesSibling)
public:
    Component* sibling = nullptr;
    bool goneAtOnce = false;
    void update() override {
        if (!sibling) return;
        engine().destroy(*sibling);
        goneAtOnce = gameObject().getComponents<Recorder>().size() == 1;
        // The sibling is freed once the frame ends, so the pointer must not be used again.
        sibling = nullptr;
    }
};

TEST_F(ObjectModel, AComponentCanBeRemovedOnItsOwn) {
    auto& o = engine.createObject("o");
    auto& rec = o.addComponent<Recorder>(journal, "r");
    auto& keep = o.addComponent<Recorder>(journal, "k");
    auto& remover = o.addComponent<RemovesSibling>();
    remover.sibling = &rec;
    frame();
    EXPECT_TRUE(remover.goneAtOnce);
    EXPECT_EQ(journal.count("r:disable"), 1);
    EXPECT_EQ(journal.count("r:destroy"), 1);
    EXPECT_EQ(o.getComponent<Recorder>(), &keep);
    EXPECT_EQ(o.getComponents<Recorder>().size(), 1u);
    // Three components were added; the kept recorder and the remover are left.
    EXPECT_EQ(o.components().size(), 2u);  // freed at the end of the frame
    frame();
    // That single update is from the first frame, when r, added earlier, ran before the remover
    // did.
    EXPECT_EQ(journal.count("r:update"), 1);  // no callbacks after its removal
    // Removed, then its object goes in the same frame: callbacks once, nothing freed twice.
    auto& second = o.addComponent<Recorder>(journal, "s");
    engine.beginBuild();
    engine.destroy(second);
    engine.destroy(o);
    engine.endBuild();
    frame();
    EXPECT_EQ(journal.count("s:destroy"), 1);
    // k was not removed on its own, so its destroy callback comes from the object's.
    EXPECT_EQ(journal.count("k:destroy"), 1);
}

TEST_F(ObjectModel, ReparentingKeepsTheWorldPoseAndRefreshesActivation) {
    auto& a = engine.createObject("a");
    a.transform().setPosition({5, 0, 0});
    a.transform().setRotation(Quat::euler(0, 90, 0));
    auto& b = engine.createObject("b");
    b.transform().setPosition({5, 1, 3});
    // Local values are recomputed so that the world position stays put. Seen from a, which sits at
    // (5, 0, 0) with its +Z along world +X, the offset (0, 1, 3) becomes local (-3, 1, 0), hence
    // the zero z below.
    b.setParent(&a);
    Vec3 p = b.transform().position();
    EXPECT_NEAR(p.x, 5, 1e-4);
    EXPECT_NEAR(p.y, 1, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    EXPECT_NEAR(b.transform().localPosition().z, 0, 1e-4);
    b.addComponent<Recorder>(journal, "b");
    a.setActive(false);
    // b's own flag was set all along, so leaving the inactive parent activates it again and its
    // enable becomes the newest line.
    b.setParent(nullptr);
    EXPECT_TRUE(b.activeInHierarchy());
    EXPECT_EQ(journal.lines.back(), "b:enable");
    // a goes under b first, so that the next call would close a loop. The refusal leaves b where
    // it was, at the root.
    a.setParent(&b);
    b.setParent(&a);  // a cycle: refused with an error
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "descendant"));
}

TEST_F(ObjectModel, LookAtAndRotate) {
    auto& o = engine.createObject("o");
    o.transform().setPosition({0, 0, 0});
    o.transform().lookAt({10, 0, 0});
    EXPECT_NEAR(o.transform().forward().x, 1, 1e-5);
    EXPECT_NEAR(o.transform().eulerAngles().y, 90, 1e-3);
    // 90° of yaw from lookAt plus 90° more makes 180°, which turns forward to -Z.
    o.transform().rotate(Vec3::up(), 90);
    EXPECT_NEAR(o.transform().forward().z, -1, 1e-5);
}

}  // namespace
