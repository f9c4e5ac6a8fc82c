#pragma once
// A headless engine with physics and input and the default city built in it.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/vehicle/Vehicle.h"
#include "scenes/city/City.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ic::test {

// Remembers the trigger and contact events its object hears.
class EventLog : public Component {
    IC_COMPONENT(EventLog)
public:
    std::vector<std::string> entered, hit;
    void onTriggerEnter(GameObject& other) override { entered.push_back(other.name()); }
    void onCollisionEnter(const Collision& c) override { hit.push_back(c.other ? c.other->name() : "?"); }
};

struct CityWorld {
    CityWorld() : engine(EngineConfig{"city", false, 1}), layout(city::defaultCityLayout()) {
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        physics = &engine.addService(std::make_unique<PhysicsWorld>(engine));
        root = &city::buildCity(engine, layout);
        engine.frame(0.02);
    }

    // A police car rigged to drive, standing at `spawn`, steered by the player's input.
    CarController& spawnCar(const city::SpawnPoint& spawn) {
        GameObject& car = kit::spawnPoliceCar(engine, 0);
        car.setName("PlayerCar");
        car.transform().setPositionAndRotation(spawn.position, Quat::angleAxis(spawn.heading, Vec3::up()));
        CarController& c = rigKitCar(car, kit::CarModel::PoliceSedan);
        car.addComponent<PlayerCarInput>();
        return c;
    }
    void run(double seconds) {
        int frames = static_cast<int>(seconds / 0.02 + 0.5);
        for (int i = 0; i < frames; ++i) engine.frame(0.02);
    }
    // What lies under a point, looking straight down from above it.
    GameObject* surfaceUnder(Vec3 p) {
        auto hit = physics->raycast(p + Vec3{0, 5, 0}, Vec3{0, -1, 0}, 10);
        return hit ? hit->object : nullptr;
    }

    Engine engine;
    Input* input = nullptr;
    PhysicsWorld* physics = nullptr;
    city::CityLayout layout;
    GameObject* root = nullptr;
};

}  // namespace ic::test
