// The on-screen controls: their two modes, and a car driven by fingers on them and by the game
// holding its pedals, through the UI service's own pointer path.

#include "VehicleFixture.h"

#include "platform/ui/Ui.h"

#include <nlohmann/json.hpp>

using namespace ic;
using namespace ic::test;

namespace {

// Drives the controls from both ends: fingers go through ui.pointer, the game's own holds through
// setPressed on a button. Either way the effect is read after at least one frame, from the car's
// last input, its motion or the input axes. The controls start in button mode, which several tests
// rely on.
class Controls : public ::testing::Test {
protected:
    DriveWorld w;
    // Members initialise in the order they are declared: the service needs the world's engine, and
    // the controls need the canvas. Keep this order.
    ui::UiService& ui = w.engine.addService(std::make_unique<ui::UiService>(w.engine));
    GameObject& hud = ui::addCanvas(w.engine, "HUD");
    CarControls& controls = CarControls::build(hud, "canGroup");
    CarController* car = nullptr;

    void SetUp() override {
        car = &w.spawnCar({}, 180);
        w.run(0.5);
    }
    bool shown(GameObject* o) const { return o && o->activeInHierarchy(); }
    // Heading in degrees, 0 along +Z and 90 along +X, so a right turn raises it. It jumps from 180
    // to -180, right where the car spawns; differences must be wrapped.
    float yaw() const {
        Vec3 f = car->transform().forward();
        return std::atan2(f.x, f.z) * kRadToDeg;
    }
};

TEST_F(Controls, ModeZeroShowsTheButtonsModeTwoTheWheelAndOtherModesAreRefused) {
    EXPECT_EQ(controls.controlMode(), CarControls::kButtons);
    EXPECT_TRUE(shown(&controls.leftButton()->gameObject()));
    EXPECT_FALSE(shown(&controls.steeringWheel()->gameObject()));

    EXPECT_TRUE(controls.setControlMode(CarControls::kSteeringWheel));
    EXPECT_FALSE(shown(&controls.leftButton()->gameObject()));
    EXPECT_TRUE(shown(&controls.steeringWheel()->gameObject()));
    // Pedals, handbrake and nitrous belong to both modes.
    for (ui::TouchButton* b :
         {static_cast<ui::TouchButton*>(controls.gasPedal()), static_cast<ui::TouchButton*>(controls.brakePedal()),
          controls.handbrakeButton(), controls.nitrousButton()})
        EXPECT_TRUE(shown(&b->gameObject()));

    // Emptied first, so the error found below can only come from the refused call.
    w.engine.log().clear();
    EXPECT_FALSE(controls.setControlMode(1));
    EXPECT_EQ(controls.controlMode(), CarControls::kSteeringWheel);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "control mode 1"));

    // Toggling from the wheel leads back to the buttons, and the operation reports success just as
    // a direct mode change does.
    EXPECT_TRUE(controls.invoke("toggleMode"));
    EXPECT_EQ(controls.controlMode(), CarControls::kButtons);
    nlohmann::json out;
    controls.inspect(out);
    EXPECT_EQ(out["controlMode"], 0);
}

TEST_F(Controls, FingersOnTheGasPedalAndTheRightButtonDriveTheCarRound) {
    ASSERT_TRUE(ui.pointer(controls.gasPedal()->gameObject(), true));
    w.run(3);
    EXPECT_GT(car->speedKmh(), 30);
    float before = yaw();
    ASSERT_TRUE(ui.pointer(controls.rightButton()->gameObject(), true));
    w.run(1.5);
    // remainder brings the difference into -180 to 180: from 180 to -150 is -330 raw, which
    // becomes a right turn of 30.
    float turned = std::remainder(yaw() - before, 360.0f);
    EXPECT_GT(turned, 20) << "right is clockwise seen from above";
    ui.pointer(controls.rightButton()->gameObject(), false);
    ui.pointer(controls.gasPedal()->gameObject(), false);
    // The releases reach the car's input on the next frame, not at the call.
    w.frame();
    EXPECT_FLOAT_EQ(car->lastInput().throttle, 0);
    EXPECT_FLOAT_EQ(car->lastInput().steer, 0);
}

TEST_F(Controls, TheSteeringWheelTurnedRightSteersRight) {
    controls.setControlMode(CarControls::kSteeringWheel);
    w.frame();
    controls.gasPedal()->setPressed(true);
    w.run(2);
    GameObject& wheel = controls.steeringWheel()->gameObject();
    // Grab the rim at the top and drag it round to the right.
    ASSERT_TRUE(ui.pointer(wheel, true, {0.5f, 0.05f}));
    w.frame();
    // A second press without a release is a drag. Measured from the middle of the wheel with y
    // growing downwards, the finger goes from the top through 45 degrees to 90 at the right edge,
    // with a frame after each position so that the wheel sees every step.
    ui.pointer(wheel, true, {0.85f, 0.15f});
    w.frame();
    ui.pointer(wheel, true, {0.95f, 0.5f});
    w.run(0.5);
    EXPECT_GT(controls.steeringWheel()->value(), 0.5f);
    EXPECT_GT(car->lastInput().steer, 0.5f);
    ui.pointer(wheel, false);
    controls.gasPedal()->setPressed(false);
}

TEST_F(Controls, TheGameHoldsTheGasForAnIntroAndBrakeAndHandbrakeAtAFinish) {
    // Intro: the gas held from code, nobody touching the screen.
    controls.gasPedal()->setPressed(true);
    w.run(4);
    EXPECT_GT(car->speedKmh(), 40);
    controls.gasPedal()->setPressed(false);

    // Finish: brake and handbrake held; the car stops and stays stopped (it must not back away).
    controls.brakePedal()->setPressed(true);
    controls.handbrakeButton()->setPressed(true);
    w.run(6);
    EXPECT_LT(car->speedKmh(), 0.5f);
    Vec3 stopped = car->transform().position();
    // With the automatic, a held brake alone would select reverse at a standstill; the handbrake
    // is what prevents it. Five more seconds give the car time to creep or shift if that rule
    // breaks.
    w.run(5);
    EXPECT_LT(distance(stopped, car->transform().position()), 0.1f);
    EXPECT_NE(car->gear(), Gearbox::kReverse);

    // Clears holds made from code as well, so the game need not remember which pedals it pressed.
    controls.releaseAll();
    EXPECT_FALSE(controls.brakePedal()->pressed());
    EXPECT_FALSE(controls.handbrakeButton()->pressed());
}

TEST_F(Controls, SwitchingModeLetsGoOfAHeldArrow) {
    ASSERT_TRUE(ui.pointer(controls.leftButton()->gameObject(), true));
    w.frame();
    EXPECT_LT(w.input->getAxis("Horizontal"), -0.9f);
    // The finger is still down and no release is sent. The arrow is hidden by this switch, so the
    // switch itself must let go of it, or the car would keep steering left.
    controls.setControlMode(CarControls::kSteeringWheel);
    w.frame();
    EXPECT_FALSE(controls.leftButton()->pressed());
    EXPECT_FLOAT_EQ(w.input->getAxis("Horizontal"), 0);
}

TEST_F(Controls, TheNitrousButtonBoosts) {
    controls.gasPedal()->setPressed(true);
    w.run(1);
    controls.nitrousButton()->setPressed(true);
    w.run(0.5);
    EXPECT_TRUE(car->boosting());
    controls.nitrousButton()->setPressed(false);
    w.frame();
    EXPECT_FALSE(car->boosting());
}

}  // namespace
