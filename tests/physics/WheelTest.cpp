// The wheel and tyre as a driver feels them: rolling, driving, braking, holding still, cornering,
// energy, and staying sane at other step lengths and upside down.

#include "PhysicsFixture.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <vector>

using namespace ic;
using namespace ic::test;

namespace {

// Feeds the expected accelerations and the potential energy below, so the bounds hold only while
// the world's own gravity has this value.
constexpr float kG = 9.81f;
constexpr float kGrip = 1.1f;  // the test car's μ

// GoogleTest makes a fresh fixture object for each test, so each one starts with its own engine,
// world and track and nothing carries over from the test before.
class WheelTest : public PhysicsTest {
protected:
    void SetUp() override { buildTrack(); }

    // Holds the speed with rear-wheel torque, as a cruise control would.
    void cruise(Car& car, float speed, double secondsToRun) {
        // Truncates where seconds() rounds, so a quotient just under a whole number runs one step
        // fewer.
        const int steps = static_cast<int>(secondsToRun / Time::kFixedStep);
        for (int i = 0; i < steps; ++i) {
            // Proportional control, limited so that a large error cannot simply spin the tyres:
            // 0.1 m/s too slow gives 200 N·m per rear wheel, and the limit of 800 is reached at an
            // error of 0.4 m/s. Above the target speed the torque turns negative and slows the
            // car.
            const float torque = std::clamp((speed - car.forwardSpeed()) * 2000.0f, -800.0f, 800.0f);
            car.motor(0, torque);
            step();
        }
    }

    // Spin inertia of a solid disc, ½·m·r²: a 20 kg wheel of 0.34 m radius has 1.156 kg·m². The
    // predictions hold only if the simulated wheel uses the same formula.
    float wheelInertia(const PhysicsWheel& w) const { return 0.5f * w.mass * w.radius * w.radius; }
};

// ---- rolling ---------------------------------------------------------------------------

TEST_F(WheelTest, CoastingWheelsTurnAtRoadSpeedWithoutSlip) {
    Car car(engine, {0, 0, 0});
    // Lets the suspension settle first, so that the launch starts from a car at rest on its
    // springs.
    seconds(1);
    car.launch(20);
    seconds(2);
    const float v = car.forwardSpeed();
    ASSERT_GT(v, 18.0f);
    for (PhysicsWheel* w : car.wheels) {
        // Converts road speed to turns per minute through the circumference: 20 m/s on a 0.34 m
        // wheel is about 562 rpm, and the 1 % tolerance is then about 5.6 rpm.
        const float expected = 60 * v / (2 * kPi * w->radius);
        EXPECT_NEAR(w->rpm(), expected, 0.01f * expected) << w->gameObject().name();
        EXPECT_LT(std::fabs(w->contact().forwardSlip), 0.01f) << w->gameObject().name();
        EXPECT_LT(std::fabs(w->contact().sidewaysSlip), 0.01f) << w->gameObject().name();
        EXPECT_TRUE(w->isGrounded());
    }
}

// ---- drive -----------------------------------------------------------------------------

struct DriveCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    float front, rear;  // N·m per wheel
};

// WheelTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class DriveTest : public WheelTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveTest, ConstantTorqueGivesTheAccelerationTorqueRadiusAndMassPredict) {
    const DriveCase& c = GetParam();
    TestCarOptions o;
    Car car(engine, {0, 0, 0}, 0, o);
    seconds(1);
    car.motor(c.front, c.rear);
    seconds(1);  // past the first surge of wheel spin-up and pitch
    const float v0 = car.forwardSpeed();
    seconds(3);
    const float a = (car.forwardSpeed() - v0) / 3.0f;
    // Tyre forces push the car; the wheels' spin inertia and rolling resistance hold it back.
    const PhysicsWheel& w = *car.wheels[0];
    // Two wheels per axle, each pushing with torque / radius: Rear300 gives 2 · 300 / 0.34, about
    // 1765 N. Reverse300 gives the same with a minus sign.
    const float thrust = 2 * (c.front + c.rear) / w.radius;
    // Takes the sign of the thrust so that the subtraction below shrinks its magnitude in reverse
    // as well.
    const float rolling = std::copysign(w.rollingResistance * o.mass * kG, thrust);
    // Each wheel must be spun up as well as carried along, which acts like an extra mass of
    // inertia / r². For a disc that is half the wheel's mass, so four wheels add twice the mass of
    // one.
    const float expected = (thrust - rolling) / (o.mass + 4 * wheelInertia(w) / (w.radius * w.radius));
    EXPECT_NEAR(a, expected, 0.05f * std::fabs(expected));
    // The prediction assumes rolling tyres; with large slip, part of the torque would go into
    // spinning up the wheels instead of moving the car.
    for (PhysicsWheel* wheel : car.wheels) EXPECT_LT(std::fabs(wheel->contact().forwardSlip), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Torques, DriveTest,
                         ::testing::Values(DriveCase{"Rear300", 0, 300}, DriveCase{"Rear700", 0, 700},
                                           DriveCase{"Front400", 400, 0}, DriveCase{"AllFour200", 200, 200},
                                           DriveCase{"Reverse300", 0, -300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WheelTest, ExcessTorqueOnLowGripSpinsTheDrivenWheels) {
    const float ice = 0.3f;
    // Tuning is read at every step: ice from the start, or under a car that already rolls.
    for (bool iceLater : {false, true}) {
        TestCarOptions o;
        if (!iceLater) o.grip = ice;
        Car car(engine, {0, 0, 0}, 0, o);
        seconds(1);
        if (iceLater)
            for (PhysicsWheel* w : car.wheels) w->forwardFriction.grip = w->sidewaysFriction.grip = ice;
        car.motor(0, 1500);
        seconds(1);
        const float slipLimit = 0.3f;  // a typical skid threshold for the drive model
        EXPECT_GT(car.wheels[2]->contact().forwardSlip, slipLimit) << "ice later: " << iceLater;
        EXPECT_GT(car.wheels[3]->contact().forwardSlip, slipLimit) << "ice later: " << iceLater;
        EXPECT_LT(std::fabs(car.wheels[0]->contact().forwardSlip), 0.05f);  // undriven fronts just roll
        // Spinning tyres cannot push harder than the grip allows.
        EXPECT_LT(car.forwardSpeed(), 1.0f * ice * kG) << "ice later: " << iceLater;
        engine.destroyImmediate(*car.root);
    }
}

TEST_F(WheelTest, FullBrakeAt20LocksTheWheelsAndSlidesToAStopNearMuG) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    car.launch(20);
    step(5);
    car.brake(FLT_MAX);  // what the handbrake at full pull asks for
    // Leaves out the moments in which the wheels are still being braked to a halt; the measurement
    // starts once the speed is below 18 m/s.
    until([&] { return car.forwardSpeed() < 18; }, 2);
    bool locked = true;
    const double t = until(
        [&] {
            // until() calls this before each step, so the lock is checked all the way down and one
            // turning wheel makes the flag false for good. A locked wheel has a slip near -1.
            for (PhysicsWheel* w : car.wheels) locked = locked && w->rpm() == 0 && w->contact().forwardSlip < -0.9f;
            return car.forwardSpeed() < 5;
        },
        5);
    EXPECT_TRUE(locked);
    // 13 is the speed lost between the two thresholds, 18 - 5 m/s. The bounds below are about 8.6
    // and 10.8 m/s², so the slide has to take roughly 1.2 to 1.5 s.
    const float decel = 13.0f / static_cast<float>(t);
    // A locked tyre slides at the tail of its curve, somewhat below its peak grip.
    EXPECT_GT(decel, 0.8f * kGrip * kG);
    EXPECT_LT(decel, 1.0f * kGrip * kG);
    EXPECT_LT(std::fabs(car.root->transform().position().x), 0.05f) << "a straight stop stays straight";
}

TEST_F(WheelTest, TrafficBrakeTorqueStopsTheCarWithoutRockingOrChatter) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    // 30 km/h in metres per second, about 8.3.
    car.launch(30 / 3.6f);
    step(5);
    car.brake(2150);
    int lockChanges = 0;
    bool wasLocked = false;
    const double stopTime = until(
        [&] {
            const bool lockedNow = car.wheels[2]->rpm() == 0;
            // Counts changes in either direction. The first lock counts as one, so the limit of 1
            // below leaves no room for a release and a second lock.
            lockChanges += lockedNow != wasLocked;
            wasLocked = lockedNow;
            return car.forwardSpeed() < 0.02f;
        },
        5);
    // until() returns about 5 s when the car has not stopped, so this also catches a stop that
    // does not happen.
    ASSERT_LT(stopTime, 2.0);
    EXPECT_LE(lockChanges, 1) << "the locked wheel must stay locked until the car stops";
    const Vec3 stopped = car.position();
    // Starts at zero so that only backward motion can lower it.
    float slowest = 0;
    for (int i = 0; i < 150; ++i) {
        step();
        slowest = std::min(slowest, car.forwardSpeed());
        for (PhysicsWheel* w : car.wheels) ASSERT_EQ(w->rpm(), 0.0f);
    }
    EXPECT_GT(slowest, -0.1f) << "no rolling back after the stop";
    EXPECT_LT(distance(car.position(), stopped), 0.03f);
    EXPECT_LT(car.body->velocity().length(), 0.005f);
}

