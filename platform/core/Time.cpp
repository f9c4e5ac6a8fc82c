#include "platform/core/Time.h"

#include <algorithm>
#include <cmath>

namespace ic {

void Time::beginFrame(double unscaledDt) {
    ++frameCount_;
    unscaledDeltaTime_ = unscaledDt;
    unscaledTime_ += unscaledDt;
    deltaTime_ = unscaledDt * timeScale_;
    time_ += deltaTime_;
    accumulator_ += deltaTime_;
}

uint64_t Time::secondsToTicks(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<uint64_t>(std::llround(seconds / kFixedStep));
}

int Time::takeFixedSteps() {
    // A tiny epsilon so that three frames of 1/150 s make exactly one 0.02 s step.
    constexpr double eps = 1e-9;
    int steps = 0;
    while (accumulator_ + eps >= kFixedStep && steps < kMaxStepsPerFrame) {
        accumulator_ -= kFixedStep;
        ++steps;
    }
    // After a stall, drop what could not be caught up rather than spiralling.
    if (steps == kMaxStepsPerFrame) accumulator_ = std::min(accumulator_, kFixedStep);
    return steps;
}

}  // namespace ic
