#include "platform/physics/detail/WorldImpl.h"

#include "platform/core/Engine.h"

#include <algorithm>
#include <cmath>

// Contacts and trigger overlaps turned into events after each step, and their delivery.

namespace ic::detail {

namespace {

constexpr float kTriggerExitMargin = 0.01f;  // m: a volume lets go a little later than it grabs
constexpr int kContactGraceSteps = 2;        // steps without contact points that a touch outlasts

// Every trigger volume a moving shape sweeps through.
struct TriggerSweep : btCollisionWorld::ConvexResultCallback {
    TriggerSweep(const WorldImpl& w, const btCollisionObject* mover) : world(w), self(mover) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ObjectTag* t = tagOf(o);
        const ObjectTag* me = tagOf(self);
        return o != self && t && me && t->kind == TagKind::Trigger && world.pairAllowed(*t, *me);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        if (std::find(hits.begin(), hits.end(), r.m_hitCollisionObject) == hits.end())
            hits.push_back(r.m_hitCollisionObject);
        return m_closestHitFraction;  // keep looking: we want all of them
    }
    const WorldImpl& world;
    const btCollisionObject* self;
    std::vector<const btCollisionObject*> hits;
};

}  // namespace

// ---- events ----------------------------------------------------------------------------

void WorldImpl::forgetPairs(const btCollisionObject* o) {
    // Pairs hold raw object pointers and addTrigger reads their tags, so this has to run while the
    // object and its tag still exist.
    if (!o) return;
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        if (it->second.a != o && it->second.b != o) {
            ++it;
            continue;
        }
        // A volume switched off around a body (or a body switched off inside a volume) is left:
        // whichever side is still active hears it.
        if (it->second.trigger && it->second.active) addTrigger(it->second, false, pendingExits_);
        it = pairs_.erase(it);
    }
}

Vec3 WorldImpl::pointVelocity(const ObjectTag& t, const btVector3& p, bool before) const {
    if (!t.body) return {};
    const BodyRecord& b = *t.body;
    // A kinematic body gets its velocity from Bullet during the step, out of its change of pose,
    // so the value saved before the step would be a step old.
    if (b.kinematic || !before) return toVec(b.body->getVelocityInLocalPoint(p - b.body->getCenterOfMassPosition()));
    // Linear velocity plus spin times arm: at rest but spinning at (0, 0, 2), a point 3 m along x
    // moves at (0, 6, 0).
    return toVec(b.preVelocity + b.preAngular.cross(p - b.preTransform.getOrigin()));
}

void WorldImpl::addEnter(const Pair& p, const btVector3& point, const btVector3& normal, std::vector<Event>& out) {
    const ObjectTag& ta = *tagOf(p.a);
    const ObjectTag& tb = *tagOf(p.b);
    // The velocities from before the step: the solver has already taken the impact out of them.
    const Vec3 rel = pointVelocity(tb, point, true) - pointVelocity(ta, point, true);
    // Each side gets its own view: the normal points towards the receiver and the velocity is the
    // other's minus the receiver's. A ball A falling at 5 m/s onto a still floor B hears normal up
    // and velocity (0, 5, 0), while the floor hears both negated.
    Event ea{Event::Kind::Collision, p.idA, p.idB, {}};
    ea.collision.point = toVec(point);
    ea.collision.normal = toVec(normal);
    ea.collision.relativeVelocity = rel;
    Event eb{Event::Kind::Collision, p.idB, p.idA, {}};
    eb.collision.point = toVec(point);
    eb.collision.normal = -toVec(normal);
    eb.collision.relativeVelocity = -rel;
    out.push_back(ea);
    out.push_back(eb);
}

void WorldImpl::addTrigger(const Pair& p, bool enter, std::vector<Event>& out) {
    const ObjectTag& ta = *tagOf(p.a);
    const auto kind = enter ? Event::Kind::TriggerEnter : Event::Kind::TriggerExit;
    // The body hears first, then the volume.
    const bool aIsVolume = ta.kind == TagKind::Trigger;
    const uint64_t volume = aIsVolume ? p.idA : p.idB;
    const uint64_t body = aIsVolume ? p.idB : p.idA;
    out.push_back({kind, body, volume, {}});
    out.push_back({kind, volume, body, {}});
}

