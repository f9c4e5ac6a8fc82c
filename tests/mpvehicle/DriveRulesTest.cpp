// The drive model's numeric rules, one table each: gear bands and revs, the forward test of the
// brake (5 mph, 50°), the speed cap in both units, wheel slip against the limit, traction
// control per drive type, and the steer help's heading reference.

#include "MpCarFixture.h"

#include <cmath>
#include <limits>

using namespace ic;
using namespace ic::test;

namespace {

// Each test sets the car's state by hand, calls one rule of the drive model directly and reads
// back the torques, revs, gear or velocity it left. After the fixture's setup no frame is run, so
// the velocity, the staged wheel contacts and the members of the car change only through the test
// and the rule it calls. Most tests walk a table of rows on one car, so a row must set again
// whatever an earlier row may have changed, except where carrying state over is the point, as in
// the steer help test.
constexpr float kMph = CarController_Unet::kMphPerMetrePerSecond;

// Holds one spawned car that has started and settled, with helpers that set its speed and wheel
// contacts to chosen values. The rules read these as they would in a real step.
class DriveRules : public ::testing::Test {
protected:
    MpCarWorld w;
    CarController_Unet* car = nullptr;
    Rigidbody* body = nullptr;

    void SetUp() override {
        car = &w.spawn(0);
        w.run(0.5);  // started and settled on its wheels
        body = car->rigidbody();
        ASSERT_NE(body, nullptr);
        // Every wheel starts on the ground without slip, so a test only needs to stage the wheels
        // that matter to it.
        for (auto* wheel : car->m_WheelColliders) wheel->stageContact(groundContact());
    }
    // Indices 0 and 1 are the front wheels, 2 and 3 the rear; the tables below rely on this order.
    PhysicsWheel& wheel(int i) { return *car->m_WheelColliders[static_cast<size_t>(i)]; }
    // Velocity of `mph` at `angle` degrees from the car's heading.
    void setSpeed(float mph, float angle = 0) {
        // The turn is about the vertical axis and relative to the car, so 0 drives straight ahead
        // and 180 straight backwards.
        Vec3 dir = Quat::angleAxis(angle, Vec3::up()) * car->transform().forward();
        body->setVelocity(dir * (mph / kMph));
    }
    // A speed whose read-out is exactly `mph`: the nearest float that gives it.
    void setExactSpeed(float mph) {
        float v = mph / kMph;
        // Converting mph to m/s and back can miss by a rounding error, which matters where a rule
        // compares strictly. Each try moves v to the next float up or down, depending on which
        // side of the target the read-out lies. The velocity is along world z.
        for (int i = 0; i < 64 && car->CurrentSpeed() != mph; ++i) {
            body->setVelocity({0, 0, v});
            float now = car->CurrentSpeed();
            if (now == mph) break;
            v = std::nextafter(v, now < mph ? 1e9f : 0.0f);
        }
        ASSERT_EQ(car->CurrentSpeed(), mph);
    }
    // Gives all four wheels the same contact; calling it again also clears what an earlier row
    // staged on a single wheel.
    void stageAll(float forwardSlip, float sidewaysSlip = 0) {
        for (int i = 0; i < 4; ++i) wheel(i).stageContact(groundContact(forwardSlip, sidewaysSlip));
    }
};

TEST_F(DriveRules, StartUpValues) {
    EXPECT_EQ(car->m_MaxHandbrakeTorque, 3.4028235e38f);
    EXPECT_EQ(car->m_MaxHandbrakeTorque, std::numeric_limits<float>::max());
    // The start torque is the full torque less the traction control share: with 1000 and a share
    // of 0.5 it would be 500.
    EXPECT_FLOAT_EQ(car->m_CurrentTorque,
                    car->m_FullTorqueOverAllWheels - car->m_TractionControl * car->m_FullTorqueOverAllWheels);
    EXPECT_EQ(CarController_Unet::NoOfGears, 5);
    Vec3 com = body->centerOfMass();
    EXPECT_FLOAT_EQ(com.y, car->m_CentreOfMassOffset.y);
    EXPECT_FLOAT_EQ(com.z, car->m_CentreOfMassOffset.z);
    // The curve is 1 - (1 - x)², so 0.4 gives 1 - 0.36 = 0.64.
    EXPECT_FLOAT_EQ(CarController_Unet::CurveFactor(0.4f), 0.64f);
    // 2 + 1.5 * (4 - 2) = 5, beyond the upper end of 4.
    EXPECT_FLOAT_EQ(CarController_Unet::ULerp(2, 4, 1.5f), 5);  // not clamped
}

// Only CalculateRevs is called, never GearChanging, so the gear stays as set even at the edge of
// its band.
TEST_F(DriveRules, EachGearsRevsStartAtItsCurveAndRiseToFull) {
    car->m_Topspeed = 100;
    // The curve 1 - (1 - n/5)² at the start of each of the five gears: gear 1 gives 1 - 0.8² =
    // 0.36, gear 4 gives 1 - 0.2² = 0.96.
    const float low[5] = {0, 0.36f, 0.64f, 0.84f, 0.96f};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        car->m_GearNum = n;
        // The gear factor is smoothed from call to call, so without this reset it would start near
        // 1, where the previous gear's loop left it.
        car->m_GearFactor = 0;
        setSpeed(n == 0 ? 0 : 20.0f * n - 1);  // just under the band: the gear factor's target is 0
        car->CalculateRevs();
        EXPECT_NEAR(car->Revs, low[n], 1e-5);
        setSpeed(20.0f * (n + 1) - 0.01f);  // the top of the band
        float before = car->Revs;
        car->CalculateRevs();
        EXPECT_NEAR(car->m_GearFactor, 0.1f, 1e-3);  // a tenth of the way per 0.02 s step
        EXPECT_GT(car->Revs, before);
        // Each call leaves nine tenths of the remaining gap, so after 300 calls the factor has in
        // effect reached its target.
        for (int i = 0; i < 300; ++i) car->CalculateRevs();
        EXPECT_NEAR(car->Revs, 1, 1e-3);
    }
}

