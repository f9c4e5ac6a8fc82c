/*
 * Smooths waypoints into a dense polyline and answers distance and position queries from it. The
 * constructor fills samples_, then cumulative_ and length_, and curvature_ last, because measuring
 * curvature goes through at() and wrap(), which read the others. Queries by distance wrap or clamp
 * it first, then find their segment by binary search in cumulative_. Queries by position compare
 * segments across the ground and hand the best one to onSegment(). The pursuit functions use no
 * path state and work only on their arguments.
 */
#include "platform/vehicle/RoutePath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ic {

namespace {

// Centripetal Catmull-Rom (knots spaced by the square root of the chord lengths): it passes
// through every waypoint and, unlike the uniform kind, neither loops nor kinks where a long
// straight meets a bend drawn with short steps. `u` runs 0..1 from p1 to p2.
Vec3 catmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
    // The floor keeps neighbouring knots apart, so mix() does not divide by zero when two points
    // coincide.
    auto knot = [](Vec3 a, Vec3 b) { return std::max(1e-4f, std::sqrt(distance(a, b))); };
    float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    float t = t1 + (t2 - t1) * u;
    auto mix = [](Vec3 a, Vec3 b, float ta, float tb, float at) {
        return a * ((tb - at) / (tb - ta)) + b * ((at - ta) / (tb - ta));
    };
    // Three blends become two, then one. At u = 0, t equals t1, so a1, a2 and b1 are all p1 and
    // the result is exactly that waypoint.
    Vec3 a1 = mix(p0, p1, t0, t1, t), a2 = mix(p1, p2, t1, t2, t), a3 = mix(p2, p3, t2, t3, t);
    Vec3 b1 = mix(a1, a2, t0, t2, t), b2 = mix(a2, a3, t1, t3, t);
    return mix(b1, b2, t1, t2, t);
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

}  // namespace

RoutePath::RoutePath(const std::vector<Vec3>& waypoints, bool closed, float spacing) : closed_(closed) {
    std::vector<Vec3> pts;
    // The comparison is with the last point kept, not the last one read, so a run of tiny steps
    // still yields a point once it has moved over 1 mm.
    for (const Vec3& w : waypoints)
        if (pts.empty() || distance(pts.back(), w) > 1e-3f) pts.push_back(w);
    // A loop whose last waypoint repeats the first would otherwise get a closing span of no
    // length.
    if (closed && pts.size() > 1 && distance(pts.front(), pts.back()) <= 1e-3f) pts.pop_back();
    // The path stays empty with length 0, and the queries then return default values.
    if (pts.size() < 2) return;
    if (pts.size() == 2) closed_ = closed = false;  // a loop needs a corner to turn at
    spacing = std::max(0.25f, spacing);

    const size_t n = pts.size();
    auto point = [&](long i) {
        // The remainder of a negative number is negative in C++, hence the added n: with four
        // points, -1 becomes 3 and 5 becomes 1.
        if (closed) return pts[static_cast<size_t>(((i % long(n)) + long(n)) % long(n))];
        // Open ends: mirror the neighbour so the spline leaves the end straight.
        if (i < 0) return pts[0] * 2.0f - pts[1];
        if (i >= long(n)) return pts[n - 1] * 2.0f - pts[n - 2];
        return pts[static_cast<size_t>(i)];
    };
    size_t spans = closed ? n : n - 1;
    for (size_t s = 0; s < spans; ++s) {
        long i = static_cast<long>(s);
        Vec3 p0 = point(i - 1), p1 = point(i), p2 = point(i + 1), p3 = point(i + 2);
        // A 5 m chord at 2 m spacing gives three steps, at u = 0, 1/3 and 2/3. The span's end is
        // left to the next span, so no sample is doubled; an open route adds its final point
        // afterwards.
        int steps = std::max(1, static_cast<int>(std::ceil(distance(p1, p2) / spacing)));
        for (int k = 0; k < steps; ++k) samples_.push_back(catmullRom(p0, p1, p2, p3, float(k) / float(steps)));
    }
    if (!closed) samples_.push_back(pts.back());

    cumulative_.resize(samples_.size());
    float total = 0;
    for (size_t i = 0; i < samples_.size(); ++i) {
        cumulative_[i] = total;
        size_t j = i + 1 < samples_.size() ? i + 1 : 0;
        // A loop also counts the segment from the last sample back to the first, so length_ is
        // larger than the last cumulative_ entry. On an open route the two are equal.
        if (i + 1 < samples_.size() || closed_) total += distance(samples_[i], samples_[j]);
    }
    length_ = total;
    curvature_.resize(samples_.size());
    for (size_t i = 0; i < samples_.size(); ++i) curvature_[i] = measureCurvature(cumulative_[i]);
}

