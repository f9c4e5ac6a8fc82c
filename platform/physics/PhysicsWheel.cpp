/*
 * Carries a wheel's inputs and read-outs between game code and the physics world. Enabling the
 * wheel registers it with the PhysicsWorld service, and disabling or destroying it takes it out
 * again. The setters check a value, store it and wake the body the wheel rides on. The pose and
 * slip read-outs are worked out from the stored contact, compression and angles without touching
 * the world.
 */
#include "platform/physics/PhysicsWheel.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/WorldImpl.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ic {

// A wheel that was disabled first, or never found a world, has a null world_ here, so it is not
// removed twice.
PhysicsWheel::~PhysicsWheel() {
    if (world_) world_->impl().removeWheel(*this);
}

void PhysicsWheel::onEnable() {
    world_ = engine().service<PhysicsWorld>();
    if (!world_) {
        engine().log().error("PhysicsWheel on '{}' found no PhysicsWorld service; add it before physics components",
                             gameObject().name());
        return;
    }
    world_->impl().addWheel(*this);
}

// Clearing the contact also makes hubDrop() report full travel, although compression_ keeps its
// old value. Motor torque, brake torque and steer angle are kept for the next enable.
void PhysicsWheel::onDisable() {
    if (world_) world_->impl().removeWheel(*this);
    world_ = nullptr;
    contact_ = {};
    omega_ = 0;
}

Rigidbody* PhysicsWheel::attachedRigidbody() const { return body_; }

void PhysicsWheel::wakeBody() {
    if (body_) body_->wakeUp();
}

void PhysicsWheel::setMotorTorque(float torque) {
    if (!std::isfinite(torque)) {
        engine().log().error("PhysicsWheel on '{}': motor torque {} is not a finite number; keeping {}",
                             gameObject().name(), torque, motorTorque_);
        return;
    }
    // A controller may repeat the same torque at every step; returning here stops that from waking
    // a resting body each time.
    if (torque == motorTorque_) return;
    motorTorque_ = torque;
    wakeBody();
}

void PhysicsWheel::setBrakeTorque(float torque) {
    // NaN needs its own test because NaN < 0 is false.
    if (std::isnan(torque) || torque < 0) {
        engine().log().error("PhysicsWheel on '{}': brake torque {} must be zero or more; keeping {}",
                             gameObject().name(), torque, brakeTorque_);
        return;
    }
    if (torque == brakeTorque_) return;
    brakeTorque_ = torque;
    wakeBody();
}

void PhysicsWheel::setSteerAngle(float degrees) {
    if (!std::isfinite(degrees)) {
        engine().log().error("PhysicsWheel on '{}': steer angle {} is not a finite number; keeping {}",
                             gameObject().name(), degrees, steerAngle_);
        return;
    }
    if (degrees == steerAngle_) return;
    steerAngle_ = degrees;
    wakeBody();
}

void PhysicsWheel::setAngularVelocity(float w) {
    if (!std::isfinite(w)) {
        engine().log().error("PhysicsWheel on '{}': spin {} is not a finite number; keeping {}", gameObject().name(), w,
                             omega_);
        return;
    }
    omega_ = w;
    // The tyre state built up at the old spin is dropped with it, so it does not carry over to the
    // new speed.
    tyre_ = {};
    wakeBody();
}

float PhysicsWheel::rpm() const { return omega_ * 60.0f / (2.0f * kPi); }

// With 0.25 m of travel and 0.1 m of compression the hub hangs 0.15 m below the mount; in the air
// it hangs the full 0.25 m. A negative suspensionDistance counts as no travel.
float PhysicsWheel::hubDrop() const {
    const float travel = std::max(0.0f, suspensionDistance);
    return contact_.grounded ? travel - compression_ : travel;
}

void PhysicsWheel::worldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    const Quat mount = t.rotation();
    position = t.position() - (mount * Vec3::up()) * hubDrop();
    // The product applies right to left: spin about the axle, then steer about the mount's up
    // axis, then the mount's own rotation. Swapping spin and steer would tilt the steering axis as
    // the wheel rolls.
    rotation =
        (mount * Quat::angleAxis(steerAngle_, Vec3::up()) * Quat::angleAxis(spinAngle_, Vec3::right())).normalized();
}

Vec3 PhysicsWheel::worldPosition() const {
    Vec3 p;
    Quat q;
    worldPose(p, q);
    return p;
}

Quat PhysicsWheel::worldRotation() const {
    Vec3 p;
    Quat q;
    worldPose(p, q);
    return q;
}

void PhysicsWheel::inspect(nlohmann::json& out) const {
    out["rpm"] = rpm();
    out["grounded"] = contact_.grounded;
    out["forwardSlip"] = contact_.forwardSlip;
    out["sidewaysSlip"] = contact_.sidewaysSlip;
    out["motorTorque"] = motorTorque_;
    out["brakeTorque"] = brakeTorque_;
    out["steerAngle"] = steerAngle_;
}

void PhysicsWheel::stage(const nlohmann::json& request) {
    // Goes through the public setters, so staged values get the same checks and wake the body. A
    // missing key leaves its input alone, and a wrong type is logged without stopping the other
    // keys.
    auto readNumber = [&](const char* key, void (PhysicsWheel::*set)(float)) {
        auto it = request.find(key);
        if (it == request.end()) return;
        if (!it->is_number()) {
            engine().log().error("PhysicsWheel on '{}': \"{}\" must be a number, got {}", gameObject().name(), key,
                                 it->dump());
            return;
        }
        (this->*set)(it->get<float>());
    };
    readNumber("motorTorque", &PhysicsWheel::setMotorTorque);
    readNumber("brakeTorque", &PhysicsWheel::setBrakeTorque);
    readNumber("steerAngle", &PhysicsWheel::setSteerAngle);
}

}  // namespace ic
