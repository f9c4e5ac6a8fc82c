#include "platform/vehicle/CarEngine.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
constexpr float kRpmToRadPerSec = 2.0f * 3.14159265f / 60.0f;
}

// A big-bore pursuit engine: torque rises quickly off idle, stays broad through the middle and
// tails off towards the limiter, which puts the power peak a little under 6,000 rpm.
CarEngine::CarEngine()
    : curve{{850, 215},  {1500, 275}, {2500, 335}, {3500, 368}, {4300, 380},
            {5000, 370}, {5800, 340}, {6400, 300}, {6800, 270}} {}

float CarEngine::fullTorque(float rpm) const {
    if (curve.empty()) return 0;
    if (rpm <= curve.front().rpm) return curve.front().torque;
    if (rpm >= curve.back().rpm) return curve.back().torque;
    auto hi = std::upper_bound(curve.begin(), curve.end(), rpm,
                               [](float r, const TorquePoint& p) { return r < p.rpm; });
    auto lo = hi - 1;
    float t = (rpm - lo->rpm) / std::max(1.0f, hi->rpm - lo->rpm);
    return lo->torque + (hi->torque - lo->torque) * t;
}

float CarEngine::torque(float rpm, float throttle) {
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    if (cut_ && rpm < limiterRpm - limiterHysteresis) cut_ = false;
    if (!cut_ && rpm >= limiterRpm) cut_ = true;
    float braking = -(brakingBase + brakingPerRpm * std::max(0.0f, rpm));
    // Below idle the idle control holds the engine up: no braking there.
    if (rpm <= idleRpm) braking = 0;
    if (cut_) return braking;
    // The losses fade out quickly as the pedal goes down: part throttle is mostly drive.
    float lift = 1 - throttle;
    return throttle * fullTorque(rpm) + lift * lift * lift * braking;
}

float CarEngine::peakTorque() const {
    float best = 0;
    for (auto& p : curve) best = std::max(best, p.torque);
    return best;
}

float CarEngine::peakPowerRpm() const {
    float bestPower = 0, bestRpm = idleRpm;
    for (float rpm = idleRpm; rpm <= limiterRpm; rpm += 25) {
        float p = fullTorque(rpm) * rpm;
        if (p > bestPower) bestPower = p, bestRpm = rpm;
    }
    return bestRpm;
}

float CarEngine::peakPowerKw() const {
    float rpm = peakPowerRpm();
    return fullTorque(rpm) * rpm * kRpmToRadPerSec / 1000.0f;
}

const char* CarEngine::validate() const {
    if (curve.size() < 2) return "the torque curve needs at least two points";
    for (size_t i = 1; i < curve.size(); ++i)
        if (!(curve[i].rpm > curve[i - 1].rpm)) return "the torque curve's rpm must rise from point to point";
    for (auto& p : curve)
        if (!(p.torque >= 0) || !std::isfinite(p.torque)) return "the torque curve has a negative or invalid torque";
    if (!(idleRpm > 0)) return "idle rpm must be above 0";
    if (!(limiterRpm > idleRpm + limiterHysteresis)) return "the limiter must sit well above idle";
    return "";
}

}  // namespace ic
