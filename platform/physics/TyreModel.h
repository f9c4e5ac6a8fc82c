#pragma once
// The tyre: a Magic Formula force model fed by relaxed slips, and one implicit sub-step of the
// coupled wheel spin, tyre and chassis. Plain maths with no engine or Bullet in it, so that the
// wheel's behaviour can be reasoned about (and tested) on its own.
//
// Why relaxed slips: the textbook slip ratio (ω·r − vx)/|vx| is singular at standstill. With a
// relaxation length σ the slip follows σ·dκ/dt + |vx|·κ = ω·r − vx instead: at speed it settles
// to the textbook value within σ/|vx| seconds, and at rest it becomes the tyre's deflection over
// σ, a stiff spring that holds a parked car on a slope without creeping. Below a few m/s a
// damping term keeps that spring from ringing.

#include "platform/physics/PhysicsTypes.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ic::tyre {

// A Magic Formula curve normalised to its peak, tabulated: value(ρ) = F/D at ρ = slip/peakSlip,
// value(1) = 1.
class CurveTable {
public:
    CurveTable(float shape = 1.4f, float curvature = 0.0f) { build(shape, curvature); }
    void build(float shape, float curvature);
    float value(float rho) const;
    // value(ρ)/ρ: the secant stiffness, finite at 0 (where it is the curve's slope).
    float secant(float rho) const;
    // The secants of two curves at one ρ, as secant() gives them, for the price of one look-up.
    static void secants(const CurveTable& a, const CurveTable& b, float rho, float& sa, float& sb);
    float shape() const { return shape_; }
    float curvature() const { return curvature_; }

private:
    static constexpr int kSize = 512;
    static constexpr float kMaxRho = 32;
    float g_[kSize + 1]{};
    float s_[kSize + 1]{};
    float shape_ = 0, curvature_ = 0;
};

inline void CurveTable::secants(const CurveTable& a, const CurveTable& b, float rho, float& sa, float& sb) {
    if (!(rho < kMaxRho)) {
        sa = a.secant(rho);
        sb = b.secant(rho);
        return;
    }
    rho = rho > 0.0f ? rho : 0.0f;
    const float x = rho * (kSize / kMaxRho);
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    sa = a.s_[i] + (a.s_[i + 1] - a.s_[i]) * t;
    sb = b.s_[i] + (b.s_[i + 1] - b.s_[i]) * t;
}

// Everything about a tyre that does not change from sub-step to sub-step.
struct TyreParams {
    TyreParams();
    // Shared, read-only: every wheel with the same curve uses the same table (the default
    // curves' tables are built once, for all).
    std::shared_ptr<const CurveTable> forward, sideways;
    float peakSlip = 0.1f;     // slip ratio at the forward peak
    float peakTan = 0.1228f;   // tangent of the sideways peak slip angle
    float gripForward = 1.1f;  // μ
    float gripSideways = 1.1f;
    float sigmaForward = 0.1f;  // relaxation lengths, m
    float sigmaSideways = 0.2f;
    float lowSpeed = 5.0f;      // the extra damping fades out between 0 and this speed, m/s
    float dampingRatio = 1.0f;  // of the tyre spring at standstill
    // Below this speed (m/s) the relaxed slips are held ever closer to the tyre's elastic range:
    // a tyre that spins or skids at walking pace slides, it does not wind up, and a skidding car
    // that comes to rest must not spring back on a deflection it never had.
    float blendSpeed = 2.0f;

    // Derived from the values above by refresh(); solveStep reads them.
    float invPeakSlip = 0, invPeakTan = 0;
    float stickSlip = 0, stickTan = 0;  // slips at which the linear spring would reach the peak
    float invLowSpeed = 0, invBlendSpeed = 0;
    void refresh();
};

// Relaxed slips carried from one sub-step to the next.
struct TyreState {
    float kappa = 0;  // forward slip ratio
    float beta = 0;   // tangent of the slip angle, positive when the patch slides to the left
    // Ground covered by the patch over this step's sub-steps (m), as the relaxation saw it.
    float travelX = 0, travelY = 0;
};

// After the sub-steps: the chassis will move by the step's final velocity (m/s, at the patch),
// not by the sub-steps' velocities. At low speed, where the relaxed slip is the tyre's deflection,
// re-base it on that real movement so that a tyre holding a parked car never creeps.
void settleStep(const TyreParams& p, TyreState& s, float vxEnd, float vyEnd, float dt);

