// Taps go front to back: what is drawn on top takes them, whatever the path (a real finger
// through the input queue, or the automation's click).

#include "UiFixture.h"

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Place;

namespace {

class HitTest : public UiTest {
protected:
    GameObject& canvas = ui::addCanvas(engine, "Menu");
    GameObject& game = engine.createObject("Game");
    PauseMenu& menu = game.addComponent<PauseMenu>();
    ui::Panel& backdrop = ui::addPanel(canvas, "Backdrop", Place::fillParent());
    ui::Button& pause = ui::addButton(backdrop.gameObject(), "Pause", "Pause",
                                      Place::at(Anchor::Center, {0, 0}, {240, 80}));

    HitTest() { pause.bind(game, "PauseMenu", "pause"); }
    Vec2 centreOf(GameObject& o) { return ui.elementRect(o)->center(); }
};

TEST_F(HitTest, AnUncoveredButtonRunsItsBoundOperationOncePerTap) {
    EXPECT_EQ(ui.click(pause.gameObject()), &pause.gameObject());
    EXPECT_EQ(menu.pauses, 1);
    EXPECT_EQ(ui.lastTapPath(), "Menu/Backdrop/Pause");

    // A finger pressed in one frame and lifted in a later one taps once, on the release.
    world.touch(1, centreOf(pause.gameObject()), true);
    EXPECT_EQ(menu.pauses, 1);
    EXPECT_TRUE(pause.pressed());
    frame(3);
    world.touch(1, centreOf(pause.gameObject()), false);
    EXPECT_EQ(menu.pauses, 2);
    EXPECT_FALSE(pause.pressed());
}

TEST_F(HitTest, TheButtonsOwnLabelPassesTheTapToIt) {
    GameObject* label = pause.gameObject().findChild("Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ui.click(*label), &pause.gameObject());
    EXPECT_EQ(menu.pauses, 1);
}

TEST_F(HitTest, AnImageLyingOverAButtonCatchesTheTap) {
    // A later sibling draws over the button and so lies in front of it.
    auto& cover = ui::addImage(backdrop.gameObject(), "Cover", ui::Color(0, 0, 0, 0.5f),
                               Place::at(Anchor::Center, {0, 0}, {300, 120}));
    EXPECT_EQ(ui.click(pause.gameObject()), &cover.gameObject());
    EXPECT_EQ(menu.pauses, 0);

    world.touch(2, centreOf(pause.gameObject()), true);
    world.touch(2, centreOf(pause.gameObject()), false);
    EXPECT_EQ(menu.pauses, 0);

    // Made transparent to taps, it lets them through again.
    cover.raycastTarget = false;
    EXPECT_EQ(ui.click(pause.gameObject()), &pause.gameObject());
    EXPECT_EQ(menu.pauses, 1);
}

TEST_F(HitTest, ALaterCanvasSortOrderLiesOnTopWhateverTheOrderOfCreation) {
    auto& dialog = ui::addCanvas(engine, "Dialog", {1280, 720}, 5);
    auto& shield = ui::addPanel(dialog, "Shield", Place::fillParent());
    auto& behind = ui::addCanvas(engine, "Behind", {1280, 720}, -5);
    ui::addPanel(behind, "Wall", Place::fillParent());

    EXPECT_EQ(ui.click(pause.gameObject()), &shield.gameObject());
    dialog.setActive(false);
    EXPECT_EQ(ui.click(pause.gameObject()), &pause.gameObject());
    EXPECT_EQ(menu.pauses, 1);
}

TEST_F(HitTest, InactiveObjectsAndDisabledWidgetsTakeNoTaps) {
    // A hidden panel's button: the tap falls through to whatever lies there.
    auto& background = ui::addCanvas(engine, "Background", {1280, 720}, -1);
    auto& floor = ui::addImage(background, "Floor", ui::Color::black(), Place::fillParent());

    backdrop.gameObject().setActive(false);
    EXPECT_EQ(ui.click(pause.gameObject()), &floor.gameObject());
    EXPECT_EQ(menu.pauses, 0);
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "is not active"));

