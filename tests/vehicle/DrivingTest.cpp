// Driving the police car on the test track through the player's own inputs: the input axes
// (as keyboard, pad and on-screen controls feed them), the keys and the gear operations.

#include "VehicleFixture.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

using namespace ic;
using namespace ic::test;

namespace {

// Open ground: the track's slope, ramp and wall all lie elsewhere, so cars run along −Z.
constexpr float kOpenHeading = 180;

float yawOf(const Transform& t) {
    Vec3 f = t.forward();
    return std::atan2(f.x, f.z) * kRadToDeg;
}

float turned(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

class Driving : public ::testing::Test {
protected:
    DriveWorld w;
    VehicleSettings& settings = VehicleSettings::shared(w.engine);

    CarController& spawn(Vec3 at = {}, float yaw = kOpenHeading) {
        auto& car = w.spawnCar(at, yaw);
        w.run(0.5);  // settle on the springs
        return car;
    }
    // Full throttle until the car reaches `kmh`; the time it took, or -1.
    double accelerateTo(CarController& car, float kmh, double limit = 40) {
        w.axis("Vertical", 1);
        double t = w.run(limit, [&] { return car.speedKmh() >= kmh; });
        return car.speedKmh() >= kmh ? t : -1;
    }
};

TEST_F(Driving, ZeroToHundredTakesAPoliceCarsTimeAndTheGovernedTopSpeedHolds) {
    auto& car = spawn();
    double t100 = accelerateTo(car, 100);
    std::printf("0-100 km/h: %.2f s\n", t100);
    RecordProperty("zeroToHundredSeconds", std::to_string(t100));
    EXPECT_GE(t100, 6.0);
    EXPECT_LE(t100, 9.0);

    float top = 0;
    w.run(50, [&] {
        top = std::max(top, car.speedKmh());
        return false;
    });
    std::printf("top speed: %.1f km/h in gear %d\n", top, car.gear());
    EXPECT_GE(top, 200);
    EXPECT_LE(top, car.topSpeed + 1);
    EXPECT_GE(car.gear(), car.gearbox.gearCount() - 1);
}

TEST(DrivingUnseen, OnlyAWorldThatIsSeenTurnsTheWheelMeshesAndBothDriveAlike) {
    Vec3 ends[2];
    for (bool presented : {true, false}) {
        DriveWorld w(1, presented);
        CarController& car = w.spawnCar({}, kOpenHeading);
        GameObject* mesh = car.gameObject().findChild("wheel_fl");
        ASSERT_NE(mesh, nullptr);
        const Vec3 built = mesh->transform().localPosition();
        w.axis("Vertical", 1);
        w.axis("Horizontal", 0.5f);
        w.run(2);
        Vec3 p;
        Quat q;
        car.wheel(0)->worldPose(p, q);
        if (presented)
            EXPECT_LT(distance(mesh->transform().position(), p), 0.01f);
        else
            EXPECT_EQ(mesh->transform().localPosition(), built) << "a dedicated server never moves what only shows";
        ends[presented ? 0 : 1] = car.transform().position();
    }
    EXPECT_GT(distance(ends[0], Vec3{}), 5);
    EXPECT_EQ(ends[0], ends[1]) << "what is shown is no part of the simulation";
}

TEST(DrivingModels, EachPoliceCarIsAPlausiblePoliceCar) {
    for (kit::CarModel m :
         {kit::CarModel::PoliceSedan, kit::CarModel::PoliceInterceptor, kit::CarModel::PoliceSports}) {
        DriveWorld w;
        auto& car = w.spawnCar({}, kOpenHeading, true, m);
        w.run(0.5);
        EXPECT_GE(car.body()->mass, 1600) << kit::modelName(m);
        EXPECT_LE(car.body()->mass, 2100) << kit::modelName(m);
        w.axis("Vertical", 1);
        double t100 = w.run(15, [&] { return car.speedKmh() >= 100; });
        float top = 0;
        w.run(60, [&] {
            top = std::max(top, car.speedKmh());
            return false;
        });
        std::printf("%s: 0-100 km/h %.2f s, top speed %.0f km/h\n", kit::modelName(m), t100, top);
        EXPECT_GE(t100, 6.0) << kit::modelName(m);
        EXPECT_LE(t100, 9.0) << kit::modelName(m);
        EXPECT_GE(top, 200) << kit::modelName(m);
        EXPECT_LE(top, 251) << kit::modelName(m);
    }
}

TEST_F(Driving, ADragLimitedTopSpeedLiesAboveTheGovernor) {
    auto& car = spawn();
    car.topSpeed = 400;
    accelerateTo(car, 1000, 90);
    std::printf("ungoverned top speed: %.1f km/h\n", car.speedKmh());
    EXPECT_GT(car.speedKmh(), 240);
    EXPECT_LT(car.speedKmh(), 290);
}

TEST_F(Driving, ATopSpeedOfHundredIsRespectedWithinOneKmh) {
    auto& car = spawn();
    car.topSpeed = 100;
    w.axis("Vertical", 1);
    float top = 0;
    w.run(25, [&] {
        top = std::max(top, car.speedKmh());
        return false;
    });
    EXPECT_LE(top, 101);
    EXPECT_GE(car.speedKmh(), 99);
    // Lowered at speed, the cap brings a faster car down to it.
    car.topSpeed = 60;
    w.run(8);
    EXPECT_NEAR(car.speedKmh(), 60, 1);
    // A cap of 0 stops the car for good.
    car.topSpeed = 0;
    w.run(10);
    EXPECT_LT(car.speedKmh(), 1);
}

TEST_F(Driving, TheAutomaticShiftsUpUnderThrottleAndDownUnderBraking) {
    auto& car = spawn();
    std::vector<int> gears{car.gear()};
    auto record = [&] {
        if (car.gear() != gears.back()) gears.push_back(car.gear());
        return false;
    };
    w.axis("Vertical", 1);
    w.run(30, record);
    ASSERT_GE(gears.size(), 5u);
    for (size_t i = 1; i < gears.size(); ++i) EXPECT_EQ(gears[i], gears[i - 1] + 1) << "up-shift " << i;

    size_t up = gears.size();
    w.axis("Vertical", -1);
    w.run(20, [&] {
        record();
        return car.speedKmh() < 1;
    });
    w.axis("Vertical", 0);
    ASSERT_GT(gears.size(), up);
    for (size_t i = up; i < gears.size(); ++i) EXPECT_LT(gears[i], gears[i - 1]) << "down-shift " << i;
    EXPECT_EQ(car.gear(), 1);
}

TEST(DrivingGearbox, TheAutomaticChangesUpEarlyAtLightThrottleAndRevsOutAtFull) {
    struct Case {
        float throttle;
        float lowest, highest;  // engine speed at the first up-shift, rpm
    };
    for (Case c : {Case{1.0f, 5800, 6500}, Case{0.4f, 3300, 4300}}) {
        DriveWorld w;
        auto& car = w.spawnCar({}, kOpenHeading);
        w.run(0.5);
        w.axis("Vertical", c.throttle);
        float before = 0;
        w.run(30, [&] {
            if (car.gear() == 2) return true;
            before = car.engineRpm();
            return false;
        });
        ASSERT_EQ(car.gear(), 2) << "throttle " << c.throttle;
        EXPECT_GE(before, c.lowest) << "throttle " << c.throttle;
        EXPECT_LE(before, c.highest) << "throttle " << c.throttle;
    }
}

TEST_F(Driving, ManualGearsChangeOnlyOnTheButtons) {
    settings.automaticGear = false;
    auto& car = spawn();
    w.axis("Vertical", 1);
    float rpmTop = 0;
    w.run(8, [&] {
        rpmTop = std::max(rpmTop, car.engineRpm());
        return false;
    });
    EXPECT_EQ(car.gear(), 1);
    EXPECT_EQ(car.gearbox.shiftCount(), 0);
    // First gear runs out at the limiter.
    EXPECT_NEAR(rpmTop, car.engineModel.limiterRpm, 250);
    float firstGearTop = car.speedKmh();
    EXPECT_LT(firstGearTop, 85);

    ASSERT_TRUE(car.invoke("gearUp"));
    w.run(6);
    EXPECT_EQ(car.gear(), 2);
    EXPECT_GT(car.speedKmh(), firstGearTop + 20);

    // Stopped, two taps down reach reverse, and the throttle backs the car up.
    w.axis("Vertical", -1);
    w.run(10, [&] { return car.speedKmh() < 0.5f; });
    EXPECT_EQ(car.gear(), 2) << "braking to a stop shifts nothing by itself";
    car.invoke("gearDown");
    car.invoke("gearDown");
    EXPECT_EQ(car.gear(), Gearbox::kReverse);
    EXPECT_FALSE(car.gearbox.gearDown()) << "nothing below reverse";
    w.axis("Vertical", 1);
    w.run(4);
    EXPECT_LT(car.forwardSpeed(), -3);
}

TEST_F(Driving, GearButtonsDoNothingWhileTheAutomaticIsOn) {
    auto& car = spawn();
    car.invoke("gearUp");
    car.invoke("gearUp");
    EXPECT_EQ(car.gear(), 1);
    // Switching the shared flag hands the box to the buttons from the next step.
    settings.automaticGear = false;
    w.run(0.1);
    car.invoke("gearUp");
    EXPECT_EQ(car.gear(), 2);
    ASSERT_NE(car.operations(), nullptr);
    EXPECT_EQ(car.operations()->names(), (std::vector<std::string>{"gearUp", "gearDown"}));
}

TEST_F(Driving, TheAutomaticBacksUpOnTheBrakeButNotWithTheHandbrakeHeld) {
    auto& car = spawn();
    w.axis("Vertical", -1);
    w.axis("Jump", 1);
    w.run(3);
    EXPECT_NE(car.gear(), Gearbox::kReverse);
    EXPECT_LT(car.speedKmh(), 0.5f);

    w.axis("Jump", 0);
    float fastest = 0;
    w.run(10, [&] {
        fastest = std::max(fastest, car.speedKmh());
        return false;
    });
    EXPECT_EQ(car.gear(), Gearbox::kReverse);
    EXPECT_LT(car.forwardSpeed(), -5);
    EXPECT_LE(fastest, car.maxReverseSpeed + 1);

    // Throttle: it stops, goes back to first and drives forwards.
    w.axis("Vertical", 1);
    w.run(5);
    EXPECT_GE(car.gear(), 1);
    EXPECT_GT(car.forwardSpeed(), 3);
}

TEST_F(Driving, NitrousRaisesAccelerationWhileOnAndStopsWhenSwitchedOffOrEmpty) {
    // Two identical cars side by side on the same script; one of them asks for the boost.
    struct Scripted : CarDriver {
        CarInput in;
        CarInput drive(CarController&, float) override { return in; }
    };
    Scripted base, boost;
    auto& plain = w.spawnCar({-6, 0, 0}, kOpenHeading, false);
    auto& boosted = w.spawnCar({6, 0, 0}, kOpenHeading, false);
    plain.setDriver(&base);
    boosted.setDriver(&boost);
    w.run(0.5);
    // Up to speed first: low in first gear the tyres, not the engine, set the pace.
    base.in.throttle = boost.in.throttle = 1;
    w.run(20, [&] { return plain.speedKmh() >= 80; });
    ASSERT_NEAR(boosted.speedKmh(), plain.speedKmh(), 0.5f);

    boost.in.nitrous = true;
    float from = plain.speedKmh();
    w.run(2);
    EXPECT_TRUE(boosted.boosting());
    EXPECT_FALSE(plain.boosting());
    float plainGain = plain.speedKmh() - from, boostGain = boosted.speedKmh() - from;
    std::printf("80 km/h + 2 s: %.1f km/h plain, %.1f km/h with nitrous\n", plainGain, boostGain);
    EXPECT_GT(boostGain, plainGain * 1.3f);
    float tankBefore = boosted.nitrousLeft();
    // Two seconds of boost (less the shifts, which it sits out) from a full tank.
    EXPECT_LT(tankBefore, 1 - 1.5f / boosted.nitrousCapacity);
    EXPECT_GE(tankBefore, 1 - 2 / boosted.nitrousCapacity - 1e-3f);

    // Switched off, the boost ends at once: the car pulls no harder than without it (the plain
    // car, slower and so in a lower gear, is allowed its edge), and the tank is left alone.
    boosted.nitrous = false;
    w.frame();
    EXPECT_FALSE(boosted.boosting());
    float p0 = plain.speedKmh(), b0 = boosted.speedKmh();
    w.run(1);
    EXPECT_LT(boosted.speedKmh() - b0, 0.6f * boostGain / 2);
    EXPECT_LE(boosted.speedKmh() - b0, (plain.speedKmh() - p0) * 1.3f);
    EXPECT_GE(boosted.nitrousLeft(), tankBefore);

    // On again, it boosts until the tank is dry, and then no more.
    boosted.nitrous = true;
    w.run(boosted.nitrousCapacity);
    EXPECT_FLOAT_EQ(boosted.nitrousLeft(), 0);
    EXPECT_FALSE(boosted.boosting());
    plain.setDriver(nullptr);
    boosted.setDriver(nullptr);
}

TEST_F(Driving, TheNitrousKeyAsksForTheBoost) {
    auto& car = spawn();
    w.input->keyEvent("Left Shift", true);
    w.axis("Vertical", 1);
    w.run(1);
    EXPECT_TRUE(car.boosting());
    w.input->keyEvent("Left Shift", false);
    w.run(0.1);
    EXPECT_FALSE(car.boosting());
}

// One handbrake turn at 60 km/h; returns the yaw turned (degrees) and the fastest spin (rad/s).
struct Turn {
    float yaw = 0;
    float maxSpin = 0;
};
Turn handbrakeTurn(DriveWorld& w, CarController& car, bool handbrake, double seconds = 2.5) {
    w.axis("Vertical", 1);
    w.run(20, [&] { return car.speedKmh() >= 60; });
    float start = yawOf(car.transform());
    w.axis("Vertical", 0);
    w.axis("Horizontal", 1);
    w.axis("Jump", handbrake ? 1.0f : 0.0f);
    Turn t;
    w.run(seconds, [&] {
        t.maxSpin = std::max(t.maxSpin, car.body()->angularVelocity().length());
        return false;
    });
    t.yaw = turned(start, yawOf(car.transform()));
    w.releaseAxes();
    return t;
}

TEST_F(Driving, AHandbrakeTurnRotatesTheCarFarMoreThanSteeringAlone) {
    auto& a = spawn({-20, 0, 0});
    Turn steered = handbrakeTurn(w, a, false, 1.2);
    DriveWorld w2;
    auto& b = w2.spawnCar({-20, 0, 0}, kOpenHeading);
    w2.run(0.5);
    Turn pulled = handbrakeTurn(w2, b, true, 1.2);
    std::printf("in 1.2 s at 60 km/h: steering %.0f°, with the handbrake %.0f°\n", steered.yaw, pulled.yaw);
    EXPECT_GT(steered.yaw, 10);  // right is positive
    EXPECT_GT(pulled.yaw, 60);
    EXPECT_GT(pulled.yaw, steered.yaw * 1.5f);
    // It stays on its wheels.
    EXPECT_GT(b.transform().up().y, 0.9f);
}

TEST(DrivingSettings, TheMaximumAngularVelocityOfTheSharedSettingsLimitsSpin) {
    for (float cap : {2.0f, 0.6f}) {
        DriveWorld w;
        VehicleSettings::shared(w.engine).maxAngularVelocity = cap;
        auto& car = w.spawnCar({}, kOpenHeading);
        w.run(0.5);
        EXPECT_FLOAT_EQ(car.body()->maxAngularVelocity, cap);
        Turn t = handbrakeTurn(w, car, true);
        std::printf("cap %.1f rad/s: spun at most %.2f rad/s, turned %.0f°\n", cap, t.maxSpin, t.yaw);
        EXPECT_LE(t.maxSpin, cap + 0.02f) << "cap " << cap;
        EXPECT_GT(t.maxSpin, std::min(cap, 1.0f) * 0.9f) << "the turn should reach the cap " << cap;
        // Set after the car exists, a new value waits for the next car.
        VehicleSettings::shared(w.engine).maxAngularVelocity = 5;
        w.run(0.1);
        EXPECT_FLOAT_EQ(car.body()->maxAngularVelocity, cap);
    }
}

TEST_F(Driving, FullBrakesStopFromHundredStraightAndShort) {
    auto& car = spawn();
    accelerateTo(car, 100);
    Vec3 from = car.transform().position();
    float yaw = yawOf(car.transform());
    w.axis("Vertical", -1);
    w.run(10, [&] { return car.speedKmh() < 0.5f; });
    float distance = ic::distance(from, car.transform().position());
    std::printf("100-0 km/h: %.1f m\n", distance);
    EXPECT_LT(distance, 48);
    EXPECT_GT(distance, 33);
    EXPECT_NEAR(turned(yaw, yawOf(car.transform())), 0, 2);
}

TEST_F(Driving, AParkedCarHoldsOnTheSlope) {
    Vec3 on = w.track.slopeCenter;
    // Nose up the slope, which rises along +Z.
    auto& car = w.spawnCar(on + Vec3{0, 0.05f, 0});
    car.transform().setRotation(Quat::euler(-w.track.slopeDegrees, 0, 0));
    w.run(1.5);
    Vec3 settled = car.transform().position();
    w.run(10);
    EXPECT_LT(ic::distance(settled, car.transform().position()), 0.1f);
}

TEST_F(Driving, TheAutomationViewReportsSpeedAndTopSpeed) {
    auto& car = spawn();
    accelerateTo(car, 50);
    nlohmann::json out;
    car.inspect(out);
    EXPECT_NEAR(out["speedKmh"].get<float>(), car.body()->velocity().length() * 3.6f, 0.01f);
    EXPECT_FLOAT_EQ(out["topSpeed"].get<float>(), car.topSpeed);
    car.stage({{"topSpeed", 100}, {"nitrous", false}});
    EXPECT_FLOAT_EQ(car.topSpeed, 100);
    EXPECT_FALSE(car.nitrous);
    // Bad values are refused with an error and change nothing.
    w.engine.log().clear();
    car.stage({{"topSpeed", -5}, {"nitrous", "yes"}});
    EXPECT_FLOAT_EQ(car.topSpeed, 100);
    EXPECT_FALSE(car.nitrous);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "topSpeed"));
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "nitrous"));
}

TEST_F(Driving, NonsenseFromADriverIsIgnoredAndACarWithoutWheelsSaysSo) {
    auto& car = spawn();
    struct Broken : CarDriver {
        CarInput drive(CarController&, float) override { return {std::nanf(""), INFINITY, -3, std::nanf(""), true}; }
    } broken;
    car.gameObject().getComponent<PlayerCarInput>()->setEnabled(false);
    car.setDriver(&broken);
    w.run(3);
    Vec3 p = car.transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Whatever is not a finite number counts as nothing; the rest is held to its range.
    EXPECT_FLOAT_EQ(car.lastInput().steer, 0);
    EXPECT_FLOAT_EQ(car.lastInput().throttle, 0);
    EXPECT_FLOAT_EQ(car.lastInput().brake, 0);
    EXPECT_FLOAT_EQ(car.lastInput().handbrake, 0);
    car.setDriver(nullptr);

    w.engine.log().clear();
    GameObject& bare = w.engine.createObject("Bare");
    bare.addComponent<Rigidbody>();
    auto& lonely = bare.addComponent<CarController>();
    w.run(0.5);
    EXPECT_FALSE(lonely.ready());
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "four PhysicsWheels"));
}

}  // namespace
