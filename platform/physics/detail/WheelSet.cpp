#include "platform/physics/detail/WheelSet.h"

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace ic::detail {

namespace {

// Torques beyond this are all "infinite" to a wheel; clamping keeps the sums finite.
constexpr float kTorqueLimit = 1e7f;
constexpr float kReportSpeedFloor = 1.0f;  // m/s

// The suspension ray sees the ground: not its own car, not trigger volumes, only masked layers.
struct WheelRay : btCollisionWorld::ClosestRayResultCallback {
    WheelRay(const btVector3& from, const btVector3& to, const btCollisionObject* self, const BodyRecord* body,
             LayerMask mask)
        : ClosestRayResultCallback(from, to), self_(self), body_(body), mask_(mask) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self_) return false;
        const ObjectTag* t = tagOf(o);
        if (!t || t->kind == TagKind::Trigger || t->ownerBody == body_) return false;
        return (mask_ & layers::bit(t->layer)) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }

    int child = -1;

    const btCollisionObject* self_;
    const BodyRecord* body_;
    LayerMask mask_;
};

float invMassAlong(float invMass, const btMatrix3x3& invInertia, const btVector3& rel, const btVector3& dir) {
    btVector3 rxd = rel.cross(dir);
    return invMass + rxd.dot(invInertia * rxd);
}

constexpr float kMaxBodySpeed = 1e4f;  // m/s
constexpr float kMaxBodySpin = 1e3f;   // rad/s

// Scales `v` down to `limit`, keeping its direction even where its square would overflow;
// a vector with a non-finite part has no direction left and becomes zero.
void limitLength(btVector3& v, float limit) {
    if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z())) {
        v.setZero();
        return;
    }
    const float largest = std::max({std::fabs(v.x()), std::fabs(v.y()), std::fabs(v.z())});
    if (largest <= limit / 2) return;  // |v| ≤ √3·largest < limit
    const btVector3 unit = (v / largest).normalized();
    if (largest * (v / largest).length() > limit) v = unit * limit;
}

float sanitizeTorque(float t) { return std::clamp(t, -kTorqueLimit, kTorqueLimit); }

}  // namespace

void WheelSet::sanitizeTuning(PhysicsWheel& w) {
    // A tuning value that is not a usable number is put back to its last good value, with an
    // error, so that a bad edit never poisons the simulation.
    bool bad = false;
    auto check = [&](float& v, float& good, float lowest) {
        if (std::isfinite(v) && v >= lowest)
            good = v;
        else {
            v = good;
            bad = true;
        }
    };
    PhysicsWheel::Tuning& g = w.good_;
    check(w.radius, g.radius, 0.01f);
    check(w.mass, g.mass, 0.1f);
    check(w.suspensionDistance, g.suspensionDistance, 0);
    check(w.spring, g.spring, 0);
    check(w.damper, g.damper, 0);
    check(w.forwardRelaxation, g.forwardRelaxation, 0.01f);
    check(w.sidewaysRelaxation, g.sidewaysRelaxation, 0.01f);
    check(w.rollingResistance, g.rollingResistance, 0);
    for (auto [curve, good] : {std::pair{&w.forwardFriction, &w.good_.forwardFriction},
                               std::pair{&w.sidewaysFriction, &w.good_.sidewaysFriction}}) {
        const bool ok = std::isfinite(curve->peakSlip) && curve->peakSlip > 0 && std::isfinite(curve->shape) &&
                        std::isfinite(curve->curvature) && std::isfinite(curve->grip) && curve->grip >= 0;
        if (ok) continue;
        *curve = *good;
        bad = true;
    }
    g.forwardFriction = w.forwardFriction;
    g.sidewaysFriction = w.sidewaysFriction;
    if (bad)
        world_.engine().log().error("PhysicsWheel on '{}': a tuning value was not a usable number; it is back to "
                                    "its last good value",
                                    w.gameObject().name());
}