// ---- rest ------------------------------------------------------------------------------

class RestTest : public WheelTest {
protected:
    // Keeps the car awake: a sleeping body stops, and sleep must not hide a creep.
    void awake(Car& car, double s) {
        for (int i = 0; i < static_cast<int>(s / Time::kFixedStep); ++i) {
            // Repeated before each step because the body may fall asleep again after any of them.
            car.body->wakeUp();
            step();
        }
    }

    // A car resting on the slope, heading 0 = uphill, 90 = across.
    Car onSlope(float heading) {
        // The negative angle about the right axis lifts the nose, which is what makes heading 0
        // face uphill.
        const Quat tilt = Quat::angleAxis(-track.slopeDegrees, Vec3::right());
        const Vec3 normal = tilt * Vec3::up();
        Car car(engine, {0, 0, 0});
        // The rightmost rotation acts first: the car turns about its own up axis, then car and
        // heading are tilted together onto the slope. In the other order a car at 90 degrees would
        // not lie flat on it. The offset along the normal puts it at its resting height, so it
        // does not drop onto its springs.
        car.body->teleport(track.slopeCenter + normal * testCarRestHeight(),
                           tilt * Quat::angleAxis(heading, Vec3::up()));
        // Copies only pointers; the engine owns the object, so the caller has to destroy it when
        // another car needs the place.
        return car;
    }
};

TEST_F(RestTest, BrakedCarOnA15DegreeSlopeDoesNotCreep) {
    for (float heading : {0.0f, 180.0f}) {
        Car car = onSlope(heading);
        car.brake(2150);
        // The suspension and tyres may give a little as they take up the load; only movement after
        // that counts as creep.
        awake(car, 2);
        const Vec3 start = car.position();
        awake(car, 10);
        // Gravity pulls along a 15 degree slope with 9.81 · sin 15°, about 2.54 m/s², so even a
        // small unbalanced part of it would show in ten seconds.
        EXPECT_LT(distance(car.position(), start), 0.02f) << "heading " << heading;
        // The next heading puts its car in the same place, where the two would collide.
        engine.destroyImmediate(*car.root);
    }
}

TEST_F(RestTest, CarAcrossASlopeDoesNotSlideSideways) {
    Car car = onSlope(90);  // no brakes: only the tyres' side grip holds it
    awake(car, 2);
    const Vec3 start = car.position();
    awake(car, 10);
    EXPECT_LT(distance(car.position(), start), 0.02f);
}

TEST_F(RestTest, CarOnFlatGroundSettlesWithoutJitter) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    const Vec3 start = car.position();
    float fastest = 0, fastestWheel = 0;
    for (int i = 0; i < 250; ++i) {
        car.body->wakeUp();
        step();
        // The peaks catch a shake that returns to where it began; the distance check at the end
        // catches a slow drift that stays under the speed limits.
        fastest = std::max(fastest, car.body->velocity().length());
        for (PhysicsWheel* w : car.wheels) fastestWheel = std::max(fastestWheel, std::fabs(w->rpm()));
    }
    EXPECT_LT(fastest, 0.005f);
    EXPECT_LT(fastestWheel, 0.2f);
    EXPECT_LT(distance(car.position(), start), 0.001f);
}

// ---- cornering -------------------------------------------------------------------------

TEST_F(WheelTest, SidewaysSlipHasTheSignOfTheTurnAndGrowsWithSpeed) {
    for (float steer : {6.0f, -6.0f}) {
        float previous = 0;
        for (float speed : {8.0f, 12.0f, 16.0f}) {
            Car car(engine, {0, 0, 0});
            step(25);
            car.launch(speed);
            car.steer(steer);
            cruise(car, speed, 3);
            for (PhysicsWheel* w : car.wheels) {
                const float slip = w->contact().sidewaysSlip;
                EXPECT_GT(slip * steer, 0) << w->gameObject().name() << " steer " << steer << " at " << speed;
            }
            const float front = std::fabs(car.wheels[0]->contact().sidewaysSlip +
                                          car.wheels[1]->contact().sidewaysSlip);
            EXPECT_GT(front, previous) << "steer " << steer << " at " << speed;
            previous = front;
            engine.destroyImmediate(*car.root);
        }
    }
}

// ---- energy ----------------------------------------------------------------------------

