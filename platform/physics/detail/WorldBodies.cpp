/*
 * Turns a Rigidbody and its colliders into a Bullet body whose origin is the centre of mass, and
 * carries later changes over to it. rebuildBody makes the shape and pose, then addToWorld sets
 * flags, mass, gravity and damping before Bullet takes the body in. Freezing and layer changes
 * take the body out and put it back; syncTuning applies mass, drag and gravity changes in place,
 * by comparing the component with the values last stored in the BodyRecord. removeFromWorld and
 * addToWorld mirror each other, since both keep bodyProxies_, wheelSets_ and inWorld in step with
 * Bullet.
 */
#include "platform/physics/detail/WorldImpl.h"

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/WheelSet.h"

#include <algorithm>
#include <cmath>

// Rigid bodies in Bullet: building them from their colliders, mass, freezing, teleports, wheels.

namespace ic::detail {

namespace {

// Damping as a rate (1/s) to Bullet's "fraction lost per second".
float bulletDamping(float rate) {
    // Written as a negated test so that NaN also gives no damping.
    if (!(rate > 0)) return 0;
    // Bullet scales velocity by (1 - damping)^dt, which with this value is exp(-rate * dt). A rate
    // of 0.5 gives about 0.39, so 61% of the speed is left after a second.
    return std::clamp(1.0f - std::exp(-rate), 0.0f, 1.0f);
}

}  // namespace

// ---- bodies ----------------------------------------------------------------------------

void WorldImpl::removeFromWorld(BodyRecord& b) {
    if (!b.inWorld) return;
    wakeTouching(b.body.get());
    if (b.wheelSet) wheelSets_.remove(*b.wheelSet);
    // The handle has to be read before removeRigidBody, which destroys the broadphase proxy.
    std::erase(bodyProxies_, b.body->getBroadphaseHandle());
    bodyBoxesStale_ = true;
    world_->removeRigidBody(b.body.get());
    b.inWorld = false;
}

// Expects a body that is out of the world with its shape already set, as refreshMass takes the
// inertia from that shape. The gravity mode must be settled before addRigidBody, which gives world
// gravity to a dynamic body that lacks BT_DISABLE_WORLD_GRAVITY.
void WorldImpl::addToWorld(BodyRecord& b) {
    btRigidBody& body = *b.body;
    b.tag.kinematic = b.kinematic;
    b.tag.layer = std::clamp(b.component->layer, 0, layers::kCount - 1);
    // Bullet marks a body static when its mass is set to zero, as refreshMass does for a frozen
    // one, so both bits are cleared before choosing again.
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    refreshMass(b);
    applyGravityMode(b);
    body.setDamping(bulletDamping(b.component->drag), bulletDamping(b.component->angularDrag));
    body.setSleepingThresholds(settings_.sleepLinear, settings_.sleepAngular);
    if (b.kinematic) {
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        // Forced, because the plain setter refuses to leave DISABLE_DEACTIVATION, the state a
        // frozen body was given.
        body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    world_->addRigidBody(&body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    bodyProxies_.push_back(body.getBroadphaseHandle());
    bodyBoxesStale_ = true;
    if (b.wheelSet) wheelSets_.add(*b.wheelSet);
    b.inWorld = true;
    // collectEvents keeps this body's pairs while readdedStep + 1 >= steps_: re-added at step 10,
    // it loses none for missing contacts up to step 11.
    b.readdedStep = steps_;
}

void WorldImpl::refreshMass(BodyRecord& b) {
    btRigidBody& body = *b.body;
    Rigidbody& rb = *b.component;
    if (std::isfinite(rb.mass) && rb.mass > 0) {
        b.mass = rb.mass;
    } else if (b.mass != rb.mass) {
        // Without an earlier usable mass to fall back on, 1 is taken.
        if (!(b.mass > 0)) b.mass = 1;
        engine_.log().error("Rigidbody on '{}': mass must be a positive number, got {}; keeping {}",
                            rb.gameObject().name(), rb.mass, b.mass);
        // Written back so that syncTuning finds both masses equal and the error is not logged
        // again for the same bad value.
        rb.mass = b.mass;
    }
    if (b.kinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
    } else {
        btVector3 inertia;
        if (rb.hasInertia_) {
            inertia = toBt(rb.inertia_);
        } else if (body.getCollisionShape() == b.empty.get()) {
            // From 2/5 m r²: 0.4 * 0.25 = 0.1 per unit of mass.
            const float i = 0.1f * b.mass;  // a solid ball of 0.5 m radius
            inertia = btVector3(i, i, i);
        } else {
            body.getCollisionShape()->calculateLocalInertia(b.mass, inertia);
        }
        body.setMassProps(b.mass, inertia);
    }
    // setMassProps changes only the inertia in the body's own axes; the world-space tensor has to
    // be derived again from it.
    body.updateInertiaTensor();
}

void WorldImpl::applyGravityMode(BodyRecord& b) {
    btRigidBody& body = *b.body;
    b.useGravity = b.component->useGravity;
    // Bodies on wheels get their weight from the wheel sub-steps instead (see WheelSet).
    if (!b.wheels.empty() || !b.useGravity) {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    } else {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(toBt(settings_.gravity));
    }
}

void WorldImpl::rebuildBody(BodyRecord& b) {
    b.shapeDirty = false;
    removeFromWorld(b);
    btRigidBody& body = *b.body;
    const Transform& t = b.component->transform();
    const Vec3 objectPos = t.position();
    const Quat objectRot = t.rotation();

    // Centre of mass: fixed by hand, or the volume centre of the colliders.
    std::vector<btTransform> locals;
    // In the object's frame, and in the same order as b.colliders, which the loops below rely on.
    locals.reserve(b.colliders.size());
    for (ColliderRecord* c : b.colliders) locals.push_back(colliderLocal(b, *c));
    if (b.component->hasCenterOfMass_) {
        b.com = b.component->centerOfMass_;
    } else {
        Vec3 sum{};
        float volume = 0;
        for (size_t i = 0; i < b.colliders.size(); ++i) {
            const ColliderRecord& c = *b.colliders[i];
            // Other kinds have their volume centre at their local origin; a hull's lies at
            // shapeCenter and must be carried through its transform.
            const bool centred = c.component->kind() != ColliderKind::ConvexHull;
            const btVector3 centre = centred ? locals[i].getOrigin() : locals[i] * toBt(c.shapeCenter);
            // The floor lets colliders without volume still count: if all are flat, the result is
            // their plain average. Volumes 1 and 3 at x = 0 and x = 4 give x = 3.
            const float w = std::max(c.volume, 1e-9f);
            sum += toVec(centre) * w;
            volume += w;
        }
        b.com = volume > 0 ? sum / volume : Vec3{};
    }

    const btTransform toCom(btQuaternion::getIdentity(), toBt(-b.com));
    std::unique_ptr<btCompoundShape> old = std::move(b.compound);
    b.childShapes.clear();
    b.childTransforms.clear();
    btCollisionShape* shape = b.empty.get();
    auto isIdentity = [](const btTransform& xf) {
        const btQuaternion r = xf.getRotation();
        // The x, y, z of a unit quaternion are the axis times the sine of half the angle, so they
        // vanish without rotation whichever sign w has.
        return xf.getOrigin().length2() < 1e-12f && r.x() * r.x() + r.y() * r.y() + r.z() * r.z() < 1e-12f;
    };
    // A lone collider centred on the centre of mass needs no compound: a box at (0, 1, 0) puts
    // b.com there too, and toCom brings it back to the origin.
    if (b.colliders.size() == 1 && isIdentity(toCom * locals[0])) {
        shape = b.colliders[0]->shape.get();
        b.childShapes.push_back(shape);
        b.childTransforms.push_back(btTransform::getIdentity());
    } else if (!b.colliders.empty()) {
        // The flag gives the compound a tree over its children, here from five colliders on.
        b.compound = std::make_unique<btCompoundShape>(b.colliders.size() > 4);
        for (size_t i = 0; i < b.colliders.size(); ++i) {
            const btTransform child = toCom * locals[i];
            b.compound->addChildShape(child, b.colliders[i]->shape.get());
            // sweepTriggers sweeps these as btConvexShape, so a non-convex child is left out.
            if (b.colliders[i]->shape->isConvex()) {
                b.childShapes.push_back(b.colliders[i]->shape.get());
                b.childTransforms.push_back(child);
            }
        }
        shape = b.compound.get();
    }
    body.setCollisionShape(shape);
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    b.halfExtents = shape == b.empty.get() ? btVector3(0.5f, 0.5f, 0.5f) : (hi - lo) * 0.5f;
    if (!b.colliders.empty()) {
        // A Bullet body has one friction and one restitution, so the first collider decides for
        // all.
        body.setFriction(b.colliders.front()->component->friction);
        body.setRestitution(b.colliders.front()->component->restitution);
    }
    // Fast small bodies sweep a sphere so that they do not pass through thin walls.
    const float minHalf = std::min({b.halfExtents.x(), b.halfExtents.y(), b.halfExtents.z()});
    if (shape->isConvex()) {
        // Half extents of 1, 0.2 and 0.5 give a sweep once a step moves the body more than 0.2,
        // with a sphere of radius 0.18.
        body.setCcdMotionThreshold(minHalf);
        body.setCcdSweptSphereRadius(0.9f * minHalf);
    } else {
        // Zero turns the sweep off in Bullet.
        body.setCcdMotionThreshold(0);
    }

    const btTransform pose = toBt(objectPos, objectRot) * btTransform(btQuaternion::getIdentity(), toBt(b.com));
    body.setCenterOfMassTransform(pose);
    // Bullet derives a kinematic body's velocity from the difference between these two transforms,
    // so a stale one would turn the jump into speed.
    body.setInterpolationWorldTransform(pose);
    // With both ends equal, sweepTriggers sees no distance covered and reports no volume as
    // crossed.
    b.preTransform = b.sweepFrom = pose;
    if (!b.written) {
        b.writtenLocalPos = t.localPosition();
        b.writtenLocalRot = t.localRotation();
        b.writtenParent = b.component->gameObject().parent();
        b.written = true;
    }
    b.kinematic = b.component->isKinematic;
    addToWorld(b);
    old.reset();  // no longer referenced by the body
}

// A new centre of mass shifts every child shape and the body's pose, so setting the mass alone
// would not do.
void WorldImpl::applyMassProperties(BodyRecord& b) {
    if (b.inWorld) {
        rebuildBody(b);
    } else {  // not built yet: it will be, with these values
        b.shapeDirty = true;
        shapesDirty_ = true;
    }
}

void WorldImpl::setKinematic(BodyRecord& b, bool kinematic) {
    b.component->isKinematic = kinematic;
    // The component's flag is already written by now, so it agrees with the record even when
    // nothing else changes.
    if (b.kinematic == kinematic && b.inWorld) return;
    if (!b.inWorld) {
        b.kinematic = kinematic;
        return;
    }
    removeFromWorld(b);
    b.kinematic = kinematic;
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    addToWorld(b);
    if (!kinematic) b.body->activate(true);
}

void WorldImpl::syncTuning(BodyRecord& b) {
    Rigidbody& rb = *b.component;
    // Comes first: for a body in the world it runs addToWorld, which already refreshes mass and
    // gravity, so those tests below then find no difference.
    if (rb.isKinematic != b.kinematic) setKinematic(b, rb.isKinematic);
    if (rb.mass != b.mass) {
        refreshMass(b);
        b.body->activate(true);
    }
    if (rb.drag != b.drag || rb.angularDrag != b.angularDrag) {
        b.drag = rb.drag;
        b.angularDrag = rb.angularDrag;
        b.body->setDamping(bulletDamping(rb.drag), bulletDamping(rb.angularDrag));
    }
    if (rb.useGravity != b.useGravity) {
        applyGravityMode(b);
        b.body->activate(true);
    }
    // Compared after the same clamp as in addToWorld, or an out-of-range layer would re-add the
    // body on every call. The pairs are forgotten first because the readdedStep grace would
    // otherwise carry them over to the new layer.
    if (std::clamp(rb.layer, 0, layers::kCount - 1) != b.tag.layer && b.inWorld) {
        // New pairs come only from the broadphase: take the body out and put it back.
        forgetPairs(b.body.get());
        removeFromWorld(b);
        addToWorld(b);
    }
}

// Moves the component and the body together and leaves the velocities as they are.
void WorldImpl::teleport(BodyRecord& b, Vec3 position, Quat rotation) {
    if (!finite(position) || !finite(rotation)) {
        engine_.log().error("Rigidbody on '{}': teleport to a non-finite pose ignored",
                            b.component->gameObject().name());
        return;
    }
    rotation = rotation.normalized();
    Transform& t = b.component->transform();
    t.setPositionAndRotation(position, rotation);
    b.writtenLocalPos = t.localPosition();
    b.writtenLocalRot = t.localRotation();
    b.writtenParent = b.component->gameObject().parent();
    b.written = true;
    const btTransform pose = toBt(position, rotation) * btTransform(btQuaternion::getIdentity(), toBt(b.com));
    b.body->setCenterOfMassTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    b.preTransform = b.sweepFrom = pose;
    if (b.inWorld) {
        // Refreshes the broadphase box at once, so that queries before the next step find the body
        // in its new place.
        world_->updateSingleAabb(b.body.get());
        bodyBoxesStale_ = true;
        if (!b.kinematic) b.body->activate(true);
    }
    if (b.wheelSet) {
        b.wheelSet->resetTyres();
        b.wheelSet->refreshContacts();
    }
}

// Undoes the offset put in by rebuildBody: with b.com (0, 1, 0) and an unrotated body at (5, 3,
// 0), the object is at (5, 2, 0).
Vec3 WorldImpl::objectPosition(const BodyRecord& b) const {
    const btTransform& com = b.body->getCenterOfMassTransform();
    return toVec(com * toBt(-b.com));
}

// The body frame is only shifted from the object's, never turned, so the rotation carries over
// unchanged.
Quat WorldImpl::objectRotation(const BodyRecord& b) const { return toQuat(b.body->getOrientation()); }

void WorldImpl::attachWheels() {
    wheelsDirty_ = false;
    // One list per body, by index in bodies_, filled completely before any record changes so that
    // each body's old and new wheels can be compared.
    std::vector<std::vector<PhysicsWheel*>> lists(bodies_.size());
    for (PhysicsWheel* w : wheels_) {
        BodyRecord* b = resolveBody(w->gameObject());
        if (!b) {
            engine_.log().warning("PhysicsWheel on '{}' has no Rigidbody above it; it does nothing",
                                  w->gameObject().name());
            w->body_ = nullptr;
            w->contact_ = {};
            continue;
        }
        w->body_ = b->component;
        for (size_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i].get() == b) lists[i].push_back(w);
    }
    for (size_t i = 0; i < bodies_.size(); ++i) {
        BodyRecord& b = *bodies_[i];
        const bool had = !b.wheels.empty();
        b.wheels = std::move(lists[i]);
        if (!b.wheels.empty() && !b.wheelSet) {
            b.wheelSet = std::make_unique<WheelSet>(*this, b);
            // A body still outside the world gets its set registered by addToWorld instead.
            if (b.inWorld) wheelSets_.add(*b.wheelSet);
        } else if (b.wheels.empty() && b.wheelSet) {
            // wheelSets_ holds plain pointers, so the set must leave it before being destroyed.
            if (b.inWorld) wheelSets_.remove(*b.wheelSet);
            b.wheelSet.reset();
        }
        // Gaining the first wheel or losing the last one changes who applies the weight: the wheel
        // sub-steps or Bullet.
        if (had != !b.wheels.empty()) applyGravityMode(b);
    }
}
}  // namespace ic::detail
