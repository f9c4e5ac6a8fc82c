#include "platform/physics/TyreModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ic::tyre {

namespace {

// Magic Formula argument with curvature E: φ(x) = x − E·(x − atan x).
double phi(double x, double e) { return x - e * (x - std::atan(x)); }

// The normalised stiffness z = B·peakSlip that puts the peak at ρ = 1 for shape C and curvature E.
double peakArgument(double c, double e) {
    const double target = std::tan(kPi / (2.0 * c));
    double lo = 0, hi = 1e5;
    for (int i = 0; i < 200; ++i) {
        double mid = 0.5 * (lo + hi);
        (phi(mid, e) < target ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

void CurveTable::build(float shape, float curvature) {
    // C ≤ 1 has no peak and E ≥ 1 makes the curve fold back: keep to the meaningful range.
    const double c = std::clamp(static_cast<double>(shape), 1.01, 2.5);
    const double e = std::clamp(static_cast<double>(curvature), -10.0, 0.99);
    shape_ = shape;
    curvature_ = curvature;
    const double z = peakArgument(c, e);
    for (int i = 0; i <= kSize; ++i) {
        const double rho = kMaxRho * i / kSize;
        const double g = std::sin(c * std::atan(phi(z * rho, e)));
        g_[i] = static_cast<float>(g);
        s_[i] = static_cast<float>(i == 0 ? c * z : g / rho);
    }
}

float CurveTable::value(float rho) const {
    // Written so that NaN takes the tail too: an index made from it would read anywhere.
    if (!(rho < kMaxRho)) return g_[kSize];
    rho = std::max(rho, 0.0f);
    const float x = rho * (kSize / kMaxRho);
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    return g_[i] + (g_[i + 1] - g_[i]) * t;
}

float CurveTable::secant(float rho) const {
    if (!(rho < kMaxRho)) return rho < std::numeric_limits<float>::infinity() ? g_[kSize] / rho : 0.0f;
    rho = std::max(rho, 0.0f);
    const float x = rho * (kSize / kMaxRho);
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    return s_[i] + (s_[i + 1] - s_[i]) * t;
}

float lowSpeedDamping(float stiffnessPerSlip, float sigma, float invMass, float dampingRatio) {
    // Standstill tyre spring k = stiffness/σ against mass m = 1/invMass: c = 2ζ√(k·m), and
    // the damping enters the slip as c/stiffness.
    const float denom = stiffnessPerSlip * sigma * invMass;
    if (!(denom > 1e-12f)) return 0;
    return 2.0f * dampingRatio / std::sqrt(denom);
}

TyreParams::TyreParams()
    : forward(std::make_shared<CurveTable>(1.4f, 0.0f)), sideways(std::make_shared<CurveTable>(1.3f, 0.0f)) {
    refresh();
}

void TyreParams::refresh() {
    invPeakSlip = 1.0f / peakSlip;
    invPeakTan = 1.0f / peakTan;
    stickSlip = peakSlip / forward->secant(0);
    stickTan = peakTan / sideways->secant(0);
    invLowSpeed = 1.0f / lowSpeed;
    invBlendSpeed = 1.0f / blendSpeed;
}

namespace {

// Far past any speed a car reaches, close enough that squares and products of these stay well
// inside a float: a body flung by a crash (or NaN from elsewhere) cannot poison the sums below.
constexpr float kMaxPatchSpeed = 1e4f;  // m/s
constexpr float kMaxLoad = 1e8f;        // N

float sane(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }

}  // namespace

TyreForces solveStep(const TyreParams& p, TyreState& s, WheelSpin& w, const TyreStep& raw) {
    TyreStep in = raw;
    in.vx = sane(in.vx, kMaxPatchSpeed);
    in.vy = sane(in.vy, kMaxPatchSpeed);
    in.load = std::max(0.0f, sane(in.load, kMaxLoad));
    w.omega = sane(w.omega, kMaxPatchSpeed / std::max(w.radius, 1e-3f));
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
    const float secX0 = p.forward->secant(rho0), secY0 = p.sideways->secant(rho0);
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
    const float secX = std::min(secX0, p.forward->secant(rho1));
    const float secY = std::min(secY0, p.sideways->secant(rho1));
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

void settleStep(const TyreParams& p, TyreState& s, float vxEnd, float vyEnd, float dt) {
    vxEnd = sane(vxEnd, kMaxPatchSpeed);
    vyEnd = sane(vyEnd, kMaxPatchSpeed);
    const float blend = std::max(0.0f, 1.0f - std::fabs(vxEnd) * p.invBlendSpeed);
    s.kappa += blend * (s.travelX - dt * vxEnd) / p.sigmaForward;
    s.beta += blend * (s.travelY - dt * vyEnd) / p.sigmaSideways;
    s.travelX = s.travelY = 0;
}

}  // namespace ic::tyre