// One sub-step's view of a wheel on the ground.
struct TyreStep {
    float vx = 0, vy = 0;      // contact-patch velocity relative to the ground, along f and a
    float load = 0;            // normal force, N (already scaled by the surface's grip)
    float gripScale = 1;       // surface grip multiplier
    float invMassForward = 0;  // chassis inverse effective mass at the patch along f, 1/kg
    float invMassSideways = 0;
    float dampForward = 0;  // low-speed damping, in slip per m/s (see lowSpeedDamping)
    float dampSideways = 0;
    float h = 0;  // sub-step, s
};

// The wheel's own spin.
struct WheelSpin {
    float omega = 0;  // rad/s, positive rolling forwards
    float radius = 0.34f;
    float invInertia = 1;   // 1/(kg·m²)
    float motorTorque = 0;  // N·m
    float brakeTorque = 0;  // N·m, ≥ 0, rolling resistance included
};

struct TyreForces {
    float fx = 0, fy = 0;  // on the chassis, along f and a, N
};

// Damping (in slip per m/s of slip velocity) that makes the standstill tyre spring critically
// damped (times dampingRatio) against the chassis mass that the patch carries.
float lowSpeedDamping(float stiffnessPerSlip, float sigma, float invMass, float dampingRatio);

namespace detail {

// Far past any speed a car reaches, close enough that squares and products of these stay well
// inside a float: a body flung by a crash (or NaN from elsewhere) cannot poison the sums below.
inline constexpr float kMaxPatchSpeed = 1e4f;  // m/s
inline constexpr float kMaxLoad = 1e8f;        // N

inline float sane(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }

}  // namespace detail