// Kinetic (body and wheel spin), gravitational and suspension energy.
double mechanicalEnergy(const Car& car) {
    const Rigidbody& b = *car.body;
    const Vec3 v = b.velocity();
    // The inertia tensor holds three values along the body's own axes, so the spin has to be
    // turned into that frame before they are combined.
    const Vec3 wLocal = b.rotation().inverse() * b.angularVelocity();
    const Vec3 i = b.inertiaTensor();
    double e = 0.5 * b.mass * v.lengthSquared();
    e += 0.5 * (i.x * wLocal.x * wLocal.x + i.y * wLocal.y * wLocal.y + i.z * wLocal.z * wLocal.z);
    // Height is measured from the world's zero; the offset is harmless because only differences
    // between steps are compared.
    e += b.mass * kG * b.worldCenterOfMass().y;
    for (const PhysicsWheel* w : car.wheels) {
        const double inertia = 0.5 * w->mass * w->radius * w->radius;
        e += 0.5 * inertia * w->angularVelocity() * w->angularVelocity();
        // A wheel in the air has no ground to press its spring against, so only grounded wheels
        // count.
        if (w->isGrounded()) e += 0.5 * w->spring * w->compression() * w->compression();
    }
    return e;
}

TEST_F(WheelTest, CoastingCarNeverGainsEnergy) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    car.launch(20);
    // A slight turn brings in the sideways tyre forces, which could also feed energy into the car.
    car.steer(4);
    double last = mechanicalEnergy(car);
    for (int i = 0; i < 300; ++i) {
        step();
        const double e = mechanicalEnergy(car);
        ASSERT_LE(e, last + 2.0) << "step " << i;  // 2 J of slack on some 300 kJ
        // Keeps the lowest energy so far, so the slack cannot add up: a gain of 1 J per step
        // reaches the limit after two steps and fails on the third.
        last = std::min(last, e);
    }
    EXPECT_LT(car.forwardSpeed(), 20.0f);
}

TEST_F(WheelTest, DroppedCarBouncesLowerEachTime) {
    const float rest = testCarRestHeight();
    Car car(engine, {0, 1.0f, 0});
    std::vector<float> peaks;
    float prev = car.position().y, prevSlope = 0;
    for (int i = 0; i < 250; ++i) {
        step();
        const float y = car.position().y;
        const float slope = y - prev;
        // A peak is the last sample before rising turns to falling: heights 0.50, 0.56, 0.55
        // record 0.56. The slope starts at zero, so the release point is not taken for a rebound.
        if (prevSlope > 0 && slope <= 0) peaks.push_back(prev);
        prev = y;
        prevSlope = slope;
    }
    // Has to stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(peaks.empty());
    EXPECT_LT(peaks.front() - rest, 0.5f * 1.0f) << "the first rebound keeps less than half the drop";
    for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LT(peaks[i], peaks[i - 1]);
    EXPECT_NEAR(car.position().y, rest, 0.01f);
}

// ---- robustness ------------------------------------------------------------------------

struct StopCase {
    const char* name;
    float brake;
};

// Needs no shared fixture: each step length is run in a world of its own.
class StoppingDistance : public ::testing::TestWithParam<StopCase> {};

// Builds everything anew for each call, so the runs differ in nothing but step length and brake
// torque.
float stoppingDistance(double dt, float brake) {
    Engine engine{quietConfig()};
    auto& world = engine.addService(std::make_unique<PhysicsWorld>(engine));
    buildTestTrack(engine);
    Car car(engine, {0, 0, 0});
    // Rounds because 1 / dt may miss the whole number slightly; the settling time and the limit
    // below then last equally long at each step length.
    const int perSecond = static_cast<int>(std::lround(1 / dt));
    for (int i = 0; i < perSecond; ++i) world.step(dt);
    car.launch(20);
    const Vec3 start = car.position();
    car.brake(brake);
    // The ten-second limit ends the loop even if the brake does not bring the car to a halt.
    for (int i = 0; i < 10 * perSecond && car.forwardSpeed() > 0.01f; ++i) world.step(dt);
    return distance(car.position(), start);
}

TEST_P(StoppingDistance, BarelyDependsOnTheStepLength) {
    std::vector<float> d;
    for (double dt : {1.0 / 50, 1.0 / 100, 1.0 / 200}) d.push_back(stoppingDistance(dt, GetParam().brake));
    const float lo = *std::min_element(d.begin(), d.end()), hi = *std::max_element(d.begin(), d.end());
    // Spread relative to the shortest stop: 20.0, 20.3 and 20.5 m give 0.5 / 20, or 2.5 %, and
    // pass.
    EXPECT_LT((hi - lo) / lo, 0.03f) << d[0] << " " << d[1] << " " << d[2];
}