float RoutePath::wrap(float d) const {
    if (length_ <= 0) return 0;
    if (!closed_) return std::clamp(d, 0.0f, length_);
    d = std::fmod(d, length_);
    // fmod keeps the sign of its input: on a 100 m loop, -30 stays -30 and becomes 70 here.
    return d < 0 ? d + length_ : d;
}

float RoutePath::ahead(float from, float to) const {
    float d = to - from;
    if (!closed_ || length_ <= 0) return d;
    d = std::fmod(d, length_);
    // On a 100 m loop, going from 90 to 10 gives -80, which becomes 20 ahead.
    if (d > length_ * 0.5f) d -= length_;
    if (d < -length_ * 0.5f) d += length_;
    return d;
}

RoutePoint RoutePath::at(float d) const {
    RoutePoint out;
    if (empty()) return out;
    d = wrap(d);
    auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), d);
    // upper_bound finds the first sample beyond d, and the segment starts one before it: with
    // samples at 0, 2 and 4, d = 3 gives i = 1.
    size_t i = static_cast<size_t>(std::max<long>(0, (it - cumulative_.begin()) - 1));
    // The end of an open route lands on the last sample, which starts no segment. Stepping back
    // one keeps the tangent valid, and t comes out at the segment's end.
    if (!closed_ && i >= samples_.size() - 1) i = samples_.size() - 2;
    size_t j = (i + 1) % samples_.size();
    float segLen = distance(samples_[i], samples_[j]);
    float t = segLen > 1e-6f ? std::clamp((d - cumulative_[i]) / segLen, 0.0f, 1.0f) : 0.0f;
    out.position = lerp(samples_[i], samples_[j], t);
    out.tangent = (samples_[j] - samples_[i]).normalized();
    out.distance = d;
    return out;
}

float RoutePath::segmentDistance2(size_t i, Vec3 p) const {
    size_t j = (i + 1) % samples_.size();
    Vec3 a = samples_[i];
    Vec3 ab = flat(samples_[j] - a);
    float len2 = ab.lengthSquared();
    // A segment with no extent on the ground is treated as its start point, which avoids a
    // division by zero.
    float t = len2 > 1e-9f ? std::clamp(dot(flat(p - a), ab) / len2, 0.0f, 1.0f) : 0.0f;
    return flat(p - (a + ab * t)).lengthSquared();
}

RoutePoint RoutePath::onSegment(size_t i, Vec3 p) const {
    size_t j = (i + 1) % samples_.size();
    Vec3 a = samples_[i], b = samples_[j];
    Vec3 ab = flat(b - a);
    float len2 = ab.lengthSquared();
    float t = len2 > 1e-9f ? std::clamp(dot(flat(p - a), ab) / len2, 0.0f, 1.0f) : 0.0f;
    RoutePoint out;
    out.position = lerp(a, b, t);
    out.tangent = (b - a).normalized();
    out.distance = cumulative_[i] + std::sqrt(len2) * t;
    Vec3 off = flat(p - out.position);
    // With travel along +z, right is +x, so a point 3 m towards +x has lateral 3.
    Vec3 right = cross(Vec3::up(), flat(out.tangent)).normalized();
    out.lateral = dot(off, right);
    return out;
}

RoutePoint RoutePath::nearest(Vec3 p) const {
    if (empty()) return {};
    size_t best = 0;
    float bestD = std::numeric_limits<float>::max();
    for (size_t i = 0; i < segmentCount(); ++i)
        if (float d = segmentDistance2(i, p); d < bestD) bestD = d, best = i;
    return onSegment(best, p);
}

