// The engine and gearbox on their own: the torque curve, the limiter, engine braking, the
// automatic's shift points and the manual box's ends.

#include "platform/vehicle/CarEngine.h"
#include "platform/vehicle/Gearbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ic;

namespace {

TEST(CarEngine, TheCurveIsInterpolatedAndHeldFlatPastItsEnds) {
    CarEngine e;
    e.curve = {{1000, 200}, {3000, 400}, {6000, 300}};
    EXPECT_FLOAT_EQ(e.fullTorque(500), 200);
    EXPECT_FLOAT_EQ(e.fullTorque(2000), 300);
    EXPECT_FLOAT_EQ(e.fullTorque(4500), 350);
    EXPECT_FLOAT_EQ(e.fullTorque(9000), 300);
    EXPECT_FLOAT_EQ(e.peakTorque(), 400);
    // Power peaks where torque × rpm does, past the torque peak.
    EXPECT_GT(e.peakPowerRpm(), 3000);
    EXPECT_STREQ(e.validate(), "");
}

TEST(CarEngine, TheLimiterCutsTheFuelAndLetsItBackBelowItsHysteresis) {
    CarEngine e;
    float below = e.limiterRpm - 10;
    EXPECT_GT(e.torque(below, 1), 0);
    EXPECT_FALSE(e.limiterCut());
    EXPECT_LT(e.torque(e.limiterRpm, 1), 0) << "cut: only the engine's own braking is left";
    EXPECT_TRUE(e.limiterCut());
    // Falling back inside the hysteresis band it stays cut...
    EXPECT_LT(e.torque(e.limiterRpm - e.limiterHysteresis * 0.5f, 1), 0);
    // ...and below it the fuel returns.
    EXPECT_GT(e.torque(e.limiterRpm - e.limiterHysteresis - 1, 1), 0);
    EXPECT_FALSE(e.limiterCut());
}

TEST(CarEngine, OffThrottleItBrakesHarderWithRevsAndNotAtIdle) {
    CarEngine e;
    float at3000 = e.torque(3000, 0), at6000 = e.torque(6000, 0);
    EXPECT_LT(at3000, 0);
    EXPECT_LT(at6000, at3000);
    EXPECT_FLOAT_EQ(e.torque(e.idleRpm, 0), 0);
    // Part throttle is mostly drive: at half pedal, more than 40 % of the full torque.
    EXPECT_GT(e.torque(3000, 0.5f), 0.4f * e.fullTorque(3000));
    // Pedal values out of range count as their nearest end.
    EXPECT_FLOAT_EQ(e.torque(3000, 7), e.fullTorque(3000));
    EXPECT_FLOAT_EQ(e.torque(3000, -2), at3000);
}

TEST(CarEngine, NonsenseTuningIsNamed) {
    struct Case {
        std::vector<TorquePoint> curve;
        float idle, limiter;
        const char* says;
    };
    for (const Case& c :
         {Case{{{1000, 100}}, 800, 6000, "at least two"}, Case{{{3000, 100}, {2000, 200}}, 800, 6000, "must rise"},
          Case{{{1000, -5}, {2000, 200}}, 800, 6000, "negative"}, Case{{{1000, 100}, {2000, 200}}, 0, 6000, "idle"},
          Case{{{1000, 100}, {2000, 200}}, 800, 900, "limiter"}}) {
        CarEngine e;
        e.curve = c.curve;
        e.idleRpm = c.idle;
        e.limiterRpm = c.limiter;
        EXPECT_NE(std::string(e.validate()).find(c.says), std::string::npos) << c.says;
    }
}

// Drives the automatic with a car whose wheels turn as fast as the speed says (no slip).
struct Drive {
    Gearbox box;
    float radius = 0.35f;
    std::vector<int> gears;
    float speed = 0;

    float wheelRpm() const { return speed / radius * 60 / (2 * 3.14159265f); }
    void step(float throttle, float accel, bool braking = false) {
        speed = std::max(0.0f, speed + accel * 0.02f);
        box.update(0.02f, wheelRpm(), throttle, speed, braking);
        if (gears.empty() || gears.back() != box.gear()) gears.push_back(box.gear());
    }
};

TEST(Gearbox, TheAutomaticClimbsThroughEveryGearAndComesBackDownWithoutHunting) {
    Drive r;
    for (int i = 0; i < 2500; ++i) r.step(1, 3.0f);  // to about 150 m/s, far past any top speed
    EXPECT_EQ(r.gears, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    int shifts = r.box.shiftCount();
    // Holding a steady speed in the middle of a gear's range shifts nothing.
    r.speed = 25;
    r.box.select(3);
    for (int i = 0; i < 500; ++i) r.step(0.6f, 0);
    EXPECT_EQ(r.box.gear(), 3);
    shifts = r.box.shiftCount();
    // Braking to a stop: one gear at a time down to first, never up.
    r.gears.clear();
    for (int i = 0; i < 500; ++i) r.step(0, -8, true);
    ASSERT_FALSE(r.gears.empty());
    for (size_t i = 1; i < r.gears.size(); ++i) EXPECT_EQ(r.gears[i], r.gears[i - 1] - 1);
    EXPECT_EQ(r.box.gear(), 1);
    EXPECT_GT(r.box.shiftCount(), shifts);
}

TEST(Gearbox, AShiftCutsTheDriveForItsShiftTime) {
    Drive r;
    while (r.box.gear() == 1) r.step(1, 4);
    EXPECT_TRUE(r.box.shifting());
    int steps = 0;
    while (r.box.shifting()) r.step(1, 0), ++steps;
    EXPECT_NEAR(steps * 0.02f, r.box.shiftTime, 0.021f);
}

TEST(Gearbox, TheManualBoxMovesOnlyOnRequestsBetweenReverseAndTop) {
    Gearbox box;
    box.automatic = false;
    for (int i = 0; i < 300; ++i) box.update(0.02f, 3000, 1, 40);  // revs far past any shift point
    EXPECT_EQ(box.gear(), 1);
    EXPECT_EQ(box.shiftCount(), 0);

    EXPECT_TRUE(box.gearDown());
    EXPECT_EQ(box.gear(), Gearbox::kReverse);
    EXPECT_FALSE(box.gearDown());
    EXPECT_LT(box.ratio(), 0) << "reverse turns the wheels backwards";
    for (int g = 1; g <= box.gearCount(); ++g) {
        EXPECT_TRUE(box.gearUp());
        EXPECT_EQ(box.gear(), g);
    }
    EXPECT_FALSE(box.gearUp());
    EXPECT_EQ(box.gear(), box.gearCount());

    box.automatic = true;
    EXPECT_FALSE(box.gearUp());
    EXPECT_FALSE(box.gearDown());
    EXPECT_FALSE(box.select(0)) << "there is no neutral";
    EXPECT_FALSE(box.select(7));
}

TEST(Gearbox, RatiosThatWouldMakeItHuntAreRefused) {
    Gearbox box;
    EXPECT_STREQ(box.validate(), "");
    box.ratios = {3.0f, 3.2f};
    EXPECT_NE(std::string(box.validate()).find("fall"), std::string::npos);
    box.ratios = {};
    EXPECT_NE(std::string(box.validate()).find("at least one"), std::string::npos);
    box = Gearbox{};
    box.downshiftRpm = box.upshiftRpm + 1;
    EXPECT_NE(std::string(box.validate()).find("below"), std::string::npos);
}

}  // namespace