TEST_F(DriveRules, GearChangesOneStepAtATimeAtTheBandEdges) {
    car->m_Topspeed = 100;  // so that the speed in mph over 100 is the band position
    struct Row {
        int gear;
        float mph;
        int expected;
    } rows[] = {
        {0, 0, 0},     {0, 19.9f, 0}, {0, 20.1f, 1}, {0, 90, 1},  // up one gear even far above
        {1, 20.1f, 1}, {1, 19.9f, 0}, {1, 40.1f, 2}, {3, 50, 2},  // down one gear even far below
        {4, 95, 4},    {4, 150, 4},   {2, 50, 2},    {4, 79.9f, 3},
        {4, 5, 3},     {4, 0, 3},     {2, 0, 1},  // a crawl in a high gear: still one down
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "gear " << r.gear << " at " << r.mph << " mph");
        car->m_GearNum = r.gear;
        setSpeed(r.mph);
        car->GearChanging();
        EXPECT_EQ(car->m_GearNum, r.expected);
    }
}

TEST_F(DriveRules, BrakeOrReverseByTheFiveMphAndFiftyDegreeTests) {
    car->m_BrakeTorque = 2000;
    car->m_ReverseTorque = 500;
    struct Row {
        const char* what;
        float mph, angle;
        bool exact;
        bool forwards;
    } rows[] = {
        {"exactly 5 mph", 5, 0, true, false},         {"just above 5 mph", 5.05f, 0, false, true},
        {"49.5 degrees off", 30, 49.5f, false, true}, {"50.5 degrees off", 30, 50.5f, false, false},
        {"backwards", 30, 180, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (int i = 0; i < 4; ++i) {
            wheel(i).setMotorTorque(77);
            wheel(i).setBrakeTorque(55);
        }
        if (r.exact)
            setExactSpeed(r.mph);
        else
            setSpeed(r.mph, r.angle);
        car->ApplyDrive(0, 1);
        for (int i = 0; i < 4; ++i) {
            if (r.forwards) {
                EXPECT_EQ(wheel(i).brakeTorque(), 2000) << i;
            } else {
                EXPECT_EQ(wheel(i).brakeTorque(), 0) << i;
                EXPECT_EQ(wheel(i).motorTorque(), -500) << i;
            }
        }
    }
    // Slow with the brake released: brake and motor torque stay as they were (front wheels:
    // not driven by this rear-drive car).
    setSpeed(2);
    wheel(0).setBrakeTorque(55);
    wheel(0).setMotorTorque(-500);
    car->ApplyDrive(0, 0);
    EXPECT_EQ(wheel(0).brakeTorque(), 55);
    EXPECT_EQ(wheel(0).motorTorque(), -500);
}

TEST_F(DriveRules, TopSpeedEqualIsLeftAloneAboveIsCutToIt) {
    struct Row {
        SpeedType unit;
        float factor;
    } rows[] = {{SpeedType::MPH, kMph}, {SpeedType::KPH, 3.6f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.unit));
        car->m_SpeedType = r.unit;
        // Equal: the top speed set to exactly what the car reads at a velocity that a cut to
        // the top speed would not give back bit for bit, so that any cut shows.
        Vec3 v{};
        for (int k = 0; k < 500; ++k) {
            Vec3 c{0.37f + 0.013f * k, 0, 120 / r.factor - 0.7f + 0.011f * k};
            float top = c.length() * r.factor;
            if (!(c.normalized() * (top / r.factor) == c)) {
                v = c;
                break;
            }
        }
        ASSERT_NE(v, Vec3{});
        car->m_Topspeed = v.length() * r.factor;
        body->setVelocity(v);
        car->CapSpeed();
        EXPECT_EQ(body->velocity(), v);
        car->m_Topspeed = 120;
        body->setVelocity(Vec3{3, 0, 4}.normalized() * (130 / r.factor));
        car->CapSpeed();
        Vec3 after = body->velocity();
        EXPECT_NEAR(after.length() * r.factor, 120, 1e-3);
        EXPECT_NEAR(after.x / after.z, 0.75f, 1e-5);  // same direction
    }
    // In km/h the gear bands divide km/h too: 199 km/h of 200 is the top band, where the
    // read-out's 123.7 mph over 200 would be only the fourth.
    car->m_SpeedType = SpeedType::KPH;
    car->m_Topspeed = 200;
    body->setVelocity({0, 0, 199.0f / 3.6f});
    car->CapSpeed();
    EXPECT_NEAR(body->velocity().z * 3.6f, 199, 1e-3);  // under the cap
    car->m_GearNum = 0;
    for (int i = 0; i < 5; ++i) car->GearChanging();
    EXPECT_EQ(car->m_GearNum, 4);
    body->setVelocity({0, 0, 79.0f / 3.6f});  // 79 km/h of 200: the second band, not the first
    for (int i = 0; i < 5; ++i) car->GearChanging();
    EXPECT_EQ(car->m_GearNum, 1);
}

