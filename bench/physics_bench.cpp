// What one 0.02 s physics step costs with 1 to 200 four-wheel cars driving on a flat plane and
// on a 20,000-triangle mesh, next to Bullet's own raycast vehicle (no wheel spin, no slip) set
// up the same way and measured in the same run. Each car drives round its own ring at about
// 12 m/s, steered towards a point ahead on the ring, so that no two cars meet.
//
// Run: physics_bench --benchmark_counters_tabular=true
// The ratio to quote is BM_Wheels/<cars>/<ground> over BM_Baseline/<cars>/<ground>.

#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"
#include "platform/physics/baseline/RaycastVehicleBaseline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kStep = 0.02f;
constexpr float kCruise = 12;      // m/s
constexpr float kTorque = 600;     // per rear wheel, N·m
constexpr float kMaxSteer = 25;    // degrees
constexpr int kWarmUpSteps = 150;  // get every car rolling before timing

// Rings of 40 to 160 m radius, cars about 16 m apart along each.
struct Slot {
    float radius, angle;
};

std::vector<Slot> slots(int cars) {
    std::vector<Slot> out;
    for (float r = 40; static_cast<int>(out.size()) < cars; r += 20) {
        const int onRing = static_cast<int>(2 * ic::kPi * r / 16);
        for (int i = 0; i < onRing && static_cast<int>(out.size()) < cars; ++i)
            out.push_back({r, 2 * ic::kPi * static_cast<float>(i) / static_cast<float>(onRing)});
    }
    return out;
}

// Anticlockwise seen from above: heading along the ring's tangent.
ic::Vec3 ringPoint(const Slot& s) { return {s.radius * std::cos(s.angle), 0, s.radius * std::sin(s.angle)}; }
float ringHeading(const Slot& s) { return std::atan2(-std::sin(s.angle), std::cos(s.angle)) * ic::kRadToDeg; }

// Pure pursuit towards the ring point 10 m ahead.
float steerFor(ic::Vec3 pos, ic::Vec3 fwd, float radius) {
    const float a = std::atan2(pos.z, pos.x) + 10.0f / radius;
    const ic::Vec3 target{radius * std::cos(a), 0, radius * std::sin(a)};
    ic::Vec3 to = target - pos;
    to.y = 0;
    const ic::Vec3 f{fwd.x, 0, fwd.z};
    const ic::Vec3 right{f.z, 0, -f.x};  // +X when facing +Z
    const float side = ic::dot(to.normalized(), right.normalized());
    return std::clamp(std::asin(std::clamp(side, -1.0f, 1.0f)) * ic::kRadToDeg * 2, -kMaxSteer, kMaxSteer);
}

ic::TestTrackOptions trackOptions(bool mesh) {
    ic::TestTrackOptions o;
    o.meshGround = mesh;
    // The outer rings of 200 cars would cross the slope and the wall; the baseline's world is
    // the bare ground too.
    o.obstacles = false;
    return o;
}

void BM_Wheels(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const bool mesh = state.range(1) != 0;
    ic::Engine engine(ic::EngineConfig{"bench", false, 1});
    auto& world = engine.addService(std::make_unique<ic::PhysicsWorld>(engine));
    ic::buildTestTrack(engine, trackOptions(mesh));
    struct Car {
        ic::GameObject* root;
        std::array<ic::PhysicsWheel*, 4> wheels;
        ic::Rigidbody* body;
        float radius;
    };
    std::vector<Car> fleet;
    for (const Slot& s : slots(cars)) {
        ic::GameObject& root = ic::buildTestCar(engine, ringPoint(s), ringHeading(s));
        fleet.push_back({&root, ic::testCarWheels(root), root.getComponent<ic::Rigidbody>(), s.radius});
    }
    auto drive = [&] {
        for (Car& c : fleet) {
            const ic::Transform& t = c.root->transform();
            const float speed = c.body->velocity().length();
            const float steer = steerFor(t.position(), t.forward(), c.radius);
            for (int w = 0; w < 4; ++w) {
                if (w < 2)
                    c.wheels[w]->setSteerAngle(steer);
                else
                    c.wheels[w]->setMotorTorque(speed < kCruise ? kTorque : 0);
            }
        }
    };
    for (int i = 0; i < kWarmUpSteps; ++i) {
        drive();
        world.step(kStep);
    }
    for (auto _ : state) {
        drive();
        world.step(kStep);
    }
    float speed = 0, drift = 0;
    for (Car& c : fleet) {
        speed += c.body->velocity().length();
        const ic::Vec3 p = c.root->transform().position();
        drift += std::fabs(std::hypot(p.x, p.z) - c.radius);
    }
    // Sanity: the cars really drive their rings (speed near kCruise, little drift off the ring).
    state.counters["mean_speed"] = speed / static_cast<float>(cars);
    state.counters["ring_drift"] = drift / static_cast<float>(cars);
}

void BM_Baseline(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    const bool mesh = state.range(1) != 0;
    ic::baseline::BaselineOptions o;
    o.meshGround = mesh;
    ic::baseline::RaycastVehicleBaseline world(o);
    std::vector<float> radius;
    for (const Slot& s : slots(cars)) {
        world.addCar(ringPoint(s), ringHeading(s));
        radius.push_back(s.radius);
    }
    auto drive = [&] {
        for (int i = 0; i < world.carCount(); ++i) {
            const float steer = steerFor(world.position(i), world.forward(i), radius[static_cast<size_t>(i)]);
            world.setInputs(i, world.speed(i) < kCruise ? kTorque : 0, 0, steer);
        }
    };
    for (int i = 0; i < kWarmUpSteps; ++i) {
        drive();
        world.step(kStep);
    }
    for (auto _ : state) {
        drive();
        world.step(kStep);
    }
    float speed = 0, drift = 0;
    for (int i = 0; i < world.carCount(); ++i) {
        speed += world.speed(i);
        const ic::Vec3 p = world.position(i);
        drift += std::fabs(std::hypot(p.x, p.z) - radius[static_cast<size_t>(i)]);
    }
    state.counters["mean_speed"] = speed / static_cast<float>(cars);
    state.counters["ring_drift"] = drift / static_cast<float>(cars);
}

void carCounts(benchmark::internal::Benchmark* b) {
    for (int mesh : {0, 1})
        for (int cars : {1, 10, 50, 200}) b->Args({cars, mesh});
    b->ArgNames({"cars", "mesh"});
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Baseline)->Apply(carCounts);
BENCHMARK(BM_Wheels)->Apply(carCounts);