// Advances the tyre and wheel spin by one sub-step; returns the force on the chassis over it.
// Backward Euler on the slip velocities with a secant stiffness: unconditionally stable, and the
// force never exceeds the friction circle.
// Defined here, always inline: the wheels' loop runs it eight times per wheel and step, and
// inside that loop the compiler can overlap one car's tyre with another's.
[[gnu::always_inline]] inline TyreForces solveStep(const TyreParams& p, TyreState& s, WheelSpin& w,
                                                   const TyreStep& raw) {
    TyreStep in = raw;
    in.vx = detail::sane(in.vx, detail::kMaxPatchSpeed);
    in.vy = detail::sane(in.vy, detail::kMaxPatchSpeed);
    in.load = std::max(0.0f, detail::sane(in.load, detail::kMaxLoad));
    w.omega = detail::sane(w.omega, detail::kMaxPatchSpeed / std::max(w.radius, 1e-3f));
    if (!std::isfinite(s.kappa) || !std::isfinite(s.beta)) s = {};
    const float h = in.h;
    const float absVx = std::fabs(in.vx);
    const float fade = std::max(0.0f, 1.0f - absVx * p.invLowSpeed);

    // Relaxation by backward Euler: κ_new = aX·κ + rX·slipVelocity_new.
    const float invX = 1.0f / (p.sigmaForward + h * absVx);
    const float aX = p.sigmaForward * invX, rX = h * invX;
    const float invY = 1.0f / (p.sigmaSideways + h * absVx);
    const float aY = p.sigmaSideways * invY, rY = h * invY;
    // How the effective slips respond to this sub-step's slip velocities.
    const float jX = rX + in.dampForward * fade;
    const float jY = rY + in.dampSideways * fade;

    const float r = w.radius;
    float sx = w.omega * r - in.vx;  // > 0 while the tyre spins faster than the ground passes
    float sy = -in.vy;               // > 0 while the patch slides to the wheel's left
    const float kappa0 = aX * s.kappa + jX * sx;
    const float beta0 = aY * s.beta + jY * sy;

    const float dx = p.gripForward * in.gripScale * in.load;
    const float dy = p.gripSideways * in.gripScale * in.load;
    const float nx0 = kappa0 * p.invPeakSlip, ny0 = beta0 * p.invPeakTan;
    const float rho0 = std::sqrt(nx0 * nx0 + ny0 * ny0);
    float secX0, secY0;
    CurveTable::secants(*p.forward, *p.sideways, rho0, secX0, secY0);
    // Secant stiffness per unit of effective slip.
    const float kX = dx * secX0 * p.invPeakSlip;
    const float kY = dy * secY0 * p.invPeakTan;

    // Sideways: only the chassis moves.
    const float wa = in.invMassSideways;
    const float dsy = -h * wa * kY * beta0 / (1.0f + h * wa * kY * jY);
    const float sy1 = sy + dsy;
    const float beta1 = aY * s.beta + jY * sy1;

    // Forward: a wheel held by its brake is part of the chassis; a turning one adds its spin.
    const float tb = w.brakeTorque;
    const bool locked = w.omega == 0.0f && tb > 0.0f;
    float dsx;
    if (locked) {
        const float wf = in.invMassForward;
        dsx = -h * wf * kX * kappa0 / (1.0f + h * wf * kX * jX);
    } else {
        float torque = w.motorTorque;
        if (w.omega > 0) torque -= tb;
        if (w.omega < 0) torque += tb;
        const float wsum = r * r * w.invInertia + in.invMassForward;
        dsx = h * (r * torque * w.invInertia - wsum * kX * kappa0) / (1.0f + h * wsum * kX * jX);
    }
    const float sx1 = sx + dsx;
    const float kappa1 = aX * s.kappa + jX * sx1;

    // The curve at the end of the step bends the force down past the peak; taking the smaller
    // secant never overshoots and keeps (fx/dx, fy/dy) inside the unit circle.
    const float nx1 = kappa1 * p.invPeakSlip, ny1 = beta1 * p.invPeakTan;
    const float rho1 = std::sqrt(nx1 * nx1 + ny1 * ny1);
    float secX1, secY1;
    CurveTable::secants(*p.forward, *p.sideways, rho1, secX1, secY1);
    const float secX = std::min(secX0, secX1);
    const float secY = std::min(secY0, secY1);
    float ux = secX * nx1, uy = secY * ny1;  // force over its peak, forward and sideways
    // The tables interpolate value and secant separately: trim the last fraction of a percent.
    const float circle = ux * ux + uy * uy;
    if (circle > 1.0f) {
        const float k = 1.0f / std::sqrt(circle);
        ux *= k;
        uy *= k;
    }
    TyreForces f;
    f.fx = dx * ux;
    f.fy = dy * uy;

    // Spin: the brake is a friction torque that stops the wheel but never turns it backwards.
    const float brakeStep = h * tb * w.invInertia;
    if (locked) {
        const float net = w.motorTorque - f.fx * r;
        if (std::fabs(net) > tb) {
            const float o = h * net * w.invInertia;
            w.omega = std::copysign(std::max(std::fabs(o) - brakeStep, 0.0f), o);
        }
    } else {
        const float o = w.omega + h * (w.motorTorque - f.fx * r) * w.invInertia;
        w.omega = std::copysign(std::max(std::fabs(o) - brakeStep, 0.0f), o);
    }

    // Relax towards the slip velocities the step ended with.
    const float vxEnd = in.vx + h * in.invMassForward * f.fx;
    const float sxEnd = w.omega * r - vxEnd;
    const float syEnd = sy - h * wa * f.fy;
    s.travelX += h * vxEnd;
    s.travelY += -h * syEnd;
    float kappa = aX * s.kappa + rX * sxEnd;
    float beta = aY * s.beta + rY * syEnd;
    // At speed the limit is the kinematic slip (the relaxed slip never passes it anyway); at
    // rest it is the slip at which the tyre's linear spring would reach the peak force.
    // min(1, |vx|/blendSpeed) / |vx|:
    const float perSpeed = absVx > 1e-4f ? std::min(p.invBlendSpeed, 1.0f / absVx) : p.invBlendSpeed;
    const float kLim = std::max(p.stickSlip, perSpeed * std::fabs(sxEnd));
    const float bLim = std::max(p.stickTan, perSpeed * std::fabs(syEnd));
    s.kappa = std::clamp(kappa, -kLim, kLim);
    s.beta = std::clamp(beta, -bLim, bLim);
    if (!std::isfinite(f.fx) || !std::isfinite(f.fy) || !std::isfinite(w.omega) || !std::isfinite(s.kappa) ||
        !std::isfinite(s.beta) || !std::isfinite(s.travelX) || !std::isfinite(s.travelY)) {
        // Only inputs outside anything physical get here; push nothing rather than garbage.
        s = {};
        w.omega = 0;
        return {};
    }
    return f;
}

}  // namespace ic::tyre
