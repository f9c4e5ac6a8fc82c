#pragma once
// Keeps a chase camera out of what stands between it and its car: the camera is pulled in
// along its line of sight to just short of the first thing the line meets, the car's own body
// passed through.
//
//   Vec3 at = clearLineOfSight(physics, carBody, lookPoint, wantedCameraPoint);

#include "platform/core/Math.h"
#include "platform/physics/PhysicsTypes.h"

namespace ic {

class PhysicsWorld;
class Rigidbody;

struct ClearanceSettings {
    float margin = 0.3f;       // m kept between the camera and what it met (the near plane's room)
    float minDistance = 0.8f;  // m: never pulled closer to the look point than this
    LayerMask mask = layers::kDefaultRaycast;
};

// Where the camera may go on the line from `lookPoint` to `wanted`.
Vec3 clearLineOfSight(PhysicsWorld& physics, const Rigidbody* car, Vec3 lookPoint, Vec3 wanted,
                      const ClearanceSettings& settings = {});

}  // namespace ic