// The limit itself counts as a skid, and the size of the slip decides, not its sign.
TEST_F(DriveRules, SlipEqualToTheLimitSkids) {
    const float limit = 0.35f;
    car->m_SlipLimit = limit;
    struct Row {
        const char* what;
        float forward, sideways;
        bool skids;
    } rows[] = {
        {"forward slip at the limit", limit, 0, true},
        {"forward slip just under", std::nextafter(limit, 0.0f), 0, false},
        {"locked wheel, slip of minus the limit", -limit, 0, true},
        {"sideways slip at the limit", 0, limit, true},
        {"sideways slip just under, the other way", 0, -std::nextafter(limit, 0.0f), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        stageAll(0);
        wheel(1).stageContact(groundContact(r.forward, r.sideways));
        car->CheckForWheelSpin();
        EXPECT_EQ(car->m_WheelEffects[1]->skidding(), r.skids);
        EXPECT_EQ(car->m_WheelEffects[1]->PlayingAudio(), r.skids);
        // Wheel 0 grips throughout, so one wheel's slip must not start another's effect.
        EXPECT_FALSE(car->m_WheelEffects[0]->skidding());
        stageAll(0);
        // The effects keep their state between calls, so each row has to end its skid before the
        // next one starts.
        car->CheckForWheelSpin();  // ends it again
        EXPECT_FALSE(car->m_WheelEffects[1]->skidding());
    }
}

// Each driven wheel adjusts the shared torque in turn by 10 * 0.5 = 5: four-wheel drive moves it
// by 20 per call, the two-wheel drives by 10. Wheels that are not driven have no say.
TEST_F(DriveRules, TractionControlStepsPerDrivenWheel) {
    car->m_FullTorqueOverAllWheels = 1000;
    car->m_TractionControl = 0.5f;  // steps of 5
    car->m_SlipLimit = 0.3f;
    struct Row {
        const char* what;
        CarDriveType drive;
        float frontSlip, rearSlip;  // signed forward slips
        float start, expected;
    } rows[] = {
        {"four-wheel drive gripping", CarDriveType::FourWheelDrive, 0, 0, 900, 920},
        {"front drive gripping", CarDriveType::FrontWheelDrive, 0, 0, 900, 910},
        {"rear drive gripping", CarDriveType::RearWheelDrive, 0, 0, 900, 910},
        {"gripping stops at full torque", CarDriveType::FourWheelDrive, 0, 0, 995, 1000},
        {"four-wheel drive spinning", CarDriveType::FourWheelDrive, 0.3f, 0.3f, 900, 880},
        {"front drive spinning", CarDriveType::FrontWheelDrive, 0.5f, 0, 900, 890},
        {"rear drive spinning", CarDriveType::RearWheelDrive, 0, 0.5f, 900, 890},
        {"front drive, only the rear spins", CarDriveType::FrontWheelDrive, 0, 0.9f, 900, 910},
        {"rear drive, only the front spins", CarDriveType::RearWheelDrive, 0.9f, 0, 900, 910},
        {"locked wheels count as gripping", CarDriveType::FourWheelDrive, -0.9f, -0.9f, 900, 920},
        // Below zero by less than a step, then back: a cut needs torque of at least 0.
        {"spinning near zero torque", CarDriveType::FourWheelDrive, 0.5f, 0.5f, 3, 3},
        {"spinning from zero", CarDriveType::RearWheelDrive, 0, 0.5f, 0, 0},
    };
    // With four spinning wheels and a start of 3, the torque runs 3, -2, 3, -2, 3: once below zero
    // it is raised even though the wheel still spins. From 0 with two wheels it runs 0, -5, 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        car->m_CarDriveType = r.drive;
        car->m_CurrentTorque = r.start;
        // The sign is kept here: unlike the skid test, traction control compares the raw forward
        // slip, so a locked wheel at -0.9 lies below the limit and gains torque.
        for (int i = 0; i < 4; ++i) wheel(i).stageContact(groundContact(i < 2 ? r.frontSlip : r.rearSlip));
        car->TractionControl();
        EXPECT_FLOAT_EQ(car->m_CurrentTorque, r.expected);
    }
    car->m_CurrentTorque = 0;
    car->AdjustTorque(0.5f);  // a torque of exactly 0 is cut too
    EXPECT_FLOAT_EQ(car->m_CurrentTorque, -5);
    car->m_CurrentTorque = 3;
    car->AdjustTorque(0.5f);
    EXPECT_FLOAT_EQ(car->m_CurrentTorque, -2);
    car->AdjustTorque(0.5f);
    EXPECT_FLOAT_EQ(car->m_CurrentTorque, 3);
}