    backdrop.gameObject().setActive(true);
    pause.setEnabled(false);
    backdrop.setEnabled(false);
    EXPECT_EQ(ui.click(pause.gameObject()), &floor.gameObject());
    EXPECT_EQ(menu.pauses, 0);

    floor.gameObject().setActive(false);
    EXPECT_EQ(ui.click(pause.gameObject()), nullptr);
    EXPECT_EQ(ui.lastTapPath(), "");
}

TEST_F(HitTest, ALockedButtonSwallowsTheTapAndNothingTakesIt) {
    pause.interactable = false;
    EXPECT_EQ(ui.click(pause.gameObject()), nullptr);
    EXPECT_EQ(menu.pauses, 0);
    // Not the panel under it either: a locked button is still in the way.
    EXPECT_EQ(ui.raycast(centreOf(pause.gameObject())), &pause.gameObject());
    pause.interactable = true;
    EXPECT_EQ(ui.click(pause.gameObject()), &pause.gameObject());
    EXPECT_EQ(menu.pauses, 1);
}

TEST_F(HitTest, AFingerThatSlidesOffBeforeLiftingDoesNotClick) {
    Vec2 on = centreOf(pause.gameObject());
    world.touch(3, on, true);
    input.pointerMove(1003, {on.x + 400, on.y});
    frame();
    EXPECT_FALSE(pause.pressed());  // the pressed look follows the finger
    world.touch(3, {on.x + 400, on.y}, false);
    EXPECT_EQ(menu.pauses, 0);
}

TEST_F(HitTest, HidingAButtonWhileItIsHeldCancelsThePress) {
    Vec2 on = centreOf(pause.gameObject());
    world.touch(4, on, true);
    backdrop.gameObject().setActive(false);
    frame();
    backdrop.gameObject().setActive(true);
    world.touch(4, on, false);
    EXPECT_EQ(menu.pauses, 0);
    EXPECT_FALSE(pause.pressed());
}

TEST_F(HitTest, BrokenBindingsAreReportedAndNothingElseHappens) {
    struct Case {
        const char* component;
        const char* operation;
        const char* logged;
    };
    for (Case c : {Case{"PauseMenu", "resume", "has no operation 'resume'"},
                   Case{"Missing", "pause", "has no component Missing"}}) {
        engine.log().clear();
        pause.bind(game, c.component, c.operation);
        EXPECT_EQ(ui.click(pause.gameObject()), &pause.gameObject()) << c.logged;
        EXPECT_TRUE(engine.log().contains(LogLevel::Error, c.logged)) << c.logged;
    }
    auto& doomed = engine.createObject("Doomed");
    doomed.addComponent<PauseMenu>();
    pause.bind(doomed, "PauseMenu", "pause");
    engine.destroy(doomed);
    engine.log().clear();
    ui.click(pause.gameObject());
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "target object is gone"));
    EXPECT_EQ(menu.pauses, 0);
}

TEST_F(HitTest, AButtonThatDestroysItselfStillReportsWhatItWas) {
    // A dialog's close button: its action takes down the dialog, itself included.
    pause.onClick = [this] { engine.destroy(backdrop.gameObject()); };
    GameObject* taker = ui.click(pause.gameObject());
    EXPECT_EQ(taker, nullptr);
    EXPECT_EQ(ui.lastTapPath(), "Menu/Backdrop/Pause");
    EXPECT_EQ(menu.pauses, 1);
    EXPECT_EQ(engine.find("Backdrop"), nullptr);
    frame();  // and the service holds nothing of it
}

TEST_F(HitTest, AnObjectOutsideEveryCanvasCannotBeClicked) {
    EXPECT_EQ(ui.click(game), nullptr);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "'Game' is not under a canvas"));
}

}  // namespace
