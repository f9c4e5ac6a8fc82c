// The multiplayer cars on the test track, driven through the input axes as a player drives
// them: through the gears to the speed cap, brake lights, the reset key, wheelspin with its
// smoke, trails and single skid sound, and the figures of each car.

#include "MpCarFixture.h"

#include "platform/render/ParticleSystem.h"

#include <cmath>
#include <cstdio>

using namespace ic;
using namespace ic::test;

namespace {

float capSpeedOf(const CarController_Unet& car) {
    float v = car.rigidbody()->velocity().length();
    return v * (car.m_SpeedType == SpeedType::KPH ? 3.6f : CarController_Unet::kMphPerMetrePerSecond);
}

TEST(MpDriving, ThroughTheGearsToTheTopSpeedOnTheVerticalAxis) {
    MpCarWorld w;
    CarController_Unet& car = w.spawn(0, {60, 0, -2000}, 0, true);  // a long clear lane of the track
    w.run(0.3);
    w.axis("Vertical", 1);
    int gear = 0, topGear = 0;
    float lastRevs = 0, maxSpeed = 0;
    int upshifts = 0, revDropsAtUpshift = 0, riseSteps = 0, steps = 0;
    bool shifted = false;
    for (int i = 0; i < 60 * 50; ++i) {
        w.frame();
        if (shifted) {
            // The gear changes after the revs of its step: the drop shows in the next one.
            if (car.Revs < lastRevs) ++revDropsAtUpshift;
            shifted = false;
        } else if (car.m_GearNum > gear) {
            ++upshifts;
            shifted = true;
        } else if (car.m_GearNum == gear) {
            ++steps;
            if (car.Revs >= lastRevs - 1e-4f) ++riseSteps;
        }
        EXPECT_LE(car.m_GearNum - gear, 1);  // one gear at a time
        gear = car.m_GearNum;
        topGear = std::max(topGear, gear);
        lastRevs = car.Revs;
        maxSpeed = std::max(maxSpeed, capSpeedOf(car));
    }
    EXPECT_EQ(topGear, CarController_Unet::NoOfGears - 1);
    EXPECT_EQ(upshifts, 4);
    EXPECT_EQ(revDropsAtUpshift, 4);         // revs fall at every change up ...
    EXPECT_GT(riseSteps, steps * 95 / 100);  // ... and rise within each gear
    EXPECT_GT(car.Revs, 0.9f);
    // Capped: the cap works before the physics step, so a step's thrust may show on top.
    EXPECT_LE(maxSpeed, car.m_Topspeed * 1.005f);
    EXPECT_GE(capSpeedOf(car), car.m_Topspeed * 0.995f);
    EXPECT_NEAR(car.AccelInput, 1, 1e-6);
    EXPECT_FALSE(car.BrakeLightsOn());
}

// Whichever unit its cap is in, every car's gear bands divide that unit: it changes up through
// every gear, one at a time, and runs at full revs in its top gear at its top speed.
TEST(MpDriving, EveryCarChangesUpThroughEveryGearToFullRevsAtItsCap) {
    for (int index = 0; index < static_cast<int>(vehicleTemplates().size()); ++index) {
        SCOPED_TRACE(vehicleTemplates()[static_cast<size_t>(index)].name);
        MpCarWorld w;
        CarController_Unet& car = w.spawn(index, {60, 0, -2000}, 0, true);
        w.run(0.3);
        w.axis("Vertical", 1);
        int gear = 0, upshifts = 0;
        for (int i = 0; i < 45 * 50; ++i) {  // each car holds its cap for the last ten seconds
            w.frame();
            EXPECT_LE(car.m_GearNum - gear, 1);
            upshifts += car.m_GearNum > gear;
            gear = car.m_GearNum;
        }
        EXPECT_EQ(upshifts, CarController_Unet::NoOfGears - 1);
        EXPECT_EQ(car.m_GearNum, CarController_Unet::NoOfGears - 1);
        EXPECT_GT(car.Revs, 0.999f);
        EXPECT_GE(capSpeedOf(car), car.m_Topspeed * 0.995f);
    }
}

TEST(MpDriving, PullingTheVerticalAxisBackLightsTheBrakeLightsAndStopsTheCar) {
    MpCarWorld w;
    CarController_Unet& car = w.spawn(1, {60, 0, -600}, 0, true);
    w.run(0.3);
    w.axis("Vertical", 1);
    w.run(4);
    float fast = car.CurrentSpeed();
    ASSERT_GT(fast, 20);
    w.axis("Vertical", -1);
    w.frame();
    EXPECT_TRUE(car.BrakeLightsOn());
    EXPECT_EQ(car.BrakeInput, 1);
    EXPECT_EQ(car.AccelInput, 0);
    w.run(6, [&] { return car.CurrentSpeed() < 5; });
    EXPECT_LT(car.CurrentSpeed(), 5);
    // Below 5 mph the same pull reverses the car.
    w.run(3);
    EXPECT_LT(dot(car.rigidbody()->velocity(), car.transform().forward()), -1);
    w.axis("Vertical", 0);
    w.frame();
    EXPECT_FALSE(car.BrakeLightsOn());
}

TEST(MpDriving, TheSteeringAxisTurnsTheFrontWheelsAndTheCar) {
    MpCarWorld w;
    CarController_Unet& car = w.spawn(2, {0, 0, 0}, 0, true);
    w.run(0.3);
    w.axis("Vertical", 0.6f);
    w.axis("Horizontal", 1);
    w.run(3);
    EXPECT_FLOAT_EQ(car.m_SteerAngle, car.m_MaximumSteerAngle);
    EXPECT_FLOAT_EQ(car.m_WheelColliders[0]->steerAngle(), car.m_MaximumSteerAngle);
    EXPECT_EQ(car.m_WheelColliders[2]->steerAngle(), 0);
    float yaw = car.transform().eulerAngles().y;
    EXPECT_GT(yaw, 20);  // turned right
    EXPECT_LT(yaw, 300);
    // The visible wheels follow the physics wheels.
    Vec3 p;
    Quat q;
    car.m_WheelColliders[0]->worldPose(p, q);
    w.frame();
    car.m_WheelColliders[0]->worldPose(p, q);
    EXPECT_LT(distance(car.m_WheelMeshes[0]->transform().position(), p), 0.5f);
}

TEST(MpDriving, AWorldThatIsNotSeenLeavesTheWheelMeshesWhereTheyWereBuilt) {
    MpCarWorld w(1, false);
    CarController_Unet& car = w.spawn(2, {0, 0, 0}, 0, true);
    const Vec3 built = car.m_WheelMeshes[0]->transform().localPosition();
    w.axis("Vertical", 0.6f);
    w.axis("Horizontal", 1);
    w.run(2);
    EXPECT_GT(distance(car.transform().position(), Vec3{}), 2);
    EXPECT_EQ(car.m_WheelMeshes[0]->transform().localPosition(), built);
}

TEST(MpDriving, TheResetKeyLiftsTheCarAndTakesOffTheRoll) {
    MpCarWorld w;
    CarController_Unet& car = w.spawn(0, {20, 0, 0}, 30, true);
    w.run(0.5);
    car.transform().setRotation(Quat::euler(0, 30, 60));  // on its side
    Vec3 before = car.transform().position();
    w.input->keyEvent("R", true);
    w.frame();  // one physics step in this frame: one lift
    Vec3 after = car.transform().position();
    EXPECT_NEAR(after.y - before.y, 1, 0.05f);
    Vec3 e = car.transform().eulerAngles();
    EXPECT_NEAR(std::fmod(e.z + 180, 360) - 180, 0, 0.5f);
    EXPECT_NEAR(e.y, 30, 0.5f);
    w.input->keyEvent("R", false);
    w.frame();
    float y = car.transform().position().y;
    w.frame();
    EXPECT_LT(car.transform().position().y, y + 0.05f);  // no second lift while held up
}

TEST(MpDriving, WheelspinLaysTrailsAndSmokeWithOneSkidSound) {
    MpCarWorld w;
    CarController_Unet& car = w.spawn(3, {60, 0, -600}, 0, true);
    w.run(0.3);
    auto* smoke = car.m_WheelEffects[0]->skidParticles;
    ASSERT_NE(smoke, nullptr);
    w.axis("Vertical", 1);
    int mostSounds = 0;
    bool trail = false, rearSkid = false;
    for (int i = 0; i < 75; ++i) {
        w.frame();
        int sounds = 0;
        for (auto& p : w.audio->playing()) sounds += p.clip == "skid";
        mostSounds = std::max(mostSounds, sounds);
        for (auto* fx : car.m_WheelEffects) trail = trail || fx->skidding();
        rearSkid = rearSkid || car.m_WheelEffects[2]->skidding() || car.m_WheelEffects[3]->skidding();
    }
    EXPECT_TRUE(trail);
    EXPECT_GT(smoke->aliveCount(), 0u);
    EXPECT_EQ(mostSounds, 1);
    EXPECT_TRUE(rearSkid);  // the driven wheels
}

TEST(MpDriving, EveryTemplateIsACompleteCar) {
    MpCarWorld w;
    const auto names = vehicleTemplateNames();
    const auto previews = previewTemplateNames();
    ASSERT_EQ(names.size(), 4u);
    ASSERT_EQ(previews.size(), 4u);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        GameObject* car = w.engine.instantiate(names[i], {30.0f * static_cast<float>(i), 0, 300});
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->compareTag("Player"));
        EXPECT_NE(car->getComponent<NetworkIdentity>(), nullptr);
        EXPECT_NE(car->getComponent<Rigidbody>(), nullptr);
        auto* c = car->getComponent<CarController_Unet>();
        ASSERT_NE(c, nullptr);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NE(c->m_WheelColliders[k], nullptr);
            EXPECT_NE(c->m_WheelMeshes[k], nullptr);
            ASSERT_NE(c->m_WheelEffects[k], nullptr);
            EXPECT_EQ(c->m_WheelEffects[k]->gameObject().getComponent<PhysicsWheel>(), c->m_WheelColliders[k]);
            auto* skid = c->m_WheelEffects[k]->gameObject().getComponent<AudioSource>();
            ASSERT_NE(skid, nullptr);
            EXPECT_EQ(skid->clipName(), "skid");
            EXPECT_TRUE(w.engine.hasTemplate(c->m_WheelEffects[k]->SkidTrailPrefab));
        }
        EXPECT_EQ(c->BrakeLightRenderers.size(), 2u);
        EXPECT_FALSE(car->getComponent<CarUserControl_Unet>()->enabled());
        auto* audio = car->getComponent<CarAudio_Unet>();
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->lowAccelClip, "engine_low_on");
        EXPECT_EQ(audio->highDecelClip, "engine_high_off");
        for (const char* child : {"TyreSmoke", "NamePlate", "DamageEffects", "HeadLights", "HornAudio",
                                  "ExplosionAudio", "CameraAnchor", "CameraPoint", "FirstPersonCameraPoint"})
            EXPECT_NE(car->findChild(child), nullptr) << child;
        EXPECT_EQ(car->findChild("DamageEffects")->children().size(), 3u);
        // The horn and explosion sound on objects of their own: the engine sound's stop spares them.
        EXPECT_EQ(car->getComponents<AudioSource>().size(), 0u);
        GameObject* preview = w.engine.instantiate(previews[i], {0, 0, 500});
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->getComponent<Rigidbody>(), nullptr);
    }
}

