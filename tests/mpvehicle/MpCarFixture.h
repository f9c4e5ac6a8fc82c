#pragma once
// A headless world for the multiplayer car: the physics test track, input, the offline mixer
// and the vehicle templates, with cars made from those templates.

#include "platform/audio/Audio.h"
#include "platform/core/Fields.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"
#include "scenes/multiplayer/VehicleTemplates.h"
#include "vehicle/CarAudio_Unet.h"
#include "vehicle/CarController_Unet.h"
#include "vehicle/CarUserControl_Unet.h"
#include "vehicle/SkidTrail_Unet.h"
#include "vehicle/WheelEffects_Unet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ic::test {

struct MpCarWorld {
    // `presented` false: a world nothing of which is seen, as a dedicated server's.
    explicit MpCarWorld(uint64_t seed = 1, bool presented = true)
        : engine(EngineConfig{.logName = "mpvehicle", .logToStderr = false, .seed = seed, .presented = presented}) {
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        physics = &engine.addService(std::make_unique<PhysicsWorld>(engine));
        audio = &engine.addService(std::make_unique<AudioService>(engine, AudioConfig{.forceLoopback = true}));
        track = buildTestTrack(engine);
        registerVehicleTemplates(engine);
    }

    // A car from the template `index` (lobby order), standing at `position` with heading `yaw`,
    // its input reader on when `driven`.
    CarController_Unet& spawn(int index = 0, Vec3 position = {}, float yaw = 0, bool driven = false) {
        const std::string& name = vehicleTemplates()[static_cast<size_t>(index)].name;
        GameObject* car = engine.instantiate(name, position, Quat::angleAxis(yaw, Vec3::up()));
        EXPECT_NE(car, nullptr);
        car->getComponent<CarUserControl_Unet>()->setEnabled(driven);
        return *car->getComponent<CarController_Unet>();
    }

    void frame() { engine.frame(0.02); }
    void run(double seconds, const std::function<bool()>& until = {}) {
        int frames = static_cast<int>(seconds / 0.02 + 0.5);
        for (int i = 0; i < frames; ++i) {
            frame();
            if (until && until()) break;
        }
    }
    void axis(const char* name, float v) { input->setAxisOverride(name, v); }

    Engine engine;
    Input* input = nullptr;
    PhysicsWorld* physics = nullptr;
    AudioService* audio = nullptr;
    TestTrack track;
};

// A contact on flat ground with the given slips.
inline WheelContact groundContact(float forwardSlip = 0, float sidewaysSlip = 0) {
    WheelContact c;
    c.grounded = true;
    c.normal = Vec3::up();
    c.forwardDir = Vec3::forward();
    c.sidewaysDir = Vec3::right();
    c.forwardSlip = forwardSlip;
    c.sidewaysSlip = sidewaysSlip;
    return c;
}

}  // namespace ic::test