void WheelSet::updateParams(PhysicsWheel& w) {
    // Tuning is set once and read every step: work out what follows from it only when it changed.
    if (w.paramsCurrent_ && w.tuning() == w.good_) return;
    sanitizeTuning(w);
    tyre::TyreParams& p = w.params_;
    if (!(w.forwardFriction == w.builtForward_)) {
        p.forward = world_.curve(w.forwardFriction.shape, w.forwardFriction.curvature);
        w.builtForward_ = w.forwardFriction;
    }
    if (!(w.sidewaysFriction == w.builtSideways_)) {
        p.sideways = world_.curve(w.sidewaysFriction.shape, w.sidewaysFriction.curvature);
        w.builtSideways_ = w.sidewaysFriction;
    }
    p.peakSlip = std::max(1e-3f, w.forwardFriction.peakSlip);
    const float peakAngle = std::clamp(w.sidewaysFriction.peakSlip, 0.1f, 60.0f);
    if (peakAngle != w.builtPeakAngle_) {
        p.peakTan = std::tan(peakAngle * kDegToRad);
        w.builtPeakAngle_ = peakAngle;
    }
    p.gripForward = std::max(0.0f, w.forwardFriction.grip);
    p.gripSideways = std::max(0.0f, w.sidewaysFriction.grip);
    p.sigmaForward = std::max(0.01f, w.forwardRelaxation);
    p.sigmaSideways = std::max(0.01f, w.sidewaysRelaxation);
    p.refresh();
    w.paramsCurrent_ = true;
}

void WheelSet::prepare(Work& w, const btTransform& com, const btMatrix3x3& invInertia, float invMass) {
    PhysicsWheel& wh = *w.wheel;
    updateParams(wh);

    // The mount in the body object's space; a direct child needs no trip through world space.
    GameObject& bodyObject = body_.component->gameObject();
    GameObject& wheelObject = wh.gameObject();
    Vec3 localPos{};
    Quat localRot{};
    if (wheelObject.parent() == &bodyObject) {
        localPos = wheelObject.transform().localPosition();
        localRot = wheelObject.transform().localRotation();
    } else if (&wheelObject != &bodyObject) {
        const Transform& bt = bodyObject.transform();
        localPos = bt.inverseTransformPoint(wheelObject.transform().position());
        localRot = bt.rotation().inverse() * wheelObject.transform().rotation();
    }
    const btVector3 mount = com * toBt(localPos - body_.com);
    const btMatrix3x3 basis = com.getBasis() * btMatrix3x3(toBt(localRot));
    const btVector3 up = basis.getColumn(1);
    const btVector3 forward0 = basis.getColumn(2);
    const btVector3 right0 = basis.getColumn(0);
    // The steer changes now and then, and never on most wheels: its sine and cosine are kept.
    if (wh.steerAngle_ != wh.trigSteer_) {
        const float steer = wh.steerAngle_ * kDegToRad;
        wh.trigSteer_ = wh.steerAngle_;
        wh.cosSteer_ = std::cos(steer);
        wh.sinSteer_ = std::sin(steer);
    }
    const btVector3 right = right0 * wh.cosSteer_ - forward0 * wh.sinSteer_;

    const float radius = std::max(0.01f, wh.radius);
    const float travel = std::max(0.0f, wh.suspensionDistance);
    const float length = travel + radius;
    const btVector3 to = mount - up * length;
    WheelRay ray(mount, to, body_.body.get(), &body_, wh.groundMask);
    world_.rayTest(mount, to, ray);

    const float inertia = 0.5f * std::max(0.1f, wh.mass) * radius * radius;
    w.spin.radius = radius;
    w.spin.invInertia = 1.0f / inertia;
    w.spin.omega = wh.omega_;
    w.spin.motorTorque = sanitizeTorque(wh.motorTorque_);
    w.spin.brakeTorque = sanitizeTorque(wh.brakeTorque_);
    w.ground = nullptr;
    w.groundVelocity.setZero();
    w.groundImpulse.setZero();
    w.grounded = false;
    wh.compression_ = 0;

    // A ray that meets a wall nearly side-on is not a road.
    if (!ray.hasHit() || ray.m_hitNormalWorld.dot(up) < 0.1f) return;
    btVector3 n = ray.m_hitNormalWorld.normalized();
    btVector3 side = right - n * n.dot(right);
    if (side.length2() < 1e-6f) return;  // axle along the normal: nothing to roll on
    side.normalize();
    w.grounded = true;
    w.normal = n;
    w.side = side;
    w.forward = side.cross(n);
    w.point = ray.m_hitPointWorld;
    w.rel = w.point - com.getOrigin();

    const float compression = length - ray.m_closestHitFraction * length;
    w.bottomed = compression > travel;
    wh.compression_ = std::min(compression, travel);
    w.springForce = std::max(0.0f, wh.spring) * wh.compression_;

    w.invMassN = invMassAlong(invMass, invInertia, w.rel, n);
    w.invMassF = invMassAlong(invMass, invInertia, w.rel, w.forward);
    w.invMassA = invMassAlong(invMass, invInertia, w.rel, w.side);

    if (const btRigidBody* g = btRigidBody::upcast(ray.m_collisionObject); g && !g->isStaticObject()) {
        w.groundVelocity = g->getVelocityInLocalPoint(w.point - g->getCenterOfMassPosition());
        if (!g->isKinematicObject() && g->getInvMass() > 0) w.ground = const_cast<btRigidBody*>(g);
    }
    w.hitBody = ray.m_collisionObject;
    w.gripScale = 1;
    w.contactObject = nullptr;
    if (const ColliderRecord* hit = world_.colliderAt(ray.m_collisionObject, ray.child)) {
        w.gripScale = std::max(0.0f, hit->component->tyreGrip);
        w.contactObject = &hit->component->gameObject();
    } else if (const ObjectTag* t = tagOf(ray.m_collisionObject)) {
        w.contactObject = t->object;
    }

    // Damping of the standstill tyre spring, from the static load.
    const tyre::TyreParams& p = wh.params_;
    const float stiffX = p.gripForward * w.gripScale * w.springForce / p.stickSlip;
    const float stiffY = p.gripSideways * w.gripScale * w.springForce / p.stickTan;
    w.dampF = tyre::lowSpeedDamping(stiffX, p.sigmaForward, w.invMassF, p.dampingRatio);
    w.dampA = tyre::lowSpeedDamping(stiffY, p.sigmaSideways, w.invMassA, p.dampingRatio);
    w.spin.brakeTorque = std::min(kTorqueLimit,
                                  w.spin.brakeTorque + std::max(0.0f, wh.rollingResistance) * w.springForce * radius);
}

