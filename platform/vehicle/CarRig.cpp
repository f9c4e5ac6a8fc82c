#include "platform/vehicle/CarRig.h"

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/vehicle/CarCameraConfig.h"
#include "platform/vehicle/CarController.h"

#include <algorithm>

namespace ic {

CarRigOptions CarRigOptions::forModel(float length, float width, float height, float wheelRadius, float wheelBase,
                                      float track, float wheelOffset, float mass) {
    CarRigOptions s;
    s.mass = mass;
    s.wheelRadius = wheelRadius;
    s.wheelBase = wheelBase;
    s.track = track;
    s.wheelOffset = wheelOffset;
    // The box spans from just above the hubs to a little under the roof: the wheels' rays do the
    // work underneath, the box takes the knocks.
    float bottom = wheelRadius * 1.05f;
    float top = std::max(bottom + 0.4f, height * 0.92f);
    s.bodySize = {width * 0.96f, top - bottom, length * 0.97f};
    s.bodyCenter = {0, 0.5f * (top + bottom), 0};
    s.centerOfMassHeight = std::max(wheelRadius + 0.1f, 0.36f * height);
    return s;
}

Rigidbody& rigChassis(GameObject& car, const CarRigOptions& s) {
    Engine& engine = car.engine();
    auto& body = car.addComponent<Rigidbody>();
    body.mass = s.mass;
    body.angularDrag = 0.1f;
    auto& box = car.addComponent<BoxCollider>();
    box.size = s.bodySize;
    box.center = s.bodyCenter;
    box.friction = 0.4f;

    // The mount sits where the hub reaches at full extension plus the travel; at rest the
    // spring gives back its static compression, which puts the hub at its model height.
    const float perWheel = s.mass * 9.81f / 4.0f;
    const float sag = std::min(s.suspensionDistance * 0.9f, perWheel / s.spring);
    const float mountY = s.restHubHeight() + (s.suspensionDistance - sag);
    const char* mounts[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
        GameObject& m = engine.createObject(mounts[i], &car);
        float x = (i % 2 == 0 ? -0.5f : 0.5f) * s.track;
        float z = s.wheelOffset + (i < 2 ? 0.5f : -0.5f) * s.wheelBase;
        m.transform().setLocalPosition({x, mountY, z});
        auto& w = m.addComponent<PhysicsWheel>();
        w.radius = s.wheelRadius;
        w.mass = s.wheelMass;
        w.suspensionDistance = s.suspensionDistance;
        w.spring = s.spring;
        w.damper = s.damper;
        w.forwardFriction.grip = s.grip;
        w.sidewaysFriction.grip = s.grip;
    }
    return body;
}

CarController& rigCar(GameObject& car, const CarRigOptions& s) {
    Engine& engine = car.engine();
    engine.beginBuild();
    Rigidbody& body = rigChassis(car, s);
    const char* visuals[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    auto& controller = car.addComponent<CarController>();
    for (int i = 0; i < 4; ++i)
        if (GameObject* v = car.findChild(visuals[i])) controller.setWheelVisual(i, v);
    if (!car.getComponent<CarCameraConfig>()) car.addComponent<CarCameraConfig>();
    engine.endBuild();
    body.setCenterOfMass({0, s.centerOfMassHeight, s.wheelOffset});
    return controller;
}

}  // namespace ic
