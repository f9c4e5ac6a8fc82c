// The render scale's controller driven by made-up frame times: a frame's cost as a function of
// the scale stands in for the machine, so nothing here depends on the clock.

#include "platform/render/RenderScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace ic;

namespace {

constexpr double kMs = 1e-3;

// A cost that does not move with the scale (the game's own work, vertices) and one that goes
// with the pixels.
std::function<double(float)> pixelCost(double fixedMs, double pixelsMsAtFull) {
    return [=](float s) { return (fixedMs + pixelsMsAtFull * s * s) * kMs; };
}

struct Stretch {
    int changes = 0;
    int overBudget = 0;  // frames
    float lowest = 1, highest = 0;
};

// Feeds `frames` frames of the cost at the current scale, each off by up to ±`noise` of itself.
Stretch drive(RenderScale& scale, int frames, const std::function<double(float)>& cost, double noise = 0) {
    Stretch run;
    uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        double jitter = 1 + noise * (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2 - 1);
        double t = cost(scale.scale()) * jitter;
        if (t > scale.settings().budget) ++run.overBudget;
        if (scale.frame(t)) ++run.changes;
        run.lowest = std::min(run.lowest, scale.scale());
        run.highest = std::max(run.highest, scale.scale());
    }
    return run;
}

}  // namespace

TEST(RenderScaleTest, GoesDownUnderAnOverBudgetFrameAndBackUpWithRoom) {
    RenderScale scale;
    scale.follow();
    // 21 ms at full size, 15 of them pixels.
    auto heavy = pixelCost(6, 15);
    drive(scale, 300, heavy);
    EXPECT_LT(scale.scale(), 1.0f);
    EXPECT_GE(scale.scale(), scale.settings().floor);
    EXPECT_LE(heavy(scale.scale()), scale.settings().budget) << "settled at " << scale.scale();
    // Once there, it stays: no step up into the budget and back.
    float settled = scale.scale();
    Stretch held = drive(scale, 3000, heavy, 0.03);
    EXPECT_EQ(held.changes, 0);
    EXPECT_EQ(scale.scale(), settled);

    // The load goes (another scene, a quieter machine): 11 ms at full size.
    Stretch back = drive(scale, 1500, pixelCost(5, 6));
    EXPECT_EQ(scale.scale(), 1.0f);
    EXPECT_LE(back.changes, 6);  // one step at a time
}

TEST(RenderScaleTest, NeverGoesBelowTheFloor) {
    RenderScale scale;
    scale.follow();
    Stretch run = drive(scale, 600, pixelCost(30, 20));
    EXPECT_EQ(scale.scale(), scale.settings().floor);
    EXPECT_EQ(run.lowest, scale.settings().floor);
}

TEST(RenderScaleTest, AStepUpThatDoesNotHoldIsTriedLessAndLessOften) {
    RenderScale scale;
    scale.follow();
    // Room at 0.85 and below, over the budget from 0.9 up: every step up has to come back.
    auto edge = [](float s) { return (s >= 1 ? 24.0 : s > 0.875f ? 18.0 : 12.5) * kMs; };
    drive(scale, 600, edge);
    EXPECT_FLOAT_EQ(scale.scale(), 0.85f);
    Stretch run = drive(scale, 7200, edge, 0.03);  // two minutes at 60 fps
    // Tries after 3, 6, 12, 24, 48, 48... windows of 15 frames: one every twelve seconds at
    // most, not one a second.
    EXPECT_LE(run.changes, 24);
    EXPECT_GE(run.changes, 2) << "it never tried to climb again";
    EXPECT_LT(run.overBudget, 7200 / 30);
    EXPECT_GE(run.lowest, 0.85f);
}

TEST(RenderScaleTest, AStepDownThatDoesNotShortenTheFrameIsTakenBack) {
    RenderScale scale;
    scale.follow();
    // 22 ms at full size, but the game's own work is most of it and drawing below full size
    // costs a stretch of 3 ms: every scale below 1 is slower or hardly faster.
    auto bound = [](float s) { return (s < 1 ? 3.0 : 0.0) + 17 + 5 * s * s; };
    Stretch run = drive(
        scale, 7200, [&](float s) { return bound(s) * kMs; }, 0.03);
    EXPECT_EQ(scale.scale(), 1.0f);
    // Tried again now and then, later and later: one try in twelve seconds at most.
    EXPECT_LE(run.changes, 30);
    EXPECT_GE(run.changes, 2) << "it never tried to go down";
}

TEST(RenderScaleTest, AScaleStillOverTheBudgetAndNoFasterThanFullSizeGoesBack) {
    RenderScale scale;
    scale.follow();
    // 24 ms at full size, and below it the same once the first windows have passed: the step
    // down looked as if it paid (a quiet moment of a busy machine), the frames say otherwise.
    int framesBelow = 0, shownBelow = 0;
    auto cost = [&](float s) {
        if (s >= 1) {
            framesBelow = 0;
            return 24 * kMs;
        }
        return (++framesBelow <= 30 ? 15.0 : 23.8) * kMs;
    };
    Stretch run;
    for (int i = 0; i < 7200; ++i) {
        run.changes += scale.frame(cost(scale.scale())) ? 1 : 0;
        shownBelow += scale.scale() < 1 ? 1 : 0;
    }
    // Down and back now and then, later each time; most of the two minutes at full size.
    EXPECT_GE(run.changes, 2);
    EXPECT_LE(run.changes, 30);
    EXPECT_LT(shownBelow, 7200 / 4);
    EXPECT_EQ(scale.scale(), 1.0f);
}

TEST(RenderScaleTest, ALoneSlowWindowIsAHitchNotALoad) {
    RenderScale scale;
    scale.follow();
    // 12 ms frames, and every twentieth window of 15 frames all at 30 ms (a load, a step of
    // the shadow map, the machine busy for a quarter of a second).
    int frame = 0;
    Stretch run = drive(scale, 7200, [&](float) { return (frame++ / 15 % 20 == 19 ? 30.0 : 12.0) * kMs; });
    EXPECT_EQ(run.changes, 0);
    EXPECT_EQ(scale.scale(), 1.0f);
}

TEST(RenderScaleTest, AFixedScaleIgnoresTheFrames) {
    RenderScale scale;
    scale.fix(0.8f);
    Stretch run = drive(scale, 600, pixelCost(30, 20));
    EXPECT_EQ(run.changes, 0);
    EXPECT_FLOAT_EQ(scale.scale(), 0.8f);
    EXPECT_FALSE(scale.following());
    scale.fix(3);
    EXPECT_EQ(scale.scale(), 1.0f);
}
