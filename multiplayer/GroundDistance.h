#pragma once
// How far apart two points are over the ground, whatever their heights: what a car drives, and
// what the pursuit's distances (close, near, clear of the getaway) are measured in.

#include "platform/core/Math.h"

namespace ic {

inline float groundDistance(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, 0, a.z - b.z}.length(); }

}  // namespace ic