// Covers both braking regimes: a torque no tyre can turn against, and one of 900 N·m that asks for
// about 2650 N per wheel at a radius of 0.34 m.
INSTANTIATE_TEST_SUITE_P(Brakes, StoppingDistance,
                         ::testing::Values(StopCase{"Locked", FLT_MAX}, StopCase{"BelowLock", 900}),
                         [](const auto& info) { return std::string(info.param.name); });

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(WheelTest, UpsideDownCarStaysFiniteAndFeelsNoGround) {
    Car car(engine, {0, 0, 0});
    car.body->teleport({0, 1.5f, 0}, Quat::angleAxis(180, Vec3::forward()));
    for (int i = 0; i < 150; ++i) {
        car.motor(500, 500);
        car.steer(i % 50 < 25 ? 30.0f : -30.0f);
        // The brake switches every 20 steps and the steering every 25, so the first 50 steps
        // already contain both steering directions with the brake on and off.
        car.brake(i % 40 < 20 ? 0.0f : FLT_MAX);
        step();
        ASSERT_TRUE(finite(car.position())) << "step " << i;
        for (PhysicsWheel* w : car.wheels) {
            ASSERT_TRUE(std::isfinite(w->rpm()));
            ASSERT_TRUE(finite(w->worldPosition()));
        }
    }
    for (PhysicsWheel* w : car.wheels) {
        EXPECT_FALSE(w->isGrounded());
        // A wheel off the ground must report a cleared contact, not the last surface it touched.
        EXPECT_EQ(w->contact().normal, Vec3{});
    }
    EXPECT_LT(car.position().y, 1.0f) << "it lies on its roof";
}

// Whatever a crash (or a bad staging) does to the body's spin, a second of steps leaves the
// car, its wheels and its contacts finite.
TEST_F(WheelTest, HugeSpinOfTheBodyKeepsEverythingFinite) {
    // These values are finite, but squaring any of them as a float overflows to infinity, and 3e38
    // lies just below the largest float.
    for (Vec3 spin : {Vec3{1e30f, 1e30f, 1e30f}, Vec3{0, 1e30f, 0}, Vec3{-3e38f, 0, 3e38f}}) {
        SCOPED_TRACE(testing::Message() << spin.x << " " << spin.y << " " << spin.z);
        Car car(engine, {0, 0, 0});
        seconds(0.5);
        car.motor(400, 400);
        car.body->setAngularVelocity(spin);
        for (int i = 0; i < 50; ++i) {
            step();
            ASSERT_TRUE(finite(car.position())) << "step " << i;
            ASSERT_TRUE(finite(car.body->velocity()) && finite(car.body->angularVelocity())) << "step " << i;
            for (PhysicsWheel* w : car.wheels) {
                ASSERT_TRUE(std::isfinite(w->rpm())) << "step " << i;
                ASSERT_TRUE(finite(w->worldPosition())) << "step " << i;
                ASSERT_TRUE(std::isfinite(w->contact().forwardSlip) && std::isfinite(w->contact().sidewaysSlip));
                ASSERT_TRUE(std::isfinite(w->contact().force));
            }
        }
        engine.destroyImmediate(*car.root);
    }
}

TEST_F(WheelTest, WheelsPushBackOnTheBodyTheyDriveOn) {
    // A plank on ice: whatever pushes the car forward must push the plank back.
    GameObject& plank = engine.createObject("plank");
    // The plank is 0.2 m thick, so this centre puts its underside at zero and its top at 0.2 m,
    // the height the car is placed at.
    plank.transform().setPosition({0, 0.1f, 0});
    auto& pb = plank.addComponent<Rigidbody>();
    pb.mass = 600;
    auto& pc = plank.addComponent<BoxCollider>();
    pc.size = {3, 0.2f, 30};
    // With no friction the ground takes up no momentum, which is what lets the sum at the end come
    // out near zero.
    pc.friction = 0;
    Car car(engine, {0, 0.2f, -8});
    seconds(1);
    // Subtracted later so that any drift left over from settling is not counted as drive.
    const float plankBefore = pb.velocity().z, carBefore = car.body->velocity().z;
    car.motor(0, 400);
    seconds(1.5);
    const float dCar = car.body->velocity().z - carBefore, dPlank = pb.velocity().z - plankBefore;
    EXPECT_GT(dCar, 0.5f);
    EXPECT_LT(dPlank, -0.5f);
    // Momentum: the spinning wheels carry a little, the rest is shared between car and plank.
    const float carMomentum = car.body->mass * dCar, plankMomentum = pb.mass * dPlank;
    // If the car gains 1000 kg·m/s, the plank must have gained between 950 and 1050 the other way.
    EXPECT_NEAR(carMomentum + plankMomentum, 0, 0.05f * carMomentum);
}

