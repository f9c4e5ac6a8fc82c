/*
 * Passes the component's calls to a Bullet body through a record obtained when the component is
 * enabled and given up when it is disabled or destroyed. Without a record, motion setters and
 * forces do nothing, and motion getters return zero or the transform's pose. Pose and
 * centre-of-mass reads first sync the world if collider changes are pending. Mass properties set
 * by hand are kept in the component and applied to the body as soon as there is one to receive
 * them.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/WheelSet.h"
#include "platform/physics/detail/WorldImpl.h"

#include <nlohmann/json.hpp>

namespace ic {

using detail::toBt;
using detail::toVec;

namespace {

// Queries about pose and mass need the body built from its current colliders.
void ensureBuilt(detail::BodyRecord* rec, PhysicsWorld* world) {
    if (rec && world && (rec->shapeDirty || !rec->inWorld)) world->impl().sync();
}

// Callers leave the body untouched when this returns false: a single NaN in a velocity or force
// would spread into the pose at the next integration.
bool checkFinite(const Rigidbody& rb, Vec3 v, const char* what) {
    if (detail::finite(v)) return true;
    rb.engine().log().error("Rigidbody on '{}': {} ({}, {}, {}) is not finite; ignored", rb.gameObject().name(), what,
                            v.x, v.y, v.z);
    return false;
}

}  // namespace

Rigidbody::~Rigidbody() {
    if (world_ && rec_) world_->impl().removeBody(*this);
}

void Rigidbody::onEnable() {
    // A repeated enable must not register the same component twice.
    if (rec_) return;
    world_ = engine().service<PhysicsWorld>();
    if (!world_) {
        engine().log().error("Rigidbody on '{}' found no PhysicsWorld service; add it before physics components",
                             gameObject().name());
        return;
    }
    world_->impl().addBody(*this);
}

void Rigidbody::onDisable() {
    if (world_ && rec_) world_->impl().removeBody(*this);
}

// ---- state -----------------------------------------------------------------------------

Vec3 Rigidbody::velocity() const { return rec_ ? toVec(rec_->body->getLinearVelocity()) : Vec3{}; }

void Rigidbody::setVelocity(Vec3 v) {
    if (!rec_ || !checkFinite(*this, v, "velocity")) return;
    rec_->body->setLinearVelocity(toBt(v));
    // Bullet's velocity setters do not wake a body, and a sleeping one is not moved, so without
    // this the new velocity would have no effect.
    rec_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const { return rec_ ? toVec(rec_->body->getAngularVelocity()) : Vec3{}; }

void Rigidbody::setAngularVelocity(Vec3 w) {
    if (!rec_ || !checkFinite(*this, w, "angular velocity")) return;
    rec_->body->setAngularVelocity(toBt(w));
    rec_->body->activate(true);
}

Vec3 Rigidbody::pointVelocity(Vec3 p) const {
    if (!rec_) return {};
    ensureBuilt(rec_, world_);
    const btRigidBody& b = *rec_->body;
    // Despite its name, the Bullet call takes an offset from the centre of mass in world axes. It
    // adds the spin's share: 3 m from the axis at 2 rad/s gives 6 m/s.
    return toVec(b.getVelocityInLocalPoint(toBt(p) - b.getCenterOfMassPosition()));
}

Vec3 Rigidbody::position() const {
    ensureBuilt(rec_, world_);

    return rec_ ? world_->impl().objectPosition(*rec_) : transform().position();
}

Quat Rigidbody::rotation() const {
    ensureBuilt(rec_, world_);

    return rec_ ? world_->impl().objectRotation(*rec_) : transform().rotation();
}

void Rigidbody::teleport(Vec3 p, Quat q) {
    if (!rec_) {
        transform().setPositionAndRotation(p, q);
        return;
    }
    // Pending body and collider changes go in first, so that the new pose is set on the finished
    // body.
    world_->impl().sync();
    if (rec_) world_->impl().teleport(*rec_, p, q);
}

void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (rec_) world_->impl().setKinematic(*rec_, kinematic);
}

// ---- forces ----------------------------------------------------------------------------

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
    if (!rec_ || !checkFinite(*this, f, "force")) return;
    btRigidBody& b = *rec_->body;
    // Tests the state applied to the body, not the public isKinematic field, and returns before
    // the wake-up below.
    if (rec_->kinematic) return;
    const float m = rec_->mass > 0 ? rec_->mass : 1;
    // Forces add up until the next step, while impulses change the velocity at once. The two modes
    // that ignore mass are multiplied by it, because Bullet divides it out again: a VelocityChange
    // of 2 m/s on 1500 kg is an impulse of 3000 N·s, which yields 2 m/s.
    switch (mode) {
        case ForceMode::Force: b.applyCentralForce(toBt(f)); break;
        case ForceMode::Acceleration: b.applyCentralForce(toBt(f * m)); break;
        case ForceMode::Impulse: b.applyCentralImpulse(toBt(f)); break;
        case ForceMode::VelocityChange: b.applyCentralImpulse(toBt(f * m)); break;
    }
    b.activate(true);
}

void Rigidbody::addForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
    if (!rec_ || !checkFinite(*this, f, "force") || !checkFinite(*this, p, "force position")) return;
    ensureBuilt(rec_, world_);
    btRigidBody& b = *rec_->body;
    if (rec_->kinematic) return;
    const btVector3 rel = toBt(p) - b.getCenterOfMassPosition();
    // Scaling by mass makes only the linear part independent of it; the spin gained from the lever
    // arm still depends on the inertia.
    const float m = rec_->mass > 0 ? rec_->mass : 1;
    switch (mode) {
        case ForceMode::Force: b.applyForce(toBt(f), rel); break;
        case ForceMode::Acceleration: b.applyForce(toBt(f * m), rel); break;
        case ForceMode::Impulse: b.applyImpulse(toBt(f), rel); break;
        case ForceMode::VelocityChange: b.applyImpulse(toBt(f * m), rel); break;
    }
    b.activate(true);
}

void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
    if (!rec_ || !checkFinite(*this, t, "torque")) return;
    btRigidBody& b = *rec_->body;
    if (rec_->kinematic) return;
    switch (mode) {
        case ForceMode::Force: b.applyTorque(toBt(t)); break;
        case ForceMode::Acceleration: {
            // Bullet keeps only the inverse tensor, so it is inverted back to get torque = I·α.
            // With 500 kg·m² about an axis, 2 rad/s² needs 1000 N·m.
            const btMatrix3x3 inertia = b.getInvInertiaTensorWorld().inverse();
            b.applyTorque(inertia * toBt(t));
            break;
        }
        case ForceMode::Impulse: b.applyTorqueImpulse(toBt(t)); break;
        case ForceMode::VelocityChange: b.setAngularVelocity(b.getAngularVelocity() + toBt(t)); break;
    }
    b.activate(true);
}

// ---- mass distribution -----------------------------------------------------------------

Vec3 Rigidbody::centerOfMass() const {
    // A value set by hand needs no body and no sync; otherwise the centre comes from the
    // colliders, which must be up to date.
    if (hasCenterOfMass_) return centerOfMass_;
    if (rec_ && rec_->shapeDirty) world_->impl().sync();
    return rec_ ? rec_->com : Vec3{};
}

void Rigidbody::setCenterOfMass(Vec3 local) {
    if (!checkFinite(*this, local, "centre of mass")) return;
    hasCenterOfMass_ = true;
    centerOfMass_ = local;
    if (rec_) world_->impl().applyMassProperties(*rec_);
}

void Rigidbody::resetCenterOfMass() {
    hasCenterOfMass_ = false;
    if (rec_) world_->impl().applyMassProperties(*rec_);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    ensureBuilt(rec_, world_);

    return rec_ ? toVec(rec_->body->getCenterOfMassPosition()) : transform().position();
}

Vec3 Rigidbody::inertiaTensor() const {
    if (hasInertia_) return inertia_;
    if (!rec_) return {};
    const btVector3 inv = rec_->body->getInvInertiaDiagLocal();
    // A zero inverse means the body cannot be turned about that axis; it is reported as 0 instead
    // of dividing by zero. An inverse of 0.002 gives 500 kg·m².
    auto invert = [](float v) { return v > 0 ? 1.0f / v : 0.0f; };
    return {invert(inv.x()), invert(inv.y()), invert(inv.z())};
}

void Rigidbody::setInertiaTensor(Vec3 d) {
    if (!checkFinite(*this, d, "inertia tensor")) return;
    // One bad axis rejects the whole tensor: (500, 0, 400) leaves the earlier setting in force,
    // since a zero moment has no finite inverse.
    if (!(d.x > 0 && d.y > 0 && d.z > 0)) {
        engine().log().error("Rigidbody on '{}': inertia ({}, {}, {}) must be positive; ignored", gameObject().name(),
                             d.x, d.y, d.z);
        return;
    }
    hasInertia_ = true;
    inertia_ = d;
    if (rec_) world_->impl().applyMassProperties(*rec_);
}

void Rigidbody::resetInertiaTensor() {
    hasInertia_ = false;
    if (rec_) world_->impl().applyMassProperties(*rec_);
}

// ---- sleep -----------------------------------------------------------------------------

bool Rigidbody::isSleeping() const { return rec_ && rec_->body->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::wakeUp() {
    if (rec_ && !rec_->kinematic) rec_->body->activate(true);
}

void Rigidbody::sleep() {
    if (!rec_ || rec_->kinematic) return;
    // Leftover velocity would otherwise set the body moving again as soon as it woke.
    rec_->body->setLinearVelocity(btVector3(0, 0, 0));
    rec_->body->setAngularVelocity(btVector3(0, 0, 0));
    rec_->body->setActivationState(ISLAND_SLEEPING);
}

const std::vector<PhysicsWheel*>& Rigidbody::wheels() const {
    // The function returns a reference, so the empty list has to outlive the call.
    static const std::vector<PhysicsWheel*> none;
    return rec_ ? rec_->wheels : none;
}

// ---- automation ------------------------------------------------------------------------

void Rigidbody::inspect(nlohmann::json& out) const {
    const Vec3 v = velocity(), w = angularVelocity();
    out["velocity"] = {v.x, v.y, v.z};
    out["angularVelocity"] = {w.x, w.y, w.z};
    out["kinematic"] = isKinematic;
}

void Rigidbody::stage(const nlohmann::json& request) {
    // An absent key is skipped silently, a malformed one is logged, and `out` is written only on
    // success, so [0, 0] leaves the body's velocity as it was.
    auto readVec = [&](const char* key, Vec3& out) {
        auto it = request.find(key);
        if (it == request.end()) return false;
        if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
            !(*it)[2].is_number()) {
            engine().log().error("Rigidbody on '{}': \"{}\" must be an array of three numbers, got {}",
                                 gameObject().name(), key, it->dump());
            return false;
        }
        out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
        return true;
    };
    // The caller has already moved the transform: bring the body (and its wheels) along.
    if (request.contains("position") || request.contains("rotation"))
        teleport(transform().position(), transform().rotation());
    // Velocities come after the teleport, which keeps the old ones, so a request with both ends at
    // the new pose with the requested motion.
    Vec3 v;
    if (readVec("velocity", v)) setVelocity(v);
    if (readVec("angularVelocity", v)) setAngularVelocity(v);
}

}  // namespace ic
