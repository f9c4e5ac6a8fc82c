#pragma once
// Turns a car model (a root object standing on y = 0, facing +Z) into a drivable car: a rigid
// body with a box collider, four wheel mounts with PhysicsWheels (front left, front right,
// rear left, rear right) and a CarController. Wheel meshes named as the content kit names
// them ("wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr") are turned with the wheels.

#include "platform/core/Math.h"

namespace ic {

class CarController;
class GameObject;
class Rigidbody;

struct CarRigOptions {
    float mass = 1850;  // kg
    Vec3 bodySize{1.86f, 0.95f, 4.8f};
    Vec3 bodyCenter{0, 0.86f, 0};     // of the collider box, in the car's space
    float centerOfMassHeight = 0.5f;  // above the ground
    float wheelBase = 2.9f;           // axle to axle
    float track = 1.62f;              // wheel centre to wheel centre across
    float wheelOffset = 0;            // the axles' midpoint along Z
    float wheelRadius = 0.36f;
    float wheelMass = 22;
    float suspensionDistance = 0.2f;
    float spring = 46000;  // N/m per wheel
    float damper = 4200;   // N·s/m per wheel
    float grip = 1.1f;

    // Options for a car model of these outer dimensions (metres), with the body box a little
    // inside the model so that scrapes look right.
    static CarRigOptions forModel(float length, float width, float height, float wheelRadius, float wheelBase,
                                  float track, float wheelOffset, float mass = 1850);
    // The hub height above the ground at rest: the height of the wheel meshes' centres.
    float restHubHeight() const { return wheelRadius; }
};

// Adds the body, the wheels and the controller to `car` and returns the controller.
CarController& rigCar(GameObject& car, const CarRigOptions& options = {});
// The body and the four wheel mounts ("WheelFL", "WheelFR", "WheelRL", "WheelRR") alone, for a
// car that brings its own controller. Call it inside the engine's beginBuild/endBuild.
Rigidbody& rigChassis(GameObject& car, const CarRigOptions& options = {});

}  // namespace ic
