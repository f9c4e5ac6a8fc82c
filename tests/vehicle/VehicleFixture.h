#pragma once
// A headless world for driving tests: the physics test track, the input service and a police
// car rigged by the package, driven through the player's input reader.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"
#include "platform/vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ic::test {


struct DriveWorld {
    // `presented` false: a world nothing of which is seen, as a dedicated server's.
    explicit DriveWorld(uint64_t seed = 1, bool presented = true)
        : engine(EngineConfig{.logName = "vehicle", .logToStderr = false, .seed = seed, .presented = presented}) {
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        physics = &engine.addService(std::make_unique<PhysicsWorld>(engine));
        track = buildTestTrack(engine);
    }

    // A kit car made drivable at `position` (on the ground), heading `yaw` degrees.
    CarController& spawnCar(Vec3 position = {}, float yaw = 0, bool player = true,
                            kit::CarModel model = kit::CarModel::PoliceSedan) {
        GameObject& car = kit::spawnCar(engine, model, Color::hex(0x202020));
        car.transform().setPositionAndRotation(position, Quat::angleAxis(yaw, Vec3::up()));
        CarController& c = rigKitCar(car, model);
        if (player) car.addComponent<PlayerCarInput>();
        return c;
    }

    void frame() { engine.frame(0.02); }
    // Runs frames for `seconds` of game time; stops early when `until` says so.
    double run(double seconds, const std::function<bool()>& until = {}) {
        double start = engine.time().time();
        int frames = static_cast<int>(seconds / 0.02 + 0.5);
        for (int i = 0; i < frames; ++i) {
            frame();
            if (until && until()) break;
        }
        return engine.time().time() - start;
    }
    void axis(const char* name, float v) { input->setAxisOverride(name, v); }
    void releaseAxes() {
        for (auto* n : {"Horizontal", "Vertical", "Jump"}) input->setAxisOverride(n, std::nullopt);
    }

    Engine engine;
    Input* input = nullptr;
    PhysicsWorld* physics = nullptr;
    TestTrack track;
};

}  // namespace ic::test