void WheelSet::fillContact(Work& ww, const btVector3& v, const btVector3& w, bool withSlip) {
    PhysicsWheel& wh = *ww.wheel;
    if (!ww.grounded) {
        wh.contact_ = {};
        return;
    }
    WheelContact& c = wh.contact_;
    c.grounded = true;
    c.point = toVec(ww.point);
    c.normal = toVec(ww.normal);
    c.forwardDir = toVec(ww.forward);
    c.sidewaysDir = toVec(ww.side);
    c.force = ww.load;
    c.object = ww.contactObject;
    c.forwardSlip = c.sidewaysSlip = 0;
    if (!withSlip) return;
    // Reported slips are kinematic, with a 1 m/s floor under the speed: steady at rest, the
    // textbook values once moving.
    const btVector3 vc = v + w.cross(ww.rel) - ww.groundVelocity;
    const float vx = vc.dot(ww.forward), vy = vc.dot(ww.side);
    const float floor = std::max(std::fabs(vx), kReportSpeedFloor);
    c.forwardSlip = (ww.spin.omega * ww.spin.radius - vx) / floor;
    c.sidewaysSlip = std::atan(-vy / floor);
}

void WheelSet::updateFrozen(btRigidBody& rb, btScalar dt) {
    // A frozen (kinematic) car is moved by its transform: its wheels find the ground and roll
    // along with it, but push nothing.
    const btTransform com = rb.getCenterOfMassTransform();
    const btVector3 v = rb.getLinearVelocity(), w = rb.getAngularVelocity();
    work_.resize(body_.wheels.size());
    for (size_t i = 0; i < work_.size(); ++i) {
        Work& ww = work_[i];
        ww.wheel = body_.wheels[i];
        prepare(ww, com, rb.getInvInertiaTensorWorld(), 0);
        PhysicsWheel& wh = *ww.wheel;
        ww.load = ww.springForce;
        if (ww.grounded) wh.omega_ = (v + w.cross(ww.rel) - ww.groundVelocity).dot(ww.forward) / ww.spin.radius;
        wh.tyre_ = {};
        fillContact(ww, v, w, false);
        wh.spinAngle_ = std::fmod(wh.spinAngle_ + wh.omega_ * dt * kRadToDeg, 360.0f);
    }
}

