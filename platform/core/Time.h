#pragma once
// Game time: a time scale, scaled and unscaled clocks, and the fixed physics step.

#include <cstdint>

namespace ic {

class Time {
public:
    static constexpr double kFixedStep = 0.02;
    static constexpr int kMaxStepsPerFrame = 5;  // catch-up limit after a long frame

    // Scaled game time since start, seconds.
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    // Frame time (scaled); inside a physics step, the fixed step instead.
    float deltaTime() const { return inFixedStep_ ? static_cast<float>(kFixedStep) : static_cast<float>(deltaTime_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    float fixedDeltaTime() const { return static_cast<float>(kFixedStep); }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

    // Game time counted in whole physics steps, which every world of a session agrees on
    // exactly where seconds in floating point would drift: the steps begun so far (inside a
    // fixedUpdate, the number of the step being run, the first being 1).
    uint64_t fixedTicks() const { return fixedTicks_; }
    // The physics clock: fixedTicks() steps of kFixedStep.
    double fixedTime() const { return ticksToSeconds(fixedTicks_); }
    static constexpr double ticksToSeconds(uint64_t ticks) { return static_cast<double>(ticks) * kFixedStep; }
    // The nearest whole number of steps (never below 0).
    static uint64_t secondsToTicks(double seconds);

private:
    friend class Engine;
    void beginFrame(double unscaledDt);
    // How many fixed steps fall due this frame.
    int takeFixedSteps();

    double time_ = 0, unscaledTime_ = 0;
    double deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double accumulator_ = 0;
    float timeScale_ = 1;
    uint64_t frameCount_ = 0;
    uint64_t fixedTicks_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace ic
