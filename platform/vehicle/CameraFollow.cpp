/*
 * Trails its target by easing the camera's own heading and height towards the target's, then
 * rebuilding the position from them. The camera's transform holds the only state between frames.
 */
#include "platform/vehicle/CameraFollow.h"

#include "platform/core/Engine.h"

#include <cmath>

namespace ic {

namespace {
// Interpolates between two angles in degrees the shorter way round the circle.
float lerpAngle(float from, float to, float t) {
    // From 350 to 10 the raw difference is -340, which becomes +20, so half way gives 360 rather
    // than 180.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return from + delta * std::clamp(t, 0.0f, 1.0f);
}
}  // namespace

void CameraFollow::lateUpdate() {
    if (!target || target->destroyed()) return;
    float dt = engine().time().deltaTime();
    Transform& self = transform();
    const Transform& aim = target->transform();

    float wantedHeading = aim.eulerAngles().y;
    float wantedHeight = aim.position().y + height;
    float heading = lerpAngle(self.eulerAngles().y, wantedHeading, rotationDamping * dt);
    float currentHeight = self.position().y;
    // The clamp keeps a long frame from overshooting the wanted height.
    float newHeight = currentHeight + (wantedHeight - currentHeight) * std::clamp(heightDamping * dt, 0.0f, 1.0f);

    Vec3 back = Quat::angleAxis(heading, Vec3::up()) * Vec3::forward();
    Vec3 p = aim.position() - back * distance;
    p.y = newHeight;
    self.setPosition(p);
    self.lookAt(aim.position());
}

}  // namespace ic