void WorldImpl::collectEvents() {
    struct Seen {
        const btCollisionObject* a = nullptr;
        const btCollisionObject* b = nullptr;
        bool trigger = false;
        float minDistance = 1e30f;
        float maxImpulse = 0;
        btVector3 point{0, 0, 0}, normal{0, 0, 0};  // normal points from b to a
    };
    std::map<PairKey, Seen> seen;
    const int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const ObjectTag* t0 = tagOf(m->getBody0());
        const ObjectTag* t1 = tagOf(m->getBody1());
        if (!t0 || !t1 || t0 == t1) continue;
        const bool trigger = t0->kind == TagKind::Trigger || t1->kind == TagKind::Trigger;
        const bool flip = t1->serial < t0->serial;
        Seen& s = seen[flip ? PairKey{t1->serial, t0->serial} : PairKey{t0->serial, t1->serial}];
        s.a = flip ? m->getBody1() : m->getBody0();
        s.b = flip ? m->getBody0() : m->getBody1();
        s.trigger = trigger;
        for (int k = 0; k < n; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            s.maxImpulse = std::max(s.maxImpulse, pt.getAppliedImpulse());
            if (pt.getDistance() < s.minDistance) {
                s.minDistance = pt.getDistance();
                s.point = pt.getPositionWorldOnB();
                // Bullet's normal points from body 1 to body 0.
                s.normal = flip ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            }
        }
    }

    // Pairs that lost their manifold: a body re-added to the world (frozen, retuned) drops its
    // manifolds for a step, and that is not a separation.
    auto readded = [&](const btCollisionObject* o) {
        const ObjectTag* t = tagOf(o);
        return t && t->body && t->body->readdedStep + 1 >= steps_;
    };
    triggerPairsThisStep_.clear();
    for (auto& [key, p] : pairs_)
        if (p.trigger && p.active) triggerPairsThisStep_.push_back(key);
    for (auto it = pairs_.begin(); it != pairs_.end();) {
        Pair& p = it->second;
        if (seen.count(it->first) || readded(p.a) || readded(p.b)) {
            ++it;
            continue;
        }
        // A body sliding along another loses its contact points for a step now and then, as
        // Bullet drops a point that has slid too far and finds a new one: touching again within
        // the grace is the same contact, not a fresh impact.
        if (p.active && !p.trigger && ++p.unseenSteps <= kContactGraceSteps) {
            ++it;
            continue;
        }
        if (p.active && p.trigger) addTrigger(p, false, events_);
        it = pairs_.erase(it);
    }

    for (auto& [key, s] : seen) {
        auto [it, fresh] = pairs_.try_emplace(key);
        Pair& p = it->second;
        if (fresh) {
            p.a = s.a;
            p.b = s.b;
            p.idA = tagOf(s.a)->objectId;
            p.idB = tagOf(s.b)->objectId;
            p.trigger = s.trigger;
        }
        const bool was = p.active;
        p.unseenSteps = 0;
        if (s.trigger) {
            p.active = s.minDistance < 0 || (was && s.minDistance < kTriggerExitMargin);
        } else {
            // Once touching, a pair stays so while Bullet keeps any contact point for it.
            p.active = was || s.minDistance <= 0 || s.maxImpulse > 0;
        }
        if (p.active && !was) {
            if (p.trigger)
                addTrigger(p, true, events_);
            else
                addEnter(p, s.point, s.normal, events_);
        } else if (!p.active && was && p.trigger) {
            addTrigger(p, false, events_);
        }
    }
}

