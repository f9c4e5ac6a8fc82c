#pragma once
// The distance and Doppler rules of 3D sources. The mixer only pans; loudness over distance
// and pitch from motion are worked out here, so the rules are ours, the same on every
// backend, and readable in one place.

#include "platform/core/Math.h"

namespace ic {

// How a 3D source fades between its near and far distance. Beyond the far distance a source is
// silent under both rules.
enum class Rolloff {
    // min/d, full volume inside minDistance; eased to zero over the last tenth of the range so
    // that crossing maxDistance does not click.
    Inverse,
    // Straight line from full volume at minDistance to zero at maxDistance.
    Linear,
};

constexpr float kSpeedOfSound = 343.3f;  // m/s

// Gain factor 0..1 of a source `d` metres away.
inline float distanceGain(float d, float minDistance, float maxDistance, Rolloff rolloff) {
    minDistance = std::max(minDistance, 0.01f);
    maxDistance = std::max(maxDistance, minDistance);
    if (d >= maxDistance) return 0;
    if (d <= minDistance) return 1;
    if (rolloff == Rolloff::Linear) return (maxDistance - d) / (maxDistance - minDistance);
    float g = minDistance / d;
    float fadeStart = maxDistance - 0.1f * (maxDistance - minDistance);
    if (d > fadeStart) g *= (maxDistance - d) / (maxDistance - fadeStart);
    return g;
}

// Frequency ratio heard at the listener. `toListener` points from the source to the listener;
// a source moving along it (approaching) sounds higher. `level` scales the effect (0 = none).
inline float dopplerRatio(Vec3 toListener, Vec3 sourceVelocity, Vec3 listenerVelocity, float level) {
    float d = toListener.length();
    if (level <= 0 || d < 1e-4f) return 1;
    Vec3 u = toListener / d;
    // Radial speeds clamped below the speed of sound: supersonic relative motion is a teleport,
    // not a sonic boom.
    float limit = 0.9f * kSpeedOfSound;
    float vs = std::clamp(level * dot(sourceVelocity, u), -limit, limit);
    float vl = std::clamp(level * dot(listenerVelocity, u), -limit, limit);
    return (kSpeedOfSound - vl) / (kSpeedOfSound - vs);
}

}  // namespace ic