RoutePoint RoutePath::nearest(Vec3 p, float hint, float window) const {
    if (empty()) return {};
    // The window covers the whole route, so the full search does the same job.
    if (window * 2 >= length_) return nearest(p);
    size_t best = 0;
    float bestD = std::numeric_limits<float>::max();
    // at() brings the start into range: it wraps past the start of a loop and stops at 0 on an
    // open route.
    RoutePoint start = at(hint - window);
    auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), start.distance);
    size_t i = static_cast<size_t>(std::max<long>(0, (it - cumulative_.begin()) - 1));
    float covered = 0;
    size_t segs = segmentCount();
    // With hint 50 and window 10 the walk starts at 40 and goes on until it has covered more than
    // 21 m. The limit on k stops it after one lap.
    for (size_t k = 0; k < segs && covered <= 2 * window + 1; ++k, i = (i + 1) % samples_.size()) {
        if (!closed_ && i >= segs) break;
        if (float d = segmentDistance2(i, p); d < bestD) bestD = d, best = i;
        covered += distance(samples_[i], samples_[(i + 1) % samples_.size()]);
    }
    return onSegment(best, p);
}

float RoutePath::curvature(float d) const {
    if (empty()) return 0;
    d = wrap(d);
    auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), d);
    size_t i = static_cast<size_t>(std::max<long>(0, (it - cumulative_.begin()) - 1));
    size_t j = i + 1;
    float nextD = cumulative_.size() > j ? cumulative_[j] : length_;
    // After a loop's last sample the blend runs towards sample 0 over the closing segment. At an
    // open end both indices match, so the value stays constant.
    if (j >= samples_.size()) j = closed_ ? 0 : i;
    float span = nextD - cumulative_[i];
    float t = span > 1e-6f ? std::clamp((d - cumulative_[i]) / span, 0.0f, 1.0f) : 0.0f;
    return curvature_[i] + (curvature_[j] - curvature_[i]) * t;
}

float RoutePath::measureCurvature(float d) const {
    // Three points a few metres apart: the circle through them.
    const float h = 4.0f;
    // Near an open end the outer points would clamp onto the middle one and hide the bend, so the
    // measurement moves 4 m inwards.
    if (!closed_) d = std::clamp(d, h, std::max(h, length_ - h));
    Vec3 a = flat(at(d - h).position), b = flat(at(d).position), c = flat(at(d + h).position);
    float ab = distance(a, b), bc = distance(b, c), ca = distance(c, a);
    float area2 = std::fabs(cross(b - a, c - a).y);  // twice the triangle's area
    float denom = ab * bc * ca;
    if (denom < 1e-6f) return 0;
    // 1/radius is four times the area over the product of the sides. Legs of 4 and 4 at a right
    // angle give 32 / 90.5 = 0.354, a radius of 2.83 m.
    return 2.0f * area2 / denom;
}

namespace pursuit {

float lookAhead(float speed, float gain, float minimum, float maximum) {
    // std::clamp needs its bounds in order, so a maximum below the minimum is raised to it.
    return std::clamp(gain * std::fabs(speed), minimum, std::max(minimum, maximum));
}

float steerAngle(Vec3 carPosition, Vec3 carForward, Vec3 target, float wheelbase, float maxAngle) {
    Vec3 fwd = flat(carForward).normalized();
    Vec3 to = flat(target - carPosition);
    float ld = to.length();
    if (ld < 1e-3f || fwd.lengthSquared() < 0.5f) return 0;
    Vec3 right = cross(Vec3::up(), fwd);
    float x = dot(to, right) / ld, z = dot(to, fwd) / ld;
    float alpha = std::atan2(x, z);  // + to the right
    // The sine shrinks again behind the car, so the formula below would steer less the further
    // round the target is.
    if (z < 0) return alpha > 0 ? maxAngle : -maxAngle;
    // A wheelbase of 2.5 m and a target 10 m away at 30 degrees give atan(0.25), about 14 degrees.
    float delta = std::atan(2.0f * wheelbase * std::sin(alpha) / ld) * kRadToDeg;
    return std::clamp(delta, -maxAngle, maxAngle);
}

float cornerSpeed(float curvature, float lateralAccel, float cap) {
    // A straight has no cornering limit, and dividing by its curvature would blow up. Otherwise 8
    // m/s² at curvature 0.02 allows 20 m/s.
    if (curvature <= 1e-6f) return cap;
    return std::min(cap, std::sqrt(std::max(0.0f, lateralAccel) / curvature));
}

float brakingSpeed(float targetSpeed, float distance, float decel) {
    // Slowing to 10 m/s over 50 m at 6 m/s² allows √700, about 26.5 m/s now. A negative distance
    // or deceleration counts as zero.
    return std::sqrt(targetSpeed * targetSpeed + 2.0f * std::max(0.0f, decel) * std::max(0.0f, distance));
}

}  // namespace pursuit

}  // namespace ic
