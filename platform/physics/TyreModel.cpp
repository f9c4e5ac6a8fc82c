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

namespace {

// Every wheel starts on these until its world hands it the curves of its tuning: each table
// costs hundreds of transcendental calls, too many to build per wheel.
const std::shared_ptr<const CurveTable>& defaultForwardCurve() {
    static const auto table = std::make_shared<const CurveTable>(1.4f, 0.0f);
    return table;
}

const std::shared_ptr<const CurveTable>& defaultSidewaysCurve() {
    static const auto table = std::make_shared<const CurveTable>(1.3f, 0.0f);
    return table;
}

}  // namespace

TyreParams::TyreParams() : forward(defaultForwardCurve()), sideways(defaultSidewaysCurve()) { refresh(); }

void TyreParams::refresh() {
    invPeakSlip = 1.0f / peakSlip;
    invPeakTan = 1.0f / peakTan;
    stickSlip = peakSlip / forward->secant(0);
    stickTan = peakTan / sideways->secant(0);
    invLowSpeed = 1.0f / lowSpeed;
    invBlendSpeed = 1.0f / blendSpeed;
}

void settleStep(const TyreParams& p, TyreState& s, float vxEnd, float vyEnd, float dt) {
    vxEnd = detail::sane(vxEnd, detail::kMaxPatchSpeed);
    vyEnd = detail::sane(vyEnd, detail::kMaxPatchSpeed);
    const float blend = std::max(0.0f, 1.0f - std::fabs(vxEnd) * p.invBlendSpeed);
    s.kappa += blend * (s.travelX - dt * vxEnd) / p.sigmaForward;
    s.beta += blend * (s.travelY - dt * vyEnd) / p.sigmaSideways;
    s.travelX = s.travelY = 0;
}

}  // namespace ic::tyre
