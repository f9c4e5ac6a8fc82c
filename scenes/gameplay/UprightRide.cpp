#include "scenes/gameplay/UprightRide.h"

#include "platform/core/GameObject.h"

#include <cmath>

namespace ic {

float UprightRide::headingOf(const Quat& carRotation) {
    Vec3 ahead = carRotation * Vec3::forward();
    // A car standing on its nose or its tail has no forward left on the ground; its roof then
    // points the way it was going (nose down) or back (tail down).
    if (ahead.x * ahead.x + ahead.z * ahead.z < 0.01f) {
        Vec3 roof = carRotation * Vec3::up();
        ahead = ahead.y < 0 ? roof : roof * -1.0f;
    }
    return std::atan2(ahead.x, ahead.z) * kRadToDeg;
}

void UprightRide::follow() {
    if (!car || car->destroyed()) return;
    const Transform& t = car->transform();
    transform().setPositionAndRotation(t.position() + Vec3{0, height, 0},
                                       Quat::angleAxis(headingOf(t.rotation()), Vec3::up()));
}

}  // namespace ic
