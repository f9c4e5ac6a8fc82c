// The tyre maths on its own: the curve's shape, the friction circle, and the brake that never
// turns a wheel backwards, over inputs from gentle to absurd.

#include "platform/physics/TyreModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace ic;
using namespace ic::tyre;

namespace {

TEST(TyreCurve, PeaksAtTheGivenSlipAndFallsAwayOnBothSides) {
    struct Case {
        float shape, curvature;
    };
    for (Case c : {Case{1.4f, 0.0f}, Case{1.65f, 0.3f}, Case{1.3f, -0.5f}, Case{1.9f, 0.9f}}) {
        CurveTable t;
        t.build(c.shape, c.curvature);
        EXPECT_NEAR(t.value(1.0f), 1.0f, 1e-3f) << c.shape << "/" << c.curvature;
        EXPECT_LT(t.value(0.5f), 1.0f);
        EXPECT_LT(t.value(3.0f), 1.0f);
        EXPECT_GT(t.value(0.5f), t.value(0.25f));
        EXPECT_GT(t.value(2.0f), t.value(8.0f) - 1e-4f);
        // The secant at zero is the slope: value(ρ) ≈ secant(0)·ρ for small ρ.
        EXPECT_NEAR(t.value(0.01f), t.secant(0) * 0.01f, 2e-3f);
        EXPECT_NEAR(t.secant(2.0f) * 2.0f, t.value(2.0f), 1e-4f);
    }
}

TEST(TyreCurve, SecantsOfTwoCurvesAtOnceAreEachCurvesOwn) {
    const CurveTable forward(1.4f, 0.0f), sideways(1.9f, 0.9f);
    for (float rho : {0.0f, -0.5f, 0.013f, 0.5f, 1.0f, 1.03f, 7.77f, 31.99f, 32.0f, 1e6f,
                      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        float a = -1, b = -1;
        CurveTable::secants(forward, sideways, rho, a, b);
        const float wantA = forward.secant(rho), wantB = sideways.secant(rho);
        EXPECT_TRUE(a == wantA || (std::isnan(a) && std::isnan(wantA))) << rho;
        EXPECT_TRUE(b == wantB || (std::isnan(b) && std::isnan(wantB))) << rho;
    }
}

TEST(TyreCurve, OutOfRangeShapesStillGiveAUsableCurve) {
    CurveTable t;
    t.build(0.5f, 5.0f);  // no peak and a folding curvature: both are clamped
    EXPECT_TRUE(std::isfinite(t.value(1.0f)));
    EXPECT_GT(t.value(1.0f), 0.9f);
    EXPECT_TRUE(std::isfinite(t.secant(1e6f)));
}

TyreStep onGround(float vx, float vy, float load = 4000) {
    TyreStep in;
    in.vx = vx;
    in.vy = vy;
    in.load = load;
    in.invMassForward = 1.0f / 400;
    in.invMassSideways = 1.0f / 600;
    in.h = 0.0025f;
    return in;
}

WheelSpin spinning(float omega, float motor = 0, float brake = 0) {
    WheelSpin w;
    w.omega = omega;
    w.radius = 0.34f;
    w.invInertia = 1.0f / 1.156f;
    w.motorTorque = motor;
    w.brakeTorque = brake;
    return w;
}

TEST(TyreStepTest, RollingFreelyMakesNoForce) {
    TyreParams p;
    TyreState s;
    WheelSpin w = spinning(20 / 0.34f);
    for (int i = 0; i < 400; ++i) {
        const TyreForces f = solveStep(p, s, w, onGround(20, 0));
        ASSERT_NEAR(f.fx, 0, 1.0f);
        ASSERT_NEAR(f.fy, 0, 1.0f);
    }
    EXPECT_NEAR(w.omega * 0.34f, 20, 1e-3f);
}

TEST(TyreStepTest, ForcesStayInsideTheFrictionCircleForAnyInput) {
    TyreParams p;
    const float load = 4000;
    struct Case {
        float vx, vy, omega, motor, brake;
    };
    const Case cases[] = {
        {20, 0, 0, 0, FLT_MAX},   // locked at speed
        {20, 5, 80, 5000, 0},     // spinning in a slide
        {0, 0, 100, 1e7f, 0},     // burnout from rest
        {0.01f, 0, 0, 0, 2150},   // creeping, braked
        {-15, 3, -44, -800, 0},   // reversing, sliding
        {60, -20, 176, 0, 1500},  // fast, braking, sideways
        {0, 10, 0, 0, 0},         // pushed sideways at rest
        {1e4f, 1e4f, -1e4f, -1e7f, FLT_MAX},
    };
    for (const Case& c : cases) {
        TyreState s;
        WheelSpin w = spinning(c.omega, c.motor, c.brake);
        for (int i = 0; i < 200; ++i) {
            const TyreForces f = solveStep(p, s, w, onGround(c.vx, c.vy, load));
            ASSERT_TRUE(std::isfinite(f.fx) && std::isfinite(f.fy) && std::isfinite(w.omega)) << c.vx << " " << c.omega;
            const float nx = f.fx / (p.gripForward * load), ny = f.fy / (p.gripSideways * load);
            ASSERT_LE(nx * nx + ny * ny, 1.0f + 1e-4f) << c.vx << " " << c.vy << " " << c.omega;
        }
    }
}

TEST(TyreStepTest, BrakeStopsTheWheelButNeverTurnsItBackwards) {
    TyreParams p;
    for (float omega : {50.0f, -50.0f, 0.5f}) {
        TyreState s;
        WheelSpin w = spinning(omega, 0, 3000);
        for (int i = 0; i < 400; ++i) {
            solveStep(p, s, w, onGround(omega * 0.34f, 0));
            ASSERT_GE(w.omega * omega, 0.0f) << "from " << omega << " at sub-step " << i;
        }
        EXPECT_EQ(w.omega, 0.0f);
    }
}

TEST(TyreStepTest, ParkedTyreHoldsALoadWithoutSlipping) {
    // A braked wheel on a slope: the chassis keeps being pushed downhill by gravity; the tyre's
    // standstill spring must take it all, with the patch coming to rest.
    TyreParams p;
    TyreState s;
    WheelSpin w = spinning(0, 0, 2150);
    TyreStep in = onGround(0, 0);
    float v = 0;
    const float gravityPerStep = 2.54f * in.h;  // g·sin 15°
    for (int i = 0; i < 4000; ++i) {
        v += gravityPerStep;
        in.vx = v;
        const TyreForces f = solveStep(p, s, w, in);
        v += in.h * in.invMassForward * f.fx;
    }
    EXPECT_NEAR(v, 0, 1e-3f);
    EXPECT_EQ(w.omega, 0.0f);
}

// A car thrown by a hard crash hands the tyre whatever its body does: velocities far past any
// real speed, infinities, even NaN. The tyre must come out finite and hold no wound-up slip.
TEST(TyreStepTest, AbsurdBodyStateGivesFiniteForcesAndState) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float vx, vy, omega, load;
    };
    const Case cases[] = {
        {1e30f, 1e30f, 0, 4000}, {-1e30f, 3, 1e30f, 4000}, {inf, -inf, 0, 4000}, {nan, 0, 0, 4000},
        {0, nan, nan, 4000},     {20, 0, 50, inf},         {20, 0, 50, nan},     {1e20f, -1e20f, -1e25f, 1e30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << " " << c.vy << " " << c.omega << " " << c.load);
        TyreParams p;
        TyreState s;
        WheelSpin w = spinning(c.omega, 800, 100);
        for (int i = 0; i < 50; ++i) {
            const TyreForces f = solveStep(p, s, w, onGround(c.vx, c.vy, c.load));
            ASSERT_TRUE(std::isfinite(f.fx) && std::isfinite(f.fy)) << "sub-step " << i;
            ASSERT_TRUE(std::isfinite(w.omega) && std::isfinite(s.kappa) && std::isfinite(s.beta)) << "sub-step " << i;
            ASSERT_TRUE(std::isfinite(s.travelX) && std::isfinite(s.travelY)) << "sub-step " << i;
        }
        settleStep(p, s, c.vx, c.vy, 0.02f);
        EXPECT_TRUE(std::isfinite(s.kappa) && std::isfinite(s.beta));
    }
}

TEST(TyreCurve, NonFiniteSlipsReadAsTheCurvesTail) {
    CurveTable t;
    for (float rho : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 1e30f}) {
        SCOPED_TRACE(rho);
        EXPECT_TRUE(std::isfinite(t.value(rho)));
        EXPECT_TRUE(std::isfinite(t.secant(rho)));
    }
}

}  // namespace