// The torque is shared among the driven wheels: 1000 / 4 = 250 each, or 1000 / 2 = 500 each on one
// axle.
TEST_F(DriveRules, MotorTorqueGoesToTheDrivenWheelsOnly) {
    car->m_CurrentTorque = 1000;
    struct Row {
        CarDriveType drive;
        float expected[4];
    } rows[] = {
        {CarDriveType::FourWheelDrive, {250, 250, 250, 250}},
        {CarDriveType::FrontWheelDrive, {500, 500, -1, -1}},
        {CarDriveType::RearWheelDrive, {-1, -1, 500, 500}},
    };
    setSpeed(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.drive));
        // A marker of -1 stands for a wheel that was not written, which a 0 could not tell from a
        // wheel given no torque.
        for (int i = 0; i < 4; ++i) wheel(i).setMotorTorque(-1);
        car->m_CarDriveType = r.drive;
        car->ApplyDrive(1, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(wheel(i).motorTorque(), r.expected[i]) << i;
    }
}

TEST_F(DriveRules, SteerHelpFollowsSmallHeadingChangesOnly) {
    car->m_SteerHelper = 0.5f;
    auto heading = [&](float yaw) { car->transform().setRotation(Quat::angleAxis(yaw, Vec3::up())); };
    auto velocityYaw = [&] {
        Vec3 v = body->velocity();
        float a = std::atan2(v.x, v.z) * kRadToDeg;
        return a < 0 ? a + 360 : a;
    };
    heading(355);
    car->SteerHelper();
    EXPECT_NEAR(car->m_OldRotation, 355, 1e-3);

    struct Row {
        const char* what;
        float yaw;
        bool wheelInAir;
        float velocityTurn;      // degrees the velocity turns
        float reference;         // m_OldRotation afterwards
        bool tenBehind = false;  // the reference put exactly 10 degrees behind the heading first
    } rows[] = {
        {"small change, half followed", 359, false, 2, 359},
        {"the wrap from 359 to 1 is not followed", 1, false, 0, 1},
        {"small change again", 5, false, 2, 5},
        {"a wheel in the air: nothing, reference kept", 9, true, 0, 5},
        {"landed 4 degrees on: followed", 9, false, 2, 9},
        {"a wheel in the air again", 30, true, 0, 9},
        {"landed 21 degrees on: not followed, reference refreshed", 30, false, 0, 30},
        {"10.25 degrees is not followed", 40.25f, false, 0, 40.25f},
        {"9.5 degrees is", 49.75f, false, 4.75f, 49.75f},
        {"exactly 10 degrees is not", 80, false, 0, 80, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        stageAll(0);
        if (r.wheelInAir) wheel(3).stageContact(WheelContact{});
        heading(r.yaw);
        // The heading as the car reads it, less 10: exact in floats of this size.
        if (r.tenBehind) car->m_OldRotation = car->transform().eulerAngles().y - 10;
        body->setVelocity({0, 0, 10});
        car->SteerHelper();
        EXPECT_NEAR(velocityYaw(), r.velocityTurn, 1e-2);
        EXPECT_NEAR(body->velocity().length(), 10, 1e-4);
        EXPECT_NEAR(car->m_OldRotation, r.reference, 1e-3);
    }
}

// A remote copy takes over the inputs for lights, steering and read-outs only; torques and revs
// must stay as they were.
TEST_F(DriveRules, RemoteMoveShowsInputsAndAppliesNoTorque) {
    for (int i = 0; i < 4; ++i) {
        wheel(i).setMotorTorque(0);
        wheel(i).setBrakeTorque(0);
    }
    float revs = car->Revs;
    // Steering of -2 is clamped to -1, hence the full negative angle. The pedal of -0.5 splits
    // into no throttle and a brake of 0.5, and the handbrake of 1 must leave no trace.
    car->RemoteMove(-2, -0.5f, -0.5f, 1);
    EXPECT_TRUE(car->BrakeLightsOn());
    EXPECT_EQ(car->AccelInput, 0);
    EXPECT_EQ(car->BrakeInput, 0.5f);
    EXPECT_EQ(car->m_SteerAngle, -car->m_MaximumSteerAngle);
    EXPECT_EQ(wheel(0).steerAngle(), -car->m_MaximumSteerAngle);
    EXPECT_EQ(wheel(1).steerAngle(), -car->m_MaximumSteerAngle);
    EXPECT_EQ(wheel(2).steerAngle(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wheel(i).motorTorque(), 0) << i;
        EXPECT_EQ(wheel(i).brakeTorque(), 0) << i;  // the handbrake is not used either
    }
    EXPECT_EQ(car->Revs, revs);
    // The positive pedal goes to the throttle alone, so the brake input falls to 0 and the lights
    // go out.
    car->RemoteMove(0.5f, 0.8f, 0.8f, 0);
    EXPECT_FALSE(car->BrakeLightsOn());
    EXPECT_FLOAT_EQ(car->AccelInput, 0.8f);
    EXPECT_EQ(car->BrakeInput, 0);
    EXPECT_FLOAT_EQ(car->CurrentSteerAngle(), 0.5f * car->m_MaximumSteerAngle);
}

TEST_F(DriveRules, MoveClampsItsInputsAndSetsTheHandbrakeEveryStep) {
    car->Move(3, 2, 2, 0.5f);
    EXPECT_EQ(car->AccelInput, 1);
    EXPECT_EQ(car->BrakeInput, 0);
    EXPECT_FALSE(car->BrakeLightsOn());
    EXPECT_EQ(car->m_SteerAngle, car->m_MaximumSteerAngle);
    // The maximum handbrake torque is the largest float, so half of it is about 1.7e38, far above
    // any foot brake.
    EXPECT_GT(wheel(2).brakeTorque(), 1e37f);  // any handbrake locks the rear wheels
    EXPECT_EQ(wheel(2).brakeTorque(), wheel(3).brakeTorque());
    // The handbrake value has to be written even when it is 0, or the huge torque of the previous
    // step would keep the rear wheels locked.
    car->Move(0, -3, -3, 0);
    EXPECT_TRUE(car->BrakeLightsOn());
    EXPECT_EQ(car->AccelInput, 0);
    EXPECT_EQ(car->BrakeInput, 1);
    EXPECT_EQ(wheel(2).brakeTorque(), 0);  // released: the rear wheels carry no brake
    EXPECT_EQ(wheel(3).brakeTorque(), 0);
    car->Move(0, 0, 0, 0);
    EXPECT_FALSE(car->BrakeLightsOn());  // zero accel: off
}

TEST_F(DriveRules, ADisabledDriveModelReportsNoRevs) {
    // A value other than 0 first, so that the 0 below must come from disabling.
    car->Revs = 0.7f;
    car->setEnabled(false);
    EXPECT_EQ(car->Revs, 0);
    // The named fields are read after disabling: all of them must still be listed, with the
    // cleared revs among them.
    auto f = car->fields()->read(*car);
    EXPECT_EQ(f["Revs"], 0);
    for (const char* name : {"m_GearNum", "AccelInput", "BrakeInput", "CurrentSpeed", "MaxSpeed", "CurrentSteerAngle"})
        EXPECT_TRUE(f.contains(name)) << name;
}

}  // namespace