TEST_F(WheelTest, CarJumpsTheRampAndLandsOnItsWheels) {
    // Forty metres of run-up take a little under two seconds at 22 m/s; the rest of the 250 steps
    // is for the flight, the landing and the springs to settle.
    Car car(engine, track.rampFoot + Vec3{0, 0, -40});
    seconds(1);
    car.launch(22);
    float highest = 0;
    bool airborne = false;
    for (int i = 0; i < 250; ++i) {
        step();
        highest = std::max(highest, car.position().y);
        bool anyGrounded = false;
        for (PhysicsWheel* w : car.wheels) anyGrounded = anyGrounded || w->isGrounded();
        // Set only when all four wheels are off the ground in the same step, so lifting one axle
        // is not enough.
        airborne = airborne || !anyGrounded;
    }
    EXPECT_TRUE(airborne) << "it left the ground";
    EXPECT_GT(highest, 2.0f);
    EXPECT_GT(car.root->transform().up().y, 0.95f) << "upright after landing";
    for (PhysicsWheel* w : car.wheels) EXPECT_TRUE(w->isGrounded());
    EXPECT_NEAR(car.position().y, testCarRestHeight(), 0.05f);
}

TEST_F(WheelTest, FrozenCarMovedByItsTransformRollsItsWheelsButPushesNothing) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    car.body->setKinematic(true);
    for (int i = 0; i < 50; ++i) {  // carried along at 5 m/s, as a replicated copy might be
        // No velocity is set, so the wheels can take their speed only from how far the body has
        // moved: 0.1 m per 0.02 s step. At 0.34 m radius that is about 140 rpm.
        car.root->transform().translate({0, 0, 0.1f});
        step();
    }
    for (PhysicsWheel* w : car.wheels) {
        EXPECT_TRUE(w->isGrounded());
        EXPECT_NEAR(w->rpm(), 60 * 5 / (2 * kPi * w->radius), 1.0f);
    }
    step(5);
    EXPECT_NEAR(car.wheels[0]->rpm(), 0, 1e-3f) << "parked again";
}

TEST_F(WheelTest, SameInputsGiveTheSameDriveEveryTime) {
    auto drive = [](Engine& e, PhysicsWorld& w) {
        buildTestTrack(e);
        Car car(e, {0, 0, 0});
        for (int i = 0; i < 300; ++i) {
            car.motor(0, i < 150 ? 600.0f : 0.0f);
            car.steer(i % 100 < 50 ? 12.0f : -8.0f);
            car.brake(i > 250 ? 1500.0f : 0.0f);
            w.step(Time::kFixedStep);
        }
        return std::make_pair(car.position(), car.root->transform().rotation());
    };
    // Two engines exist side by side, so state shared between them could also make the drives
    // differ.
    Engine a{quietConfig()}, b{quietConfig()};
    auto& wa = a.addService(std::make_unique<PhysicsWorld>(a));
    auto& wb = b.addService(std::make_unique<PhysicsWorld>(b));
    const auto ra = drive(a, wa);
    const auto rb = drive(b, wb);
    // Compared exactly, without tolerance: a rounding difference in any step would grow over the
    // drive.
    EXPECT_EQ(ra.first, rb.first);
    EXPECT_EQ(ra.second, rb.second);
    // Guards against two cars that agree only because neither moved.
    EXPECT_GT(ra.first.length(), 10.0f);
}

// ---- many cars in one world ---------------------------------------------------------------

// Where a car ends up, to the last bit, and its wheels' spin.
struct Trace {
    Vec3 position;
    Quat rotation;
    std::array<float, 4> spin;
    bool operator==(const Trace&) const = default;
};

Trace traceOf(const Car& car) {
    Trace t{car.position(), car.root->transform().rotation(), {}};
    for (int i = 0; i < 4; ++i) t.spin[static_cast<size_t>(i)] = car.wheels[static_cast<size_t>(i)]->angularVelocity();
    return t;
}

// A drive of throttle, steering and braking that differs from car to car by its phase.
void driveStep(Car& car, float phase, int step) {
    car.motor(0, step < 150 ? 500.0f + 100.0f * phase : 0.0f);
    car.steer(12.0f * std::sin(0.02f * static_cast<float>(step) + phase));
    car.brake(step > 250 ? 1500.0f : 0.0f);
}