void WorldImpl::sweepTriggers(std::vector<Event>& out) {
    for (auto& bp : bodies_) {
        BodyRecord& b = *bp;
        if (!b.inWorld || b.kinematic || b.childShapes.empty()) continue;
        // Bullet finds contacts at the pose a step starts from, so the overlaps just collected
        // belong to preTransform and those from the step before to sweepFrom. The path between the
        // two is what neither has seen.
        const btTransform& now = b.preTransform;
        const btVector3 d = now.getOrigin() - b.sweepFrom.getOrigin();
        const float dist = d.length();
        // Also keeps the division by dist below away from zero.
        if (dist < 1e-4f) continue;
        // Overlap tests at the ends of the step catch every volume unless the body moved more
        // than its own length along the way.
        const btVector3 u = b.sweepFrom.getBasis().transpose() * (d / dist);
        // Half the body's length along its motion, measured in its own axes. With half extents
        // (0.5, 0.2, 1) moving along z, a path of 1.5 m is skipped and one of 3 m is swept.
        const float extent = std::fabs(u.x()) * b.halfExtents.x() + std::fabs(u.y()) * b.halfExtents.y() +
                             std::fabs(u.z()) * b.halfExtents.z();
        if (dist <= 2 * extent) continue;
        TriggerSweep sweep(*this, b.body.get());
        for (size_t i = 0; i < b.childShapes.size(); ++i) {
            const btTransform from = b.sweepFrom * b.childTransforms[i];
            const btTransform to = now * b.childTransforms[i];
            world_->convexSweepTest(static_cast<btConvexShape*>(b.childShapes[i]), from, to, sweep);
        }
        for (const btCollisionObject* volume : sweep.hits) {
            const ObjectTag* tv = tagOf(volume);
            // The same ordering as in collectEvents; otherwise the lookups below would miss known
            // pairs.
            const bool bodyFirst = b.tag.serial < tv->serial;
            const PairKey key = bodyFirst ? PairKey{b.tag.serial, tv->serial} : PairKey{tv->serial, b.tag.serial};
            auto it = pairs_.find(key);
            if (it != pairs_.end() && it->second.active) continue;
            if (std::find(triggerPairsThisStep_.begin(), triggerPairsThisStep_.end(), key) !=
                triggerPairsThisStep_.end())
                continue;
            // It overlapped neither before nor after: it was crossed within the step.
            Pair p;
            p.a = bodyFirst ? static_cast<const btCollisionObject*>(b.body.get()) : volume;
            p.b = bodyFirst ? volume : static_cast<const btCollisionObject*>(b.body.get());
            p.idA = tagOf(p.a)->objectId;
            p.idB = tagOf(p.b)->objectId;
            p.trigger = true;
            addTrigger(p, true, out);
            addTrigger(p, false, out);
        }
    }
}

void WorldImpl::dispatch(std::vector<Event>& events) {
    dispatching_ = true;
    for (const Event& e : events) {
        // Looked up again for each event because an earlier handler may have destroyed either
        // object.
        GameObject* receiver = engine_.findById(e.receiver);
        GameObject* other = engine_.findById(e.other);
        if (!receiver || !other || !receiver->activeInHierarchy()) continue;
        const auto& components = receiver->components();
        // The count is fixed up front so that components added by a handler do not hear this
        // event. The second bound in the loop covers a handler that removes some.
        const size_t n = components.size();
        for (size_t i = 0; i < n && i < components.size(); ++i) {
            // Checked before each component, since the previous callback may have destroyed or
            // switched off the receiver.
            if (receiver->destroyed() || !receiver->activeInHierarchy()) break;
            Component* c = components[i].get();
            if (!c->isActiveAndEnabled()) continue;
            switch (e.kind) {
                case Event::Kind::Collision: {
                    Collision col = e.collision;
                    col.other = other;
                    c->onCollisionEnter(col);
                    break;
                }
                case Event::Kind::TriggerEnter: c->onTriggerEnter(*other); break;
                case Event::Kind::TriggerExit: c->onTriggerExit(*other); break;
            }
        }
    }
    dispatching_ = false;
}

}  // namespace ic::detail
