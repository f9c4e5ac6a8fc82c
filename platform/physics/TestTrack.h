#pragma once
// A small test track and a plain four-wheel test car, for tests, benchmarks and tools.
//
// The track: flat ground at y = 0 (an endless plane, or a triangle grid), with well apart from
// the open area around the origin: a 15° slope, a ramp with a drop behind it, and a wall.

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsTypes.h"

#include <array>

namespace ic {

class PhysicsWheel;
class Rigidbody;

struct TestTrackOptions {
    bool meshGround = false;  // ground as a triangle grid instead of a plane
    int meshQuads = 100;      // per side: 2·n² triangles (100 → 20,000)
    float meshSize = 400;     // side length of the grid, m, centred on the origin
    float meshWaviness = 0;   // height of gentle bumps on the grid, m
    float slopeDegrees = 15;
    bool obstacles = true;  // the slope, the ramp and the wall; without them, only the ground
};

struct TestTrack {
    GameObject* ground = nullptr;
    GameObject* slope = nullptr;
    GameObject* ramp = nullptr;
    GameObject* wall = nullptr;
    // The slope rises along +Z; `slopeCenter` is a point on its surface in the middle.
    Vec3 slopeCenter{};
    float slopeDegrees = 0;
    Vec3 rampFoot{};  // where the ramp leaves the ground; it rises along +Z
    Vec3 wallFace{};  // middle of the wall's face towards −Z, at ground level
};

TestTrack buildTestTrack(Engine& engine, const TestTrackOptions& options = {});

struct TestCarOptions {
    float mass = 1500;
    Vec3 chassisSize{1.8f, 0.6f, 4.2f};
    Vec3 centerOfMass{0, -0.15f, 0};  // in the car's space; the chassis box is centred on 0
    float wheelBase = 2.6f;
    float track = 1.6f;
    float mountHeight = -0.1f;  // wheel mounts, relative to the chassis centre
    float wheelRadius = 0.34f;
    float wheelMass = 20;
    float suspensionDistance = 0.25f;
    float spring = 35000;
    float damper = 3000;
    float grip = 1.1f;  // μ of both tyre curves
};

// A car whose chassis centre sits at `position` plus the height it rests at; heading in degrees
// about Y (0 looks along +Z). Wheels, in order: front left, front right, rear left, rear right.
GameObject& buildTestCar(Engine& engine, Vec3 position, float headingDegrees = 0, const TestCarOptions& options = {});

// The height of the chassis centre above the ground when a test car is at rest.
float testCarRestHeight(const TestCarOptions& options = {}, float gravity = 9.81f);

std::array<PhysicsWheel*, 4> testCarWheels(GameObject& car);

}  // namespace ic
