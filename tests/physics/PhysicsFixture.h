#pragma once
// A world with the test track, and helpers that drive a test car the way a car controller would.

#include "platform/physics/Physics.h"
#include "platform/physics/TestTrack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace ic::test {

inline EngineConfig quietConfig() { return EngineConfig{"test", false, 1}; }

class PhysicsTest : public ::testing::Test {
protected:
    Engine engine{quietConfig()};
    PhysicsWorld& world = engine.addService(std::make_unique<PhysicsWorld>(engine));
    TestTrack track;

    void buildTrack(const TestTrackOptions& o = {}) { track = buildTestTrack(engine, o); }

    void step(int n = 1, double dt = Time::kFixedStep) {
        for (int i = 0; i < n; ++i) world.step(dt);
    }
    void seconds(double s, double dt = Time::kFixedStep) { step(static_cast<int>(std::lround(s / dt)), dt); }
    // Runs until `done` or the time is up; returns the simulated seconds.
    double until(const std::function<bool()>& done, double limit, double dt = Time::kFixedStep) {
        double t = 0;
        while (t < limit && !done()) {
            world.step(dt);
            t += dt;
        }
        return t;
    }
};

// A test car and the handles a controller needs.
struct Car {
    GameObject* root = nullptr;
    Rigidbody* body = nullptr;
    std::array<PhysicsWheel*, 4> wheels{};

    Car() = default;
    Car(Engine& e, Vec3 at, float heading = 0, const TestCarOptions& o = {}) {
        root = &buildTestCar(e, at, heading, o);
        body = root->getComponent<Rigidbody>();
        wheels = testCarWheels(*root);
    }
    Vec3 position() const { return root->transform().position(); }
    Vec3 forward() const { return root->transform().forward(); }
    float forwardSpeed() const { return dot(body->velocity(), forward()); }
    void motor(float front, float rear) {
        for (int i = 0; i < 4; ++i) wheels[i]->setMotorTorque(i < 2 ? front : rear);
    }
    void brake(float torque) {
        for (auto* w : wheels) w->setBrakeTorque(torque);
    }
    void steer(float degrees) {
        wheels[0]->setSteerAngle(degrees);
        wheels[1]->setSteerAngle(degrees);
    }
    // Puts the car in motion along its heading with its wheels already rolling.
    void launch(float speed) {
        body->setVelocity(forward() * speed);
        for (auto* w : wheels) w->setAngularVelocity(speed / w->radius);
    }
};

}  // namespace ic::test
