/*
 * Works out the car's position afresh from the summed time on every fixed update, so position
 * errors don't pile up.
 */
#include "scenes/gameplay/CarParkShuttle.h"

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace ic {

Vec3 CarParkShuttle::positionAt(float t) const {
    const float length = (to - from).length();
    const float drive = speed > 0 ? length / speed : 0;
    const float cycle = 2 * (drive + wait);
    if (cycle <= 0) return from;
    t = std::fmod(t, cycle);
    float u = 0;  // share of the way from `from` to `to`
    // A 10 m lane at the default speed and wait gives drive 4, cycle 11; t = 7.5 is halfway back,
    // u = 0.5.
    if (t < drive)
        u = t / drive;
    else if (t < drive + wait)
        u = 1;
    else if (t < 2 * drive + wait)
        u = 1 - (t - drive - wait) / drive;
    return from + (to - from) * std::clamp(u, 0.0f, 1.0f);
}

void CarParkShuttle::start() {
    Vec3 d = to - from;
    // Ends that coincide give no direction, so the rotation is left alone.
    if (d.length() > 1e-3f) transform().setRotation(Quat::angleAxis(std::atan2(d.x, d.z) * kRadToDeg, Vec3::up()));
    transform().setPosition(from);
}

void CarParkShuttle::fixedUpdate() {
    t_ += engine().time().deltaTime();
    transform().setPosition(positionAt(t_));
}

}  // namespace ic
