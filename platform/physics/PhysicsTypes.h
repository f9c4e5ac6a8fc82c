#pragma once
// Small value types shared by the physics components and the world: layers, force modes,
// ray hits and wheel contacts. No Bullet in here: game code only ever sees these.

#include "platform/core/Math.h"

#include <cstdint>

namespace ic {

class Collider;
class GameObject;
class Rigidbody;

// A collision layer is a number 0..31; a mask has one bit per layer.
using LayerMask = uint32_t;

namespace layers {
constexpr int kCount = 32;
constexpr int kDefault = 0;
// Objects on this layer are skipped by ray casts that use the default mask (sensor rays of
// traffic cars, wheel rays), but still collide.
constexpr int kIgnoreRaycast = 2;
// Volumes that only lines of sight meet (a tree's crown, to a chase camera): colliders on this
// layer collide with nothing, and ray casts with the default mask pass through them.
constexpr int kSightOnly = 3;
constexpr LayerMask kAll = 0xffffffffu;
constexpr LayerMask bit(int layer) { return layer >= 0 && layer < kCount ? (1u << layer) : 0u; }
constexpr LayerMask kDefaultRaycast = kAll & ~bit(kIgnoreRaycast) & ~bit(kSightOnly);
// What a camera's line of sight stops at: whatever the default mask sees, and the sight-only volumes.
constexpr LayerMask kSight = kDefaultRaycast | bit(kSightOnly);
}  // namespace layers

// How Rigidbody::addForce interprets its vector.
enum class ForceMode {
    Force,           // N, spread over the next physics step
    Acceleration,    // m/s², spread over the next step, whatever the mass
    Impulse,         // N·s, at once
    VelocityChange,  // m/s, at once, whatever the mass
};

// Whether a query reports trigger volumes.
enum class TriggerHits { Ignore, Collide };

// The nearest hit of a ray cast.
struct RaycastHit {
    GameObject* object = nullptr;  // the object that carries the collider that was hit
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body that collider belongs to, if any
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;  // from the ray's origin, m
};

// One tyre curve of the Magic Formula, given by where its peak lies rather than by B.
struct TyreCurve {
    float peakSlip = 0.1f;   // forward: slip ratio at peak force; sideways: slip angle, degrees
    float shape = 1.4f;      // C: how far the force falls past the peak
    float curvature = 0.0f;  // E: < 1; larger values flatten the curve around and past the peak
    float grip = 1.1f;       // μ: peak force per unit of load
    bool operator==(const TyreCurve&) const = default;
};

// What a wheel touches. All vectors are zero while the wheel is in the air.
struct WheelContact {
    bool grounded = false;
    Vec3 point{};        // where the tyre meets the ground
    Vec3 normal{};       // ground normal
    Vec3 forwardDir{};   // rolling direction of the tyre along the ground
    Vec3 sidewaysDir{};  // the axle projected on the ground, to the wheel's right
    float force = 0;     // suspension load, N
    // Slip ratio: about −1 for a locked wheel, 0 rolling, positive while spinning.
    float forwardSlip = 0;
    // Slip angle in radians; positive when the tyre is pushed to its right, so it has the sign of
    // the steer angle in a turn. Of the same order as the forward slip: one slip limit fits both.
    float sidewaysSlip = 0;
    GameObject* object = nullptr;  // the ground's object; valid until the end of the frame
};

}  // namespace ic
