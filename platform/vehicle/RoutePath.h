#pragma once
// A route as a driver follows it: waypoints smoothed into a dense centre line (a Catmull-Rom
// spline through them), open or closed, with the distance along it, the nearest point to a car
// and the curvature ahead. Plain geometry, no scene; the route follower's steering and speed
// maths are here too so they can be checked on their own.

#include "platform/core/Math.h"

#include <vector>

namespace ic {

struct RoutePoint {
    Vec3 position{};
    Vec3 tangent{0, 0, 1};  // unit, along the direction of travel
    float distance = 0;     // along the route from its start, m
    float lateral = 0;      // signed distance of the queried point from the line (+ right), m
};

class RoutePath {
public:
    RoutePath() = default;
    // `spacing`: the centre line's sample distance, m. Consecutive duplicate waypoints are dropped.
    RoutePath(const std::vector<Vec3>& waypoints, bool closed, float spacing = 2.0f);

    bool empty() const { return samples_.size() < 2; }
    bool closed() const { return closed_; }
    float length() const { return length_; }
    const std::vector<Vec3>& samples() const { return samples_; }

    // Wraps a distance into [0, length) on a closed route, clamps it on an open one.
    float wrap(float distance) const;
    // Signed distance from `from` to `to` along the route (the short way round on a loop).
    float ahead(float from, float to) const;

    RoutePoint at(float distance) const;
    // The nearest point of the centre line. With `hint` (a distance along the route) only the
    // stretch within `window` metres of it is searched, so a loop that passes close to itself
    // does not make a follower jump to the other leg.
    RoutePoint nearest(Vec3 p) const;
    RoutePoint nearest(Vec3 p, float hint, float window) const;

    // Curvature (1/radius, ≥ 0) of the centre line at a distance, measured over a few metres.
    // Worked out once per sample when the route is built: drivers ask for it many times a step.
    float curvature(float distance) const;

private:
    float measureCurvature(float distance) const;
    RoutePoint onSegment(size_t i, Vec3 p) const;
    float segmentDistance2(size_t i, Vec3 p) const;  // squared, across the ground
    size_t segmentCount() const { return closed_ ? samples_.size() : samples_.size() - 1; }
    std::vector<Vec3> samples_;
    std::vector<float> cumulative_;  // distance at each sample
    std::vector<float> curvature_;   // at each sample
    float length_ = 0;
    bool closed_ = false;
};

namespace pursuit {

// The look-ahead distance for a speed (m/s): k·v within [minimum, maximum].
float lookAhead(float speed, float gain, float minimum, float maximum);

// Steering angle in degrees (+ right) that puts a car with wheelbase `wheelbase` on an arc
// through `target`: δ = atan(2·L·sin α / L_d), α the angle from the car's heading to the point,
// L_d its distance. Targets behind the car give full lock towards them.
float steerAngle(Vec3 carPosition, Vec3 carForward, Vec3 target, float wheelbase, float maxAngle);

// The fastest speed (m/s) at which a car can turn on a curve of this curvature with this much
// sideways grip: √(a_lat / κ), capped at `cap`.
float cornerSpeed(float curvature, float lateralAccel, float cap);

// The speed a car may have now so that, braking at `decel`, it is down to `targetSpeed`
// after `distance` metres: √(v_t² + 2·a·d).
float brakingSpeed(float targetSpeed, float distance, float decel);

}  // namespace pursuit

}  // namespace ic
