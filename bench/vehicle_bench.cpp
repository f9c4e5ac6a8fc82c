// Cost of the single-player driving per physics step: one player car and four criminal cars
// that follow a route by themselves. The baseline is the physics world's own step on the same
// five moving cars (tyres, suspension, solver); the ratio between the two is the price of the
// car controllers and the route drivers on top of it.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"
#include "platform/render/kit/Kit.h"
#include "platform/vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ic;

const std::vector<Vec3> kLoop{{-90, 0, -80}, {60, 0, -80}, {90, 0, -50}, {90, 0, 20},  {70, 0, 40},
                              {25, 0, 40},   {5, 0, 15},   {-15, 0, 40}, {-70, 0, 70}, {-100, 0, 35}};

struct Scene {
    Engine engine{EngineConfig{"bench", false, 1}};
    std::vector<CarController*> cars;

    PhysicsWorld* physics = nullptr;

    Scene() {
        auto& input = engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        physics = &engine.addService(std::make_unique<PhysicsWorld>(engine));
        buildTestTrack(engine);
        auto& route = engine.createObject("Route").addComponent<Route>();
        route.waypoints = kLoop;
        const RoutePath& path = route.path();
        for (int i = 0; i < 5; ++i) {
            RoutePoint at = path.at(30.0f + 45.0f * i);
            GameObject& car = kit::spawnCar(engine, i == 0 ? kit::CarModel::PoliceSedan : kit::CarModel::Muscle,
                                            Color::hex(0x303030));
            car.transform().setPositionAndRotation(at.position, Quat::lookRotation(at.tangent));
            CarController& c = rigKitCar(car, i == 0 ? kit::CarModel::PoliceSedan : kit::CarModel::Muscle);
            if (i == 0) {
                car.addComponent<PlayerCarInput>();
            } else {
                auto& d = car.addComponent<RouteDriver>();
                d.setRoute(&route);
                d.maxSpeed = 80.0f + 5.0f * i;
            }
            cars.push_back(&c);
        }
        // The player holds the throttle and weaves a little.
        input.setAxisOverride("Vertical", 0.6f);
        input.setAxisOverride("Horizontal", 0.2f);
        // Into the run, so every car is moving and the drivers are past their start.
        for (int i = 0; i < 500; ++i) engine.frame(0.02);
    }
};

// The baseline: the world's step alone, the wheels keeping the torques they were last given.
void BM_WorldStepFiveCars(benchmark::State& state) {
    Scene s;
    for (auto _ : state) s.physics->step(0.02);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldStepFiveCars);

// One frame of 0.02 s is one physics step: the components' fixed updates (controllers, player
// input, route drivers), the world's step, the updates and late updates (sound, wheel meshes).
void BM_PlayerCarAndFourRouteDrivers(benchmark::State& state) {
    Scene s;
    for (auto _ : state) s.engine.frame(0.02);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerCarAndFourRouteDrivers);

// The route driver's own thinking (nearest point, look-ahead, the curve scan), per call.
void BM_RouteDriverDecision(benchmark::State& state) {
    Scene s;
    auto* driver = s.cars[1]->gameObject().getComponent<RouteDriver>();
    for (auto _ : state) benchmark::DoNotOptimize(driver->drive(*s.cars[1], 0.02f));
}
BENCHMARK(BM_RouteDriverDecision);

}  // namespace