// The world steps its cars a few at a time where nothing ties them together; every car must
// still drive exactly, bit for bit, as it would alone.
TEST(ManyCars, EachCarDrivesExactlyAsItWouldAlone) {
    struct Start {
        Vec3 at;
        float phase;
    };
    // Five: a full group of four and one more.
    const std::vector<Start> starts{{{-60, 0, -60}, 0.0f},
                                    {{0, 0, 0}, 0.7f},
                                    {{60, 0, -60}, 1.4f},
                                    {{-60, 0, 60}, 2.1f},
                                    {{60, 0, 60}, 2.8f}};
    auto run = [](const std::vector<Start>& fleet) {
        Engine e{quietConfig()};
        auto& w = e.addService(std::make_unique<PhysicsWorld>(e));
        buildTestTrack(e);
        std::vector<Car> cars;
        for (const Start& s : fleet) cars.emplace_back(e, s.at);
        for (int i = 0; i < 300; ++i) {
            for (size_t c = 0; c < cars.size(); ++c) driveStep(cars[c], fleet[c].phase, i);
            w.step(Time::kFixedStep);
        }
        std::vector<Trace> out;
        for (const Car& c : cars) out.push_back(traceOf(c));
        return out;
    };
    const std::vector<Trace> together = run(starts);
    for (size_t c = 0; c < starts.size(); ++c) {
        EXPECT_EQ(run({starts[c]}).front(), together[c]) << "car " << c;
        EXPECT_GT(distance(together[c].position, starts[c].at), 10.0f) << "car " << c << " drove";
    }
}

// A car parked on another car's roof pushes it down and is carried along: the pair behaves as
// when each is stepped alone, one after the other, whatever cars are stepped beside them.
TEST(ManyCars, ACarOnAnotherCarsRoofMovesAsIfSteppedAlone) {
    // A frozen car between two others ends the group before it: the one after it is stepped
    // after the one before it is done, which is what stepping alone means.
    enum Role { kBottom, kTop, kBystander, kFrozen };
    auto run = [](std::vector<Role> order) {
        Engine e{quietConfig()};
        auto& w = e.addService(std::make_unique<PhysicsWorld>(e));
        buildTestTrack(e);
        std::array<Car, 4> cars;
        for (Role r : order) {
            // The roof is 0.3 m above the chassis centre; the top car's wheels hang just above it.
            const Vec3 at = r == kBottom   ? Vec3{0, 0, 0}
                            : r == kTop    ? Vec3{0, 0.35f + testCarRestHeight(), 0}
                            : r == kFrozen ? Vec3{-60, 0, -60}
                                           : Vec3{60, 0, 60};
            cars[r] = Car(e, at);
        }
        if (cars[kFrozen].body) cars[kFrozen].body->setKinematic(true);
        cars[kTop].brake(3000);  // parked
        for (int i = 0; i < 150; ++i) {
            cars[kBottom].motor(0, i < 50 ? 300.0f : 0.0f);
            w.step(Time::kFixedStep);
        }
        for (PhysicsWheel* wh : cars[kTop].wheels) EXPECT_EQ(wh->contact().object, cars[kBottom].root);
        return std::make_pair(traceOf(cars[kBottom]), traceOf(cars[kTop]));
    };
    // The order the cars joined the world decides which feels the other first, as it always has.
    struct Case {
        std::vector<Role> together, apart;
    };
    for (const Case& c : {Case{{kBottom, kTop, kBystander}, {kBottom, kFrozen, kTop, kBystander}},
                          Case{{kBystander, kBottom, kTop}, {kBystander, kBottom, kFrozen, kTop}},
                          Case{{kTop, kBottom, kBystander}, {kTop, kFrozen, kBottom, kBystander}}}) {
        const bool topFirst = c.together[0] == kTop;
        const auto a = run(c.together), b = run(c.apart);
        EXPECT_EQ(a.first, b.first) << "bottom car, top first: " << topFirst;
        EXPECT_EQ(a.second, b.second) << "top car, top first: " << topFirst;
        EXPECT_GT(a.second.position.z, 1.0f) << "the top car was carried along";
    }
}

// A frozen car's wheels roll with the ground under them as it moves in this very step: a car
// driving away under a frozen one turns its wheels backwards at the car's speed now.
TEST(ManyCars, AFrozenCarsWheelsFollowTheCarUnderItInTheSameStep) {
    Engine e{quietConfig()};
    auto& w = e.addService(std::make_unique<PhysicsWorld>(e));
    buildTestTrack(e);
    Car bottom(e, {0, 0, 0});
    Car top(e, {0, 0.35f + testCarRestHeight(), 0});
    Car bystander(e, {60, 0, 60});
    top.body->setKinematic(true);
    for (int i = 0; i < 50; ++i) w.step(Time::kFixedStep);
    bottom.motor(0, 300);
    for (int i = 0; i < 60; ++i) {
        w.step(Time::kFixedStep);
        if (i < 20) continue;  // past the squat as it starts
        const float underneath = dot(bottom.body->velocity(), top.forward());
        ASSERT_TRUE(top.wheels[2]->isGrounded());
        EXPECT_NEAR(top.wheels[2]->angularVelocity(), -underneath / top.wheels[2]->radius, 0.02f) << "step " << i;
    }
    EXPECT_GT(bottom.forwardSpeed(), 0.5f);
}

