#include "platform/vehicle/CameraClearance.h"

#include "platform/physics/PhysicsWorld.h"

#include <algorithm>

namespace ic {

Vec3 clearLineOfSight(PhysicsWorld& physics, const Rigidbody* car, Vec3 lookPoint, Vec3 wanted,
                      const ClearanceSettings& s) {
    Vec3 line = wanted - lookPoint;
    float length = line.length();
    if (length < 1e-3f) return wanted;
    Vec3 dir = line / length;
    auto hit = physics.raycastIgnoring(car, lookPoint, dir, length + s.margin, s.mask);
    if (!hit) return wanted;
    // The margin counts past the wanted point too: a camera grazing a wall would see into it.
    float keep = std::max(s.minDistance, hit->distance - s.margin);
    return lookPoint + dir * std::min(length, keep);
}

}  // namespace ic