bool WheelSet::begin(float dt) {
    btRigidBody* rb = body_.body.get();
    if (body_.wheels.empty() || !(dt > 0)) return false;
    if (body_.kinematic) {
        updateFrozen(*rb, dt);
        return false;
    }
    if (!rb->isActive()) return false;

    const PhysicsSettings& s = world_.settings();
    substeps_ = std::max(1, static_cast<int>(std::ceil(dt / std::max(1e-4f, s.wheelSubstep) - 1e-3f)));
    h_ = dt / static_cast<float>(substeps_);
    invMass_ = rb->getInvMass();
    const btTransform com = rb->getCenterOfMassTransform();
    invI_ = rb->getInvInertiaTensorWorld();

    work_.resize(body_.wheels.size());
    keepAwake_ = false;
    pushesGround_ = false;
    for (size_t i = 0; i < work_.size(); ++i) {
        work_[i].wheel = body_.wheels[i];
        prepare(work_[i], com, invI_, invMass_);
        if (work_[i].spin.motorTorque != 0) keepAwake_ = true;
        if (work_[i].ground) pushesGround_ = true;
    }

    // The world caps a body's spin only after the step's actions, and only to its tuning: a
    // crash that flung the body (or non-finite numbers from anywhere) must not reach the tyres
    // as motion no float sum survives. Anything a car really does is far inside these bounds.
    v_ = rb->getLinearVelocity();
    w_ = rb->getAngularVelocity();
    limitLength(v_, kMaxBodySpeed);
    limitLength(w_, kMaxBodySpin);
    // This body's gravity is applied here, between the tyre sub-steps, so that a car at rest
    // sees its weight and its tyres' hold cancel within every sub-step.
    gravityStep_ = body_.component->useGravity ? toBt(s.gravity) * h_ : btVector3(0, 0, 0);
    return true;
}

bool WheelSet::standsOn(const WheelSet& other) const {
    const btCollisionObject* body = other.body_.body.get();
    return std::any_of(work_.begin(), work_.end(), [&](const Work& w) { return w.grounded && w.hitBody == body; });
}

void WheelSet::suspension() {
    // Suspension first, every wheel from the same velocity: one wheel's push rolls the body,
    // and the next wheel's tyre must not read that passing roll as sideways slip.
    btVector3 dv(0, 0, 0), dw(0, 0, 0);
    for (Work& ww : work_) {
        if (!ww.grounded) continue;
        const float vn = (v_ + w_.cross(ww.rel) - ww.groundVelocity).dot(ww.normal);
        ww.load = std::max(0.0f, ww.springForce - std::max(0.0f, ww.wheel->damper) * vn);
        float normalImpulse = ww.load * h_;
        // Bottomed out: the bump stop takes the whole approach, like a solid contact.
        if (ww.bottomed && vn < 0) normalImpulse += -vn / ww.invMassN;
        const btVector3 impulse = ww.normal * normalImpulse;
        dv += impulse * invMass_;
        dw += invI_ * ww.rel.cross(impulse);
        if (ww.ground) ww.groundImpulse -= impulse;
    }
    v_ += dv;
    w_ += dw;
}

void WheelSet::tyre(int k, int j) {
    // Tyres one after another on the updated velocity, alternating the order so that no wheel
    // of a symmetric pair always goes first.
    const int count = static_cast<int>(work_.size());
    if (j >= count) return;
    Work& ww = work_[static_cast<size_t>((k & 1) ? count - 1 - j : j)];
    if (!ww.grounded) return;
    PhysicsWheel& wh = *ww.wheel;
    const btVector3 vc = v_ + w_.cross(ww.rel) - ww.groundVelocity;
    tyre::TyreStep in;
    in.vx = vc.dot(ww.forward);
    in.vy = vc.dot(ww.side);
    in.load = ww.load;
    in.gripScale = ww.gripScale;
    in.invMassForward = ww.invMassF;
    in.invMassSideways = ww.invMassA;
    in.dampForward = ww.dampF;
    in.dampSideways = ww.dampA;
    in.h = h_;
    const tyre::TyreForces f = tyre::solveStep(wh.params_, wh.tyre_, ww.spin, in);
    const btVector3 impulse = (ww.forward * f.fx + ww.side * f.fy) * h_;
    v_ += impulse * invMass_;
    w_ += invI_ * ww.rel.cross(impulse);
    if (ww.ground) ww.groundImpulse -= impulse;
}

