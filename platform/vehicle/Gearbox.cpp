/*
 * Holds the current gear and decides when it changes. Manual requests, select() and the automatic
 * all end in shiftTo(), which restarts the two clocks that later decisions read. Those clocks
 * advance only in update(), so it has to run every step, in manual mode too.
 */
#include "platform/vehicle/Gearbox.h"

#include <algorithm>
#include <cmath>

namespace ic {

float Gearbox::ratioOf(int gear) const {
    if (gear == kReverse) return -reverseRatio * finalDrive;
    if (gear < 1 || gear > gearCount()) return 0;
    return ratios[static_cast<size_t>(gear - 1)] * finalDrive;
}

void Gearbox::shiftTo(int gear) {
    // Selecting the current gear again must not restart the timer, or repeated calls would keep
    // the drive cut.
    if (gear == gear_) return;
    gear_ = gear;
    shiftLeft_ = shiftTime;
    timeInGear_ = 0;
    ++shifts_;
}

bool Gearbox::select(int gear) {
    if (gear != kReverse && (gear < 1 || gear > gearCount())) return false;
    shiftTo(gear);
    return true;
}

bool Gearbox::gearUp() {
    if (automatic || gear_ >= gearCount()) return false;
    shiftTo(gear_ == kReverse ? 1 : gear_ + 1);
    return true;
}

bool Gearbox::gearDown() {
    if (automatic || gear_ == kReverse) return false;
    shiftTo(gear_ == 1 ? kReverse : gear_ - 1);
    return true;
}

void Gearbox::update(float dt, float wheelRpm, float throttle, float speed, bool braking) {
    shiftLeft_ = std::max(0.0f, shiftLeft_ - dt);
    timeInGear_ += dt;
    if (!automatic || gear_ == kReverse || shifting()) return;

    throttle = std::clamp(throttle, 0.0f, 1.0f);
    // Judged by car speed, not wheel speed, so wheels spinning at a standstill cannot cause an
    // up-shift.
    if (std::fabs(speed) < crawlSpeed) {
        if (gear_ != 1) shiftTo(1);
        return;
    }
    float turning = std::fabs(wheelRpm);
    // At half throttle the points are 4500 rpm up and 2150 down.
    float up = lightUpshiftRpm + (upshiftRpm - lightUpshiftRpm) * throttle;
    float down = lightDownshiftRpm + (downshiftRpm - lightDownshiftRpm) * throttle;
    float rpm = turning * ratioOf(gear_);
    bool pulling = throttle > 0.05f && !braking;
    if (pulling && gear_ < gearCount() && rpm > up && timeInGear_ >= minTimeInGear) {
        shiftTo(gear_ + 1);
    } else if (gear_ > 1 && rpm < down) {
        // Only if the lower gear would not send the engine straight past the up-shift point.
        float lower = turning * ratioOf(gear_ - 1);
        // At full throttle, third falling just below 3000 rpm would give about 4350 in second,
        // under the 5985 allowed, so it shifts.
        if (lower < up * 0.95f) shiftTo(gear_ - 1);
    }
}

const char* Gearbox::validate() const {
    if (ratios.empty()) return "a gearbox needs at least one forward ratio";
    for (size_t i = 0; i < ratios.size(); ++i) {
        // The negated test also rejects NaN, for which the comparison is false.
        if (!(ratios[i] > 0) || !std::isfinite(ratios[i])) return "gear ratios must be above 0";
        if (i > 0 && !(ratios[i] < ratios[i - 1])) return "forward ratios must fall from gear to gear";
    }
    if (!(reverseRatio > 0) || !(finalDrive > 0)) return "the reverse ratio and the final drive must be above 0";
    if (!(efficiency > 0 && efficiency <= 1)) return "efficiency must lie in (0, 1]";
    if (!(downshiftRpm < upshiftRpm) || !(lightDownshiftRpm < lightUpshiftRpm))
        return "down-shift points must lie below the up-shift points";
    return "";
}

}  // namespace ic
