/*
 * Keeps one value from 0 to 1, from which the stop is worked out: time moves it smoothly, a ram
 * snaps it to a stop, and a full meter ignores both until it is reset.
 */
#include "multiplayer/PursuitBustMeter.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
// A value a hair under a stop (float sums of small steps) still counts as having reached it.
constexpr float kStopSlack = 1e-4f;
}  // namespace

void PursuitBustMeter::advance(float seconds, int policeClose) {
    if (busted() || seconds <= 0) return;
    if (policeClose > 0) {
        const int counted = std::min(policeClose, settings_.mostCarsCounted);
        // With the default settings, two cars close for 5 s add 5 * 2 / 20 = 0.5.
        value_ = std::min(1.0f, value_ + seconds * static_cast<float>(counted) / settings_.fillSeconds);
    } else {
        value_ = std::max(0.0f, value_ - seconds / settings_.drainSeconds);
    }
}

bool PursuitBustMeter::ram(float getawayKmh) {
    if (busted()) return false;
    if (getawayKmh < settings_.bustSpeedKmh) {
        value_ = 1;
        return true;
    }
    // With seven stops, a value of 0.5 is at stop 3, so a ram sets 4/7.
    const int next = std::min(stop() + 1, settings_.stops);
    value_ = static_cast<float>(next) / static_cast<float>(settings_.stops);
    if (next == settings_.stops) value_ = 1;
    return busted();
}

int PursuitBustMeter::stop() const {
    const float stops = static_cast<float>(settings_.stops);
    return std::clamp(static_cast<int>(std::floor(value_ * stops + kStopSlack)), 0, settings_.stops);
}

}  // namespace ic
