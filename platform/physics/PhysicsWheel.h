#pragma once
// The wheel every car rides on. Put one on each wheel's mount point (a child of the car's
// Rigidbody object); four per car, wheels 0 and 1 in front (they steer), 2 and 3 at the rear.
//
// Geometry: the wheel object marks the top of the suspension. The hub hangs below it along the
// object's down axis, `suspensionDistance` below at full extension; the tyre of `radius` touches
// the ground under the hub. The object's forward axis is the rolling direction at zero steer
// and its right axis the axle.
//
// Per physics step each wheel casts one ray for its suspension (spring force k·x, x measured
// from full extension, plus the damper), spins under motor, brake and tyre torque, and pushes
// the body with a Magic Formula tyre force from slip ratio and slip angle, combined on a
// friction circle. The tyre work runs in sub-steps of about 2.5 ms; see TyreModel.h.
//
// Slips in contact(): forward slip (ω·r − vx)/max(|vx|, 1 m/s), about −1 locked, 0 rolling,
// positive spinning; sideways slip the slip angle in radians, with the sign of the steer in a
// turn. A skid threshold around 0.3 to 0.4 suits both: past the peak of either curve.
// A wheel on a frozen (kinematic) body rolls along with it and pushes nothing.

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/TyreModel.h"

#include <nlohmann/json_fwd.hpp>

namespace ic {

class PhysicsWorld;
class Rigidbody;
namespace detail {
class WheelSet;
class WorldImpl;
}  // namespace detail

class PhysicsWheel : public Component {
    IC_COMPONENT(PhysicsWheel)
public:
    ~PhysicsWheel() override;

    // ---- tuning (read at every step) ---------------------------------------------------
    float radius = 0.34f;                                // m
    float mass = 20;                                     // kg; spin inertia is ½·m·r²
    float suspensionDistance = 0.25f;                    // travel, m
    float spring = 35000;                                // N/m
    float damper = 3000;                                 // N·s/m
    TyreCurve forwardFriction{0.1f, 1.4f, 0.0f, 1.1f};   // peak at slip ratio 0.1
    TyreCurve sidewaysFriction{7.0f, 1.3f, 0.0f, 1.1f};  // peak at a 7° slip angle
    float forwardRelaxation = 0.1f;                      // m
    float sidewaysRelaxation = 0.2f;                     // m
    float rollingResistance = 0.01f;                     // share of the load
    LayerMask groundMask = layers::kDefaultRaycast;

    // ---- inputs ------------------------------------------------------------------------
    // N·m at the hub; negative drives backwards.
    void setMotorTorque(float torque);
    float motorTorque() const { return motorTorque_; }
    // N·m, ≥ 0; any value (up to the largest float) is fine: a brake only ever stops the wheel.
    void setBrakeTorque(float torque);
    float brakeTorque() const { return brakeTorque_; }
    // Degrees, positive to the right.
    void setSteerAngle(float degrees);
    float steerAngle() const { return steerAngle_; }

    // ---- read-outs ---------------------------------------------------------------------
    float rpm() const;                                // revolutions per minute
    float angularVelocity() const { return omega_; }  // rad/s
    // Sets the spin, rad/s: for placing a car that is already moving.
    void setAngularVelocity(float radPerSecond);
    // Hub position and wheel rotation (steer and spin included), for placing a wheel mesh.
    Vec3 worldPosition() const;
    Quat worldRotation() const;
    void worldPose(Vec3& position, Quat& rotation) const;
    const WheelContact& contact() const { return contact_; }
    // Tests: the contact the wheel reports until its next physics step works out its own.
    void stageContact(const WheelContact& contact) { contact_ = contact; }
    bool isGrounded() const { return contact_.grounded; }
    float compression() const { return compression_; }  // 0 (extended) .. suspensionDistance
    Rigidbody* attachedRigidbody() const;

    // ---- engine hooks ------------------------------------------------------------------
    void onEnable() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

private:
    friend class PhysicsWorld;
    friend class detail::WheelSet;
    friend class detail::WorldImpl;
    void wakeBody();
    float hubDrop() const;  // distance from the mount down to the hub

    PhysicsWorld* world_ = nullptr;
    Rigidbody* body_ = nullptr;  // set by the world while the wheel rides on a body

    float motorTorque_ = 0, brakeTorque_ = 0, steerAngle_ = 0;
    float trigSteer_ = 0, cosSteer_ = 1, sinSteer_ = 0;  // the steer angle's, as last worked out
    float omega_ = 0;
    float spinAngle_ = 0;  // degrees, for the visual
    float compression_ = 0;
    WheelContact contact_;
    tyre::TyreState tyre_;
    tyre::TyreParams params_;
    TyreCurve builtForward_{0, 0, 0, 0}, builtSideways_{0, 0, 0, 0};
    float builtPeakAngle_ = 0;
    // The tuning as last checked, to fall back on when a value is set to nonsense.
    struct Tuning {
        float radius, mass, suspensionDistance, spring, damper, forwardRelaxation, sidewaysRelaxation,
            rollingResistance;
        TyreCurve forwardFriction, sidewaysFriction;
        bool operator==(const Tuning&) const = default;
    } good_{0.34f, 20, 0.25f, 35000, 3000, 0.1f, 0.2f, 0.01f, {0.1f, 1.4f, 0.0f, 1.1f}, {7.0f, 1.3f, 0.0f, 1.1f}};
    Tuning tuning() const {
        return {radius,
                mass,
                suspensionDistance,
                spring,
                damper,
                forwardRelaxation,
                sidewaysRelaxation,
                rollingResistance,
                forwardFriction,
                sidewaysFriction};
    }
    // params_ was worked out from good_, which the tuning still equals.
    bool paramsCurrent_ = false;
};

}  // namespace ic
