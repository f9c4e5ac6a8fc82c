// On-screen driving controls: pedals, touch buttons and the steering wheel hold their state
// across frames and feed the input axes the car reads.

#include "UiFixture.h"

#include <nlohmann/json.hpp>

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Place;

namespace {

class Controls : public UiTest {
protected:
    GameObject& hud = ui::addCanvas(engine, "HUD");
    ui::Pedal& gas = ui::addPedal(hud, "Gas", +1, Place::at(Anchor::BottomRight, {-40, -40}, {120, 200}), "GAS");
    ui::Pedal& brake = ui::addPedal(hud, "Brake", -1, Place::at(Anchor::BottomRight, {-200, -40}, {120, 160}));
    ui::SteeringWheel& wheel = ui::addSteeringWheel(hud, "Wheel", Place::at(Anchor::BottomLeft, {40, -40}, {240, 240}));
    float axis(const char* name) const { return input.getAxis(name); }
};

TEST_F(Controls, APedalHeldByAPointerStaysPressedAcrossFramesAndFeedsItsAxis) {
    EXPECT_TRUE(ui.pointer(gas.gameObject(), true));
    EXPECT_TRUE(gas.pressed());
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_TRUE(gas.pressed()) << "frame " << i;
        ASSERT_FLOAT_EQ(axis("Vertical"), 1) << "frame " << i;
    }
    // Both pedals at once cancel out; each is a contribution to one axis.
    EXPECT_TRUE(ui.pointer(brake.gameObject(), true));
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);
    EXPECT_TRUE(ui.pointer(gas.gameObject(), false));
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), -1);
    EXPECT_TRUE(ui.pointer(brake.gameObject(), false));
    frame();
    EXPECT_FALSE(brake.pressed());
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);
    // Letting go of a pointer that is not held says so.
    EXPECT_FALSE(ui.pointer(brake.gameObject(), false));
}

TEST_F(Controls, CodeCanPressAPedalAndAFingersReleaseLetsItGo) {
    gas.setPressed(true);
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 1);
    Vec2 at = ui.elementRect(gas.gameObject())->center();
    world.touch(1, at, true);
    world.touch(1, at, false);
    EXPECT_FALSE(gas.pressed());
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);

    nlohmann::json state;
    gas.stage({{"pressed", true}});
    gas.inspect(state);
    EXPECT_EQ(state["pressed"], true);
    gas.setPressed(false);
    EXPECT_FALSE(gas.pressed());
}

TEST_F(Controls, HidingTheHudReleasesEverythingAndItsAxesGoBackToRest) {
    ui.pointer(gas.gameObject(), true);
    frame();
    ASSERT_FLOAT_EQ(axis("Vertical"), 1);
    hud.setActive(false);
    frame();
    EXPECT_FALSE(gas.pressed());
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);
    hud.setActive(true);
    frame();
    EXPECT_FALSE(gas.pressed());  // the old pointer does not come back with it
}

TEST_F(Controls, DraggingTheWheelClockwiseSteersRightAndItSpringsBackWhenLetGo) {
    // Grab the top of the rim and drag it round to the right-hand side: a quarter turn.
    EXPECT_TRUE(ui.pointer(wheel.gameObject(), true, {0.5f, 0.02f}));
    ui.pointer(wheel.gameObject(), true, {0.85f, 0.15f});
    ui.pointer(wheel.gameObject(), true, {1.0f, 0.5f});
    EXPECT_NEAR(wheel.angle(), 90, 0.5);
    frame(10);  // held, it stays where it was turned to
    EXPECT_NEAR(wheel.angle(), 90, 0.5);
    EXPECT_NEAR(axis("Horizontal"), 90.0f / wheel.maxAngle, 1e-3);

    // On past the stop: the wheel turns no further than full lock.
    ui.pointer(wheel.gameObject(), true, {0.5f, 1.0f});
    ui.pointer(wheel.gameObject(), true, {0.0f, 0.5f});
    EXPECT_FLOAT_EQ(wheel.angle(), wheel.maxAngle);
    frame();
    EXPECT_FLOAT_EQ(axis("Horizontal"), 1);

    ui.pointer(wheel.gameObject(), false);
    frame();
    EXPECT_GT(wheel.angle(), 0);
    EXPECT_LT(wheel.angle(), wheel.maxAngle);
    frame(30);  // half a second at 540 degrees a second is plenty
    EXPECT_FLOAT_EQ(wheel.angle(), 0);
    EXPECT_FLOAT_EQ(axis("Horizontal"), 0);
}

TEST_F(Controls, AnticlockwiseSteersLeftAndTheCornersOutsideTheRimAreNotTheWheel) {
    ui.pointer(wheel.gameObject(), true, {0.5f, 0.02f});
    ui.pointer(wheel.gameObject(), true, {0.15f, 0.15f});
    ui.pointer(wheel.gameObject(), true, {0.0f, 0.5f});
    frame();
    EXPECT_NEAR(axis("Horizontal"), -90.0f / wheel.maxAngle, 1e-3);
    ui.pointer(wheel.gameObject(), false);
    // The wheel is round: its rect's corner lies outside it.
    EXPECT_FALSE(ui.pointer(wheel.gameObject(), true, {0.02f, 0.02f}));
    ui.pointer(wheel.gameObject(), false);
}

TEST_F(Controls, TwoFingersDriveTheWheelAndAPedalAtOnce) {
    ui::Rect w = *ui.elementRect(wheel.gameObject());
    Vec2 gasAt = ui.elementRect(gas.gameObject())->center();
    input.pointerEvent(1001, {w.center().x, w.y + 2}, true);
    input.pointerEvent(1002, gasAt, true);
    frame();
    input.pointerMove(1001, {w.right() - 2, w.center().y});
    frame();
    EXPECT_TRUE(gas.pressed());
    EXPECT_TRUE(wheel.held());
    EXPECT_GT(axis("Horizontal"), 0.6f);
    EXPECT_FLOAT_EQ(axis("Vertical"), 1);
    input.pointerEvent(1002, gasAt, false);
    frame();
    EXPECT_FALSE(gas.pressed());
    EXPECT_TRUE(wheel.held());
}

TEST_F(Controls, ATouchButtonCanFeedAnyAxisAndTellsWhenItIsPressed) {
    auto& handbrake = ui::addTouchButton(hud, "Handbrake", "HB", Place::at(Anchor::Right, {-40, 0}, {110, 110}));
    handbrake.axis = "Jump";
    int presses = 0, releases = 0;
    handbrake.onPress = [&] { ++presses; };
    handbrake.onRelease = [&] { ++releases; };
    EXPECT_TRUE(ui.pointer(handbrake.gameObject(), true));
    frame(2);
    EXPECT_FLOAT_EQ(axis("Jump"), 1);
    ui.pointer(handbrake.gameObject(), false);
    frame();
    EXPECT_FLOAT_EQ(axis("Jump"), 0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
    // A click is a press and a release.
    EXPECT_EQ(ui.click(handbrake.gameObject()), &handbrake.gameObject());
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(handbrake.pressed());
}

}  // namespace
