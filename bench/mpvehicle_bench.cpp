// Cost of the multiplayer cars per 0.02 s frame: N owned cars driving flat out in a circle,
// each running its whole drive model (steer help, drive, cap, revs and gears, wheel checks and
// traction control) and its wheel effects. The baseline drives the same cars by setting their
// wheels' torque and steer directly: the physics world and the rest of the frame alone.

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"
#include "scenes/multiplayer/VehicleTemplates.h"
#include "vehicle/CarController_Unet.h"
#include "platform/physics/PhysicsWheel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ic;

struct Scene {
    Engine engine{EngineConfig{"bench", false, 1}};
    std::vector<CarController_Unet*> cars;

    Scene(int n, bool drive) {
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        buildTestTrack(engine);
        registerVehicleTemplates(engine);
        for (int i = 0; i < n; ++i) {
            const auto& t = vehicleTemplates()[static_cast<size_t>(i) % vehicleTemplates().size()];
            GameObject* car = engine.instantiate(t.name, {40.0f + 12.0f * (i % 8), 0, -400.0f - 14.0f * (i / 8)});
            auto* c = car->getComponent<CarController_Unet>();
            c->setEnabled(drive);
            cars.push_back(c);
        }
        for (int i = 0; i < 25; ++i) engine.frame(0.02, false);
    }
    void frame() {
        for (auto* c : cars) {
            if (c->enabled()) {
                c->Move(0.3f, 1, 1, 0);  // what the input reader passes each step
                continue;
            }
            for (int i = 0; i < 4; ++i) {
                c->m_WheelColliders[static_cast<size_t>(i)]->setMotorTorque(600);
                if (i < 2) c->m_WheelColliders[static_cast<size_t>(i)]->setSteerAngle(8);
            }
        }
        engine.frame(0.02, false);
    }
};

void BM_MpCars(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) s.frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MpCars)->ArgNames({"cars", "drive"})->Args({1, 1})->Args({8, 1})->Args({32, 1})->Args({32, 0});

}  // namespace