// ---- figures -------------------------------------------------------------------------------

struct Figures {
    double zeroTo100 = -1;  // s
    double topSpeedKmh = 0;
    double skidPadG = 0;  // steady lateral acceleration on a 30 m circle, g
};

Figures measure(int index) {
    Figures f;
    {
        MpCarWorld w;
        CarController_Unet& car = w.spawn(index, {60, 0, -2000}, 0, true);
        w.run(0.5);
        w.axis("Vertical", 1);
        for (int i = 0; i < 50 * 50; ++i) {
            w.frame();
            double kmh = car.rigidbody()->velocity().length() * 3.6;
            if (f.zeroTo100 < 0 && kmh >= 100) f.zeroTo100 = (i + 1) * 0.02;
            f.topSpeedKmh = std::max(f.topSpeedKmh, kmh);
        }
    }
    {
        // Around a 30 m circle, steering at a point ahead on it and raising the speed slowly
        // until the car can no longer hold the line.
        MpCarWorld w;
        const float R = 30;
        CarController_Unet& car = w.spawn(index, {R, 0, 0}, 0, true);
        w.run(0.5);
        const float wheelBase = kit::dimensions(vehicleTemplates()[static_cast<size_t>(index)].model).wheelBase;
        double held = 0, best = 0;
        for (int i = 0; i < 100 * 50; ++i) {
            Vec3 p = car.transform().position();
            float angle = std::atan2(p.z, p.x);
            float ahead = angle + 8.0f / R;
            Vec3 target{R * std::cos(ahead), 0, R * std::sin(ahead)};
            Vec3 local = car.transform().inverseTransformPoint(target);
            float alpha = std::atan2(local.x, local.z);
            float steer = std::atan(2 * wheelBase * std::sin(alpha) / 8.0f) * kRadToDeg / car.m_MaximumSteerAngle;
            float v = car.rigidbody()->velocity().length();
            float wanted = 6 + 0.3f * static_cast<float>(i) * 0.02f;
            w.axis("Horizontal", std::clamp(steer, -1.0f, 1.0f));
            w.axis("Vertical", std::clamp(0.5f * (wanted - v), -1.0f, 1.0f));
            w.frame();
            float off = std::fabs(Vec3{p.x, 0, p.z}.length() - R);
            if (off < 1.5f) {
                held += 0.02;
                if (held > 2) best = std::max(best, static_cast<double>(v));
            } else {
                held = 0;
            }
            if (off > 4 && i > 500) break;
        }
        f.skidPadG = best * best / (R * 9.81);
    }
    return f;
}