void WheelSet::gravity() {
    // Gravity last: the damper and tyres then read the velocity the body really moves with,
    // not one that this sub-step's weight has just pushed down.
    v_ += gravityStep_;
}

void WheelSet::finish(float dt) {
    btRigidBody* rb = body_.body.get();
    rb->setLinearVelocity(v_);
    rb->setAngularVelocity(w_);

    bool keepAwake = keepAwake_;
    for (Work& ww : work_) {
        PhysicsWheel& wh = *ww.wheel;
        if (ww.ground) {
            ww.ground->applyImpulse(ww.groundImpulse, ww.point - ww.ground->getCenterOfMassPosition());
            ww.ground->activate();
        }
        if (!ww.grounded) {
            // In the air only the motor and the brake act on the spin.
            tyre::WheelSpin& sp = ww.spin;
            const float o = sp.omega + dt * sp.motorTorque * sp.invInertia;
            sp.omega = std::copysign(std::max(std::fabs(o) - dt * sp.brakeTorque * sp.invInertia, 0.0f), o);
            wh.tyre_ = {};
            wh.contact_ = {};
        } else {
            const btVector3 vcEnd = v_ + w_.cross(ww.rel) - ww.groundVelocity;
            tyre::settleStep(wh.params_, wh.tyre_, vcEnd.dot(ww.forward), vcEnd.dot(ww.side), dt);
            fillContact(ww, v_, w_, true);
        }
        wh.omega_ = ww.spin.omega;
        wh.spinAngle_ = std::fmod(wh.spinAngle_ + ww.spin.omega * dt * kRadToDeg, 360.0f);
        if (std::fabs(wh.omega_) > 0.5f) keepAwake = true;
    }
    if (keepAwake) rb->activate(true);
}

void WheelSet::run(float dt) {
    for (int k = 0; k < substeps_; ++k) {
        suspension();
        for (int j = 0; j < wheelCount(); ++j) tyre(k, j);
        gravity();
    }
    finish(dt);
}

void WheelSet::runTogether(std::span<WheelSet* const> sets, float dt) {
    // The cars' tyres in turn: each car's sums are exactly its own, but the processor can work
    // on one car's tyre while another's waits on its long chain of dependent operations.
    const bool sameSteps = std::all_of(sets.begin(), sets.end(),
                                       [&](WheelSet* s) { return s->substeps_ == sets[0]->substeps_; });
    if (sets.size() == 1 || !sameSteps) {
        for (WheelSet* s : sets) s->run(dt);
        return;
    }
    int wheels = 0;
    for (WheelSet* s : sets) wheels = std::max(wheels, s->wheelCount());
    for (int k = 0; k < sets[0]->substeps_; ++k) {
        for (WheelSet* s : sets) s->suspension();
        for (int j = 0; j < wheels; ++j)
            for (WheelSet* s : sets) s->tyre(k, j);
        for (WheelSet* s : sets) s->gravity();
    }
    for (WheelSet* s : sets) s->finish(dt);
}

void WheelSet::refreshContacts() {
    btRigidBody* rb = body_.body.get();
    if (!rb) return;
    const btTransform com = rb->getCenterOfMassTransform();
    work_.resize(body_.wheels.size());
    for (size_t i = 0; i < work_.size(); ++i) {
        Work& ww = work_[i];
        ww.wheel = body_.wheels[i];
        prepare(ww, com, rb->getInvInertiaTensorWorld(), rb->getInvMass());
        ww.load = ww.springForce;
        fillContact(ww, btVector3(0, 0, 0), btVector3(0, 0, 0), false);
    }
}

void WheelSet::resetTyres() {
    for (PhysicsWheel* w : body_.wheels) w->tyre_ = {};
}

}  // namespace ic::detail