TEST_F(WheelTest, WheelRaysIgnoreTheirOwnChassis) {
    // The mounts sit inside the chassis box; a ray that hit it would jack the car up.
    Car car(engine, {0, 0, 0});
    seconds(2);
    EXPECT_NEAR(car.position().y, testCarRestHeight(), 0.01f);
    // Names the surface each ray hit, which the height check alone would not prove.
    for (PhysicsWheel* w : car.wheels) EXPECT_EQ(w->contact().object, track.ground);
}

TEST_F(WheelTest, WheelPoseFollowsSuspensionSteerAndSpin) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    PhysicsWheel& w = *car.wheels[0];
    const Vec3 mount = w.transform().position();
    // The wheel centre hangs below its mount by the travel not yet used up: 0.3 m of travel
    // compressed by 0.1 m leaves it 0.2 m down.
    const float drop = w.suspensionDistance - w.compression();
    EXPECT_NEAR(distance(w.worldPosition(), mount - Vec3::up() * drop), 0, 1e-4f);
    EXPECT_NEAR(w.worldPosition().y - w.radius, 0, 0.01f) << "the tyre touches the ground";
    w.setSteerAngle(30);
    const Vec3 rolling = w.worldRotation() * Vec3::forward();
    // Read with no step after setting the angle, so the pose must follow the steering at once. The
    // car faces along z, so 30 degrees gives x = 0.5.
    EXPECT_NEAR(rolling.x, std::sin(30 * kDegToRad), 1e-4f);
    w.setSteerAngle(0);
    car.launch(5);
    // Seven steps are 0.14 s, or 0.7 m of road and about 118 degrees of wheel turn; the spoke then
    // points down by sin 118°, about 0.88, well past the limit below.
    step(7);  // a quarter turn of a 0.34 m wheel takes about 0.107 s at 5 m/s
    const Vec3 axle = w.worldRotation() * Vec3::right();
    const Vec3 spoke = w.worldRotation() * Vec3::forward();
    EXPECT_NEAR(axle.x, 1, 1e-3f);
    EXPECT_LT(spoke.y, -0.5f) << "rolling forward turns the front of the wheel down";
}

TEST_F(WheelTest, BadInputsAreLoggedAndChangeNothing) {
    Car car(engine, {0, 0, 0});
    PhysicsWheel& w = *car.wheels[2];
    w.setMotorTorque(100);
    w.setBrakeTorque(50);
    w.setSteerAngle(5);
    // Drops earlier messages so that the matches below can come only from the three bad calls.
    engine.log().clear();
    w.setMotorTorque(std::numeric_limits<float>::quiet_NaN());
    w.setBrakeTorque(-1);
    w.setSteerAngle(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "motor torque"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "brake torque"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "steer angle"));
    EXPECT_EQ(w.motorTorque(), 100);
    EXPECT_EQ(w.brakeTorque(), 50);
    EXPECT_EQ(w.steerAngle(), 5);
    // A huge but finite torque is a valid request and must be stored unchanged, unlike infinity.
    w.setBrakeTorque(FLT_MAX);
    EXPECT_EQ(w.brakeTorque(), FLT_MAX);
    // Tuning is a plain field: nonsense there is caught at the next step.
    w.radius = std::numeric_limits<float>::quiet_NaN();
    car.wheels[0]->spring = -5;
    car.wheels[1]->forwardFriction.grip = std::numeric_limits<float>::infinity();
    seconds(1);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "tuning value"));
    // One logged message would satisfy the check above, so each field is also checked for its
    // restored value.
    EXPECT_EQ(w.radius, 0.34f);
    EXPECT_EQ(car.wheels[0]->spring, 35000.0f);
    EXPECT_EQ(car.wheels[1]->forwardFriction.grip, 1.1f);
    EXPECT_TRUE(finite(car.position()));
    EXPECT_NEAR(car.position().y, testCarRestHeight(), 0.01f);
}

TEST_F(WheelTest, WheelWithoutABodyWarnsAndStaysInTheAir) {
    GameObject& loose = engine.createObject("loose");
    // A wheel of 0.34 m radius would already reach the ground from this height, so being
    // ungrounded has to come from the absent body.
    loose.transform().setPosition({0, 0.3f, 0});
    auto& w = loose.addComponent<PhysicsWheel>();
    w.setMotorTorque(100);
    step(10);
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "no Rigidbody"));
    EXPECT_FALSE(w.isGrounded());
    EXPECT_EQ(w.attachedRigidbody(), nullptr);
}

}  // namespace