TEST(MpDriving, FiguresOfEachCar) {
    std::printf("%-22s %12s %14s %12s\n", "vehicle", "0-100 km/h", "top km/h", "skid pad g");
    for (int i = 0; i < static_cast<int>(vehicleTemplates().size()); ++i) {
        const VehicleTemplate& v = vehicleTemplates()[static_cast<size_t>(i)];
        Figures f = measure(i);
        std::printf("%-22s %10.2f s %14.1f %12.2f\n", v.name.c_str(), f.zeroTo100, f.topSpeedKmh, f.skidPadG);
        SCOPED_TRACE(v.name);
        EXPECT_GT(f.zeroTo100, 3);
        EXPECT_LT(f.zeroTo100, 12);
        double capKmh = v.speedType == SpeedType::KPH ? v.topspeed : v.topspeed * 1.609344;
        EXPECT_NEAR(f.topSpeedKmh, capKmh, capKmh * 0.01);
        // What the lobby shows beside the car is what it does.
        const VehicleFigures shown = vehicleFigures(static_cast<size_t>(i));
        EXPECT_NEAR(shown.zeroTo100Seconds, f.zeroTo100, 0.05);
        EXPECT_NEAR(shown.topSpeedKmh, f.topSpeedKmh, capKmh * 0.01);
        EXPECT_EQ(shown.drive, v.drive);
        EXPECT_GT(f.skidPadG, 0.5);
        EXPECT_LT(f.skidPadG, 2.0);  // the steer help turns the velocity beyond what the tyres alone hold
    }
}

}  // namespace
