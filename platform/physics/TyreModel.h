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
    float shape() const { return shape_; }
    float curvature() const { return curvature_; }

private:
    static constexpr int kSize = 512;
    static constexpr float kMaxRho = 32;
    float g_[kSize + 1]{};
    float s_[kSize + 1]{};
    float shape_ = 0, curvature_ = 0;
};

// Everything about a tyre that does not change from sub-step to sub-step.
struct TyreParams {
    TyreParams();
    // Shared, read-only: every wheel with the same curve uses the same table.
    std::shared_ptr<const CurveTable> forward, sideways;
    float peakSlip = 0.1f;      // slip ratio at the forward peak
    float peakTan = 0.1228f;    // tangent of the sideways peak slip angle
    float gripForward = 1.1f;   // μ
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
    float vx = 0, vy = 0;     // contact-patch velocity relative to the ground, along f and a
    float load = 0;           // normal force, N (already scaled by the surface's grip)
    float gripScale = 1;      // surface grip multiplier
    float invMassForward = 0; // chassis inverse effective mass at the patch along f, 1/kg
    float invMassSideways = 0;
    float dampForward = 0;    // low-speed damping, in slip per m/s (see lowSpeedDamping)
    float dampSideways = 0;
    float h = 0;              // sub-step, s
};

// The wheel's own spin.
struct WheelSpin {
    float omega = 0;         // rad/s, positive rolling forwards
    float radius = 0.34f;
    float invInertia = 1;    // 1/(kg·m²)
    float motorTorque = 0;   // N·m
    float brakeTorque = 0;   // N·m, ≥ 0, rolling resistance included
};

struct TyreForces {
    float fx = 0, fy = 0;  // on the chassis, along f and a, N
};

// Damping (in slip per m/s of slip velocity) that makes the standstill tyre spring critically
// damped (times dampingRatio) against the chassis mass that the patch carries.
float lowSpeedDamping(float stiffnessPerSlip, float sigma, float invMass, float dampingRatio);

// Advances the tyre and wheel spin by one sub-step; returns the force on the chassis over it.
// Backward Euler on the slip velocities with a secant stiffness: unconditionally stable, and the
// force never exceeds the friction circle.
TyreForces solveStep(const TyreParams& p, TyreState& s, WheelSpin& w, const TyreStep& in);

}  // namespace ic::tyre
