#include "platform/physics/detail/WorldImpl.h"

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/WheelSet.h"

#include <algorithm>
#include <cmath>

// The world's life, registration of components, the step and queries. Shapes, bodies and
// events live in WorldShapes.cpp, WorldBodies.cpp and WorldEvents.cpp.

namespace ic::detail {

namespace {

// Broadphase pairs pass through our layer matrix and body kinds instead of Bullet's bit groups.
struct OverlapFilter : btOverlapFilterCallback {
    explicit OverlapFilter(const WorldImpl& w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ObjectTag* a = tagOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const ObjectTag* b = tagOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        // An object without a tag pairs with nothing. Bullet asks when two boxes start to overlap,
        // which is why a body whose layer or kind changes has to be added again.
        return a && b && world.pairAllowed(*a, *b);
    }
    const WorldImpl& world;
};

// Rays for queries: the layer mask decides, triggers only when asked, and one body may be
// passed through (with whatever rides below it).
struct QueryRay : btCollisionWorld::ClosestRayResultCallback {
    QueryRay(const btVector3& from, const btVector3& to, LayerMask mask, TriggerHits triggers, const Rigidbody* ignore)
        : ClosestRayResultCallback(from, to), mask_(mask), triggers_(triggers), ignore_(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const ObjectTag* t = tagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!t || !(mask_ & layers::bit(t->layer))) return false;
        if (ignore_ &&
            ((t->body && t->body->component == ignore_) || (t->ownerBody && t->ownerBody->component == ignore_)))
            return false;
        return triggers_ == TriggerHits::Collide || t->kind != TagKind::Trigger;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    int child = -1;
    LayerMask mask_;
    TriggerHits triggers_;
    const Rigidbody* ignore_;
};

}  // namespace

// ---- construction ----------------------------------------------------------------------

WorldImpl::WorldImpl(PhysicsWorld& owner, Engine& engine, const PhysicsSettings& settings)
    : owner_(owner), engine_(engine), settings_(settings) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get());
    filter_ = std::make_unique<OverlapFilter>(*this);
    world_->getPairCache()->setOverlapFilterCallback(filter_.get());
    world_->setGravity(toBt(settings_.gravity));
    world_->getSolverInfo().m_numIterations = std::max(1, settings_.solverIterations);
    // Static scenery is placed by hand when it moves; no need to refit every box every step.
    world_->setForceUpdateAllAabbs(false);
    world_->setInternalTickCallback(&WorldImpl::preTickCallback, this, true);
    world_->setInternalTickCallback(&WorldImpl::tickCallback, this);
    world_->addAction(&wheelSets_);
    std::fill(std::begin(layerMatrix_), std::end(layerMatrix_), 0xffffffffu);
    for (int other = 0; other < layers::kCount; ++other) setLayerCollision(layers::kSightOnly, other, false);
}

WorldImpl::~WorldImpl() {
    for (auto& b : bodies_) {
        removeFromWorld(*b);
        b->component->rec_ = nullptr;
    }
    for (auto& c : colliders_) {
        if (c->object && c->object->getBroadphaseHandle()) world_->removeCollisionObject(c->object.get());
        c->component->rec_ = nullptr;
    }
    for (PhysicsWheel* w : wheels_) w->body_ = nullptr;
    world_->removeAction(&wheelSets_);
    world_.reset();
}
// ---- filters ---------------------------------------------------------------------------

void WorldImpl::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= layers::kCount || b < 0 || b >= layers::kCount) {
        engine_.log().error("Physics: no layer pair ({}, {}); layers are 0 to 31", a, b);
        return;
    }
    if (collide) {
        // Both rows are written to keep the matrix symmetric: for layers 3 and 5, bit 5 of row 3
        // and bit 3 of row 5.
        layerMatrix_[a] |= 1u << b;
        layerMatrix_[b] |= 1u << a;
    } else {
        layerMatrix_[a] &= ~(1u << b);
        layerMatrix_[b] &= ~(1u << a);
    }
}

bool WorldImpl::pairAllowed(const ObjectTag& a, const ObjectTag& b) const {
    if (!layersCollide(a.layer, b.layer)) return false;
    if (a.kind == TagKind::Trigger || b.kind == TagKind::Trigger) {
        // Two volumes never notice each other.
        if (a.kind == b.kind) return false;
        const ObjectTag& volume = a.kind == TagKind::Trigger ? a : b;
        const ObjectTag& other = a.kind == TagKind::Trigger ? b : a;
        if (other.kind == TagKind::Static) return false;  // scenery never enters a volume
        // A volume riding on a body ignores that body, which would otherwise be inside it all the
        // time.
        return !(volume.ownerBody && volume.ownerBody == other.body);
    }
    // Kinematic bodies count as fixed, since contacts cannot move them. At least one side must be
    // free to move, so kinematic against scenery is dropped and kinematic against a dynamic body
    // is kept.
    auto fixed = [](const ObjectTag& t) { return t.kind == TagKind::Static || t.kinematic; };
    return !(fixed(a) && fixed(b));
}
// ---- registration ----------------------------------------------------------------------

void WorldImpl::markSubtreeDirty(GameObject& root) {
    // A Rigidbody added here may become the nearest one above these colliders, so they have to
    // look for their owner again at the next sync.
    for (Collider* c : root.getComponentsInChildren<Collider>(true))
        if (c->rec_) {
            c->rec_->dirty = true;
            collidersDirty_ = true;
        }
    wheelsDirty_ = true;
}

BodyRecord* WorldImpl::resolveBody(GameObject& from) const {
    // Walks upwards from the object itself, so the nearest registered body wins. Rigidbodies that
    // belong to another world are passed over.
    for (GameObject* o = &from; o; o = o->parent())
        for (Rigidbody* rb : o->getComponents<Rigidbody>())
            if (rb->rec_ && rb->world_ == &owner_) return rb->rec_;
    return nullptr;
}

void WorldImpl::addBody(Rigidbody& rb) {
    if (rb.rec_) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->component = &rb;
    // Bodies and colliders draw from one counter, so their serials never clash as pair keys.
    rec->order = nextSerial_++;
    rec->empty = std::make_unique<btEmptyShape>();
    // Mass 1 and the empty shape only stand in until rebuildBody sets the real ones. Until then
    // the body is not in the world.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, rec->empty.get());
    rec->body = std::make_unique<btRigidBody>(info);
    rec->tag.kind = TagKind::Body;
    rec->tag.serial = rec->order;
    rec->tag.object = &rb.gameObject();
    rec->tag.objectId = rb.gameObject().id();
    rec->tag.body = rec.get();
    // Bullet keeps the tag's address. The record lives on the heap behind a unique_ptr, so growth
    // of bodies_ does not move it.
    rec->body->setUserPointer(&rec->tag);
    const Transform& t = rb.transform();
    rec->body->setCenterOfMassTransform(toBt(t.position(), t.rotation()));
    rb.rec_ = rec.get();
    bodies_.push_back(std::move(rec));
    shapesDirty_ = true;
    markSubtreeDirty(rb.gameObject());
}

void WorldImpl::removeBody(Rigidbody& rb) {
    BodyRecord* b = rb.rec_;
    if (!b) return;
    // Has to precede the removal and the erase at the end, because the exits are built from the
    // body's tag.
    forgetPairs(b->body.get());
    removeFromWorld(*b);
    for (ColliderRecord* c : b->colliders) {
        // The colliders live on without an owner; the next sync gives them to a body further up or
        // lets them stand alone.
        c->owner = nullptr;
        c->dirty = true;
        collidersDirty_ = true;
    }
    // Triggers riding on this body keep a pointer to it for their filter.
    for (auto& c : colliders_)
        if (c->tag.ownerBody == b) {
            c->tag.ownerBody = nullptr;
            c->dirty = true;
            collidersDirty_ = true;
        }
    for (PhysicsWheel* w : b->wheels) w->body_ = nullptr;
    wheelsDirty_ = true;
    rb.rec_ = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](auto& p) { return p.get() == b; });
    if (it != bodies_.end()) bodies_.erase(it);
}

void WorldImpl::addCollider(Collider& c) {
    if (c.rec_) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->component = &c;
    rec->order = nextSerial_++;
    c.rec_ = rec.get();
    colliders_.push_back(std::move(rec));
    collidersDirty_ = true;
}

void WorldImpl::removeCollider(Collider& c) {
    ColliderRecord* rec = c.rec_;
    if (!rec) return;
    if (rec->owner) {
        auto& list = rec->owner->colliders;
        list.erase(std::remove(list.begin(), list.end(), rec), list.end());
        // The body must be rebuilt without this collider, which also moves an automatic centre of
        // mass.
        rec->owner->shapeDirty = true;
        shapesDirty_ = true;
        rec->owner = nullptr;
    }
    dropStandalone(*rec);
    rec->component = nullptr;
    c.rec_ = nullptr;
    auto it = std::find_if(colliders_.begin(), colliders_.end(), [&](auto& p) { return p.get() == rec; });
    if (it != colliders_.end()) {
        // Its shape may still sit in a compound until that body is rebuilt at the next sync.
        retiredColliders_.push_back(std::move(*it));
        colliders_.erase(it);
    }
}

void WorldImpl::refreshCollider(Collider& c) {
    if (!c.rec_) return;
    // The dirty flag alone asks for a new owner and place; clearing shapeBuilt asks for new
    // geometry too.
    c.rec_->shapeBuilt = false;
    c.rec_->dirty = true;
    collidersDirty_ = true;
}

void WorldImpl::addWheel(PhysicsWheel& w) {
    if (std::find(wheels_.begin(), wheels_.end(), &w) == wheels_.end()) wheels_.push_back(&w);
    wheelsDirty_ = true;
}

void WorldImpl::removeWheel(PhysicsWheel& w) {
    wheels_.erase(std::remove(wheels_.begin(), wheels_.end(), &w), wheels_.end());
    // Taken off the bodies right away, not at the next sync, because the lists hold raw pointers
    // and the wheel may be gone by then.
    for (auto& b : bodies_) {
        auto& list = b->wheels;
        list.erase(std::remove(list.begin(), list.end(), &w), list.end());
    }
    w.body_ = nullptr;
    wheelsDirty_ = true;
}
// ---- step ------------------------------------------------------------------------------

void WorldImpl::sync(bool tuning) {
    if (collidersDirty_ || wheelsDirty_ || shapesDirty_) {
        // The order matters: colliders find their bodies first and may mark them for a rebuild,
        // and wheels are attached next so that the rebuild adds bodies with the right gravity mode
        // and wheel action.
        if (collidersDirty_) {
            collidersDirty_ = false;
            for (size_t i = 0; i < colliders_.size(); ++i)
                if (colliders_[i]->dirty) resolveCollider(*colliders_[i]);
        }
        if (wheelsDirty_) attachWheels();
        shapesDirty_ = false;
        for (auto& b : bodies_)
            if (b->shapeDirty) rebuildBody(*b);
        // Old compounds may point at retired shapes, so these are freed only after all marked
        // bodies have been rebuilt.
        retiredColliders_.clear();
        retiredShapes_.clear();
        retiredMeshes_.clear();
    }
    if (tuning)
        for (auto& b : bodies_) syncTuning(*b);
}

void WorldImpl::followTransforms(float) {
    for (auto& bp : bodies_) {
        BodyRecord& b = *bp;
        if (!b.inWorld) continue;
        GameObject& o = b.component->gameObject();
        Transform& t = o.transform();
        if (b.kinematic) {
            // Bullet turns the change of pose into the velocity that pushes others aside.
            const btTransform target = toBt(t.position(), t.rotation()) *
                                       btTransform(btQuaternion::getIdentity(), toBt(b.com));
            b.body->setWorldTransform(target);
        } else if (t.localPosition() != b.writtenLocalPos || t.localRotation() != b.writtenLocalRot ||
                   o.parent() != b.writtenParent) {
            teleport(b, t.position(), t.rotation());
        }
        b.preVelocity = b.body->getLinearVelocity();
        b.preAngular = b.body->getAngularVelocity();
        b.sweepFrom = b.preTransform;
        b.preTransform = b.body->getCenterOfMassTransform();
    }
    // Static colliders and volumes follow their objects. Siblings share a parent, so its world
    // pose is worked out once for a run of them.
    const GameObject* parent = nullptr;
    Vec3 parentPos{}, parentScale{};
    Quat parentRot{};
    for (auto& cp : colliders_) {
        ColliderRecord& c = *cp;
        if (!c.object || !c.object->getBroadphaseHandle()) continue;
        const GameObject& o = c.component->gameObject();
        const Transform& t = o.transform();
        if (o.parent() != c.lastParent) {
            // Moved under another object: it may now belong to a body (from the next step on).
            c.dirty = true;
            collidersDirty_ = true;
        }
        bool moved = o.parent() != c.lastParent || t.localPosition() != c.lastLocalPos ||
                     t.localRotation() != c.lastLocalRot;
        if (!moved && o.parent()) {
            if (o.parent() != parent) {
                parent = o.parent();
                const Transform& pt = parent->transform();
                parentPos = pt.position();
                parentRot = pt.rotation();
                parentScale = pt.lossyScale();
            }
            moved = parentPos != c.lastParentPos || parentRot != c.lastParentRot || parentScale != c.lastParentScale;
        }
        if (moved) placeStandalone(c);
    }
}

void WorldImpl::writeBack() {
    for (auto& bp : bodies_) {
        BodyRecord& b = *bp;
        // A sleeping body has not moved, so its Transform is left alone and outside edits to it
        // are kept for followTransforms to find.
        if (!b.inWorld || b.kinematic || !b.body->isActive()) continue;
        const btTransform& com = b.body->getCenterOfMassTransform();
        Transform& t = b.component->transform();
        t.setPositionAndRotation(toVec(com * toBt(-b.com)), toQuat(com.getRotation()));
        // Read back after the write for an exact comparison next step; otherwise rounding through
        // the parent would cause a teleport every step.
        b.writtenLocalPos = t.localPosition();
        b.writtenLocalRot = t.localRotation();
        b.writtenParent = b.component->gameObject().parent();
    }
}

void WorldImpl::sortBodyBoxes() {
    bodyBoxesStale_ = false;
    bodyBoxes_.clear();
    widestBody_ = 0;
    for (btBroadphaseProxy* p : bodyProxies_) {
        bodyBoxes_.push_back({p->m_aabbMin.x(), p});
        widestBody_ = std::max(widestBody_, p->m_aabbMax.x() - p->m_aabbMin.x());
    }
    std::sort(bodyBoxes_.begin(), bodyBoxes_.end(), [](const BodyBox& a, const BodyBox& b) { return a.minX < b.minX; });
}

namespace {

// No body of the game goes faster (a car at its top speed does about 60 m/s); one past this was
// flung by something absurd, and the solver would hand that on to whatever it touches.
constexpr float kMaxLinearSpeed = 500;
// The spin of a body that sets no cap of its own: some sixteen turns a second.
constexpr float kMaxAngularSpeed = 100;

// `v` no longer than `cap`; past a float's range the direction is lost too, so it stops instead.
btVector3 heldTo(const btVector3& v, float cap) {
    const float l2 = v.length2();
    if (!std::isfinite(l2)) return btVector3(0, 0, 0);
    return l2 > cap * cap ? v * (cap / std::sqrt(l2)) : v;
}

bool finitePose(const btTransform& t) {
    const btVector3& o = t.getOrigin();
    const btQuaternion q = t.getRotation();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z()) && std::isfinite(q.x()) &&
           std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

}  // namespace

// Before the solver and after each step: every body's spin within its cap and its speed within
// what any body has, so that no velocity set on one body (a report, a test, a bug) can reach
// another through a contact as something absurd; and a body whose pose came out of a step as no
// number goes back to where the step found it, at rest.
void WorldImpl::holdBodies(bool afterStep) {
    for (auto& b : bodies_) {
        if (!b->inWorld || b->kinematic) continue;
        btRigidBody& body = *b->body;
        if (afterStep && !finitePose(body.getCenterOfMassTransform())) {
            body.setCenterOfMassTransform(b->preTransform);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            ++posesRestored_;
            continue;
        }
        const float cap = b->component->maxAngularVelocity;
        body.setAngularVelocity(
            heldTo(body.getAngularVelocity(), cap >= 0 ? std::min(cap, kMaxAngularSpeed) : kMaxAngularSpeed));
        body.setLinearVelocity(heldTo(body.getLinearVelocity(), kMaxLinearSpeed));
    }
}

void WorldImpl::rebuildStillTree() {
    // Bullet keeps what has not moved for a few steps in a tree of its own, filled one leaf at a
    // time and reshuffled by re-inserting leaves one by one. A scene's scenery arrives there all
    // at once, round a few leaves the size of the whole land (the ground, the roads, the fall-out
    // nets), and inserted like that the tree's boxes overlap so much that a car looking for its
    // new neighbours walks a good part of it. Built from the top instead, each box keeps to its
    // part of the land (the ray casts go by the scenery's grid, not this tree); it is
    // built again once it has grown by an eighth (a car that parks now and then is not worth it),
    // and Bullet's own reshuffling, which would undo it, is left out.
    btDbvt& still = broadphase_->m_sets[1];
    broadphase_->m_fixedleft = 0;
    if (still.m_leaves < stillLeavesBuilt_) stillLeavesBuilt_ = still.m_leaves;
    if (still.m_leaves <= stillLeavesBuilt_ + std::max(kStillTreeSlack, stillLeavesBuilt_ / 8)) return;
    still.optimizeTopDown();
    stillLeavesBuilt_ = still.m_leaves;
}

// Bullet keeps one callback before each step: the bodies held, and their boxes due a sort
// since the step may move them.
void WorldImpl::preTickCallback(btDynamicsWorld* world, btScalar) {
    auto* self = static_cast<WorldImpl*>(world->getWorldUserInfo());
    self->holdBodies(false);
    self->bodyBoxesStale_ = true;
}

void WorldImpl::tickCallback(btDynamicsWorld* world, btScalar) {
    static_cast<WorldImpl*>(world->getWorldUserInfo())->holdBodies(true);
}

void WorldImpl::step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) {
        engine_.log().error("Physics: step of {} s ignored; a step must be a positive number of seconds", dt);
        return;
    }
    ++steps_;
    sync(true);
    followTransforms(dt);
    world_->stepSimulation(dt, 0);
    rebuildStillTree();
    writeBack();
    events_.clear();
    events_.swap(pendingExits_);
    collectEvents();
    sweepTriggers(events_);
    std::vector<Event> events;
    events.swap(events_);
    dispatch(events);
}
// ---- queries ---------------------------------------------------------------------------

std::shared_ptr<const tyre::CurveTable> WorldImpl::curve(float shape, float curvature) {
    // NaN does not equal itself, so as a key it could not be found again. Equal pairs of values
    // share one table.
    if (!std::isfinite(shape)) shape = 1.4f;
    if (!std::isfinite(curvature)) curvature = 0;
    auto& slot = curves_[{shape, curvature}];
    if (!slot) slot = std::make_shared<const tyre::CurveTable>(shape, curvature);
    return slot;
}

ColliderRecord* WorldImpl::colliderAt(const btCollisionObject* o, int childIndex) const {
    const ObjectTag* t = tagOf(o);
    if (!t) return nullptr;
    if (t->collider) return t->collider;
    if (!t->body) return nullptr;
    const auto& list = t->body->colliders;
    if (list.empty()) return nullptr;
    // Child order equals the order of b.colliders from the last rebuild. Without a compound the
    // body has at most one collider in its shape, so the front one is the answer.
    if (t->body->compound && childIndex >= 0 && childIndex < static_cast<int>(list.size())) return list[childIndex];
    return list.front();
}

namespace {
constexpr btScalar kLevelSurfaceSlack = 1e-3f;  // m
}  // namespace

void WorldImpl::rayTest(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result) {
    // The box test of Bullet's own walk, so that the same objects reach the exact test.
    btVector3 dir = to - from;
    const btScalar length = dir.length();
    if (length > 0) dir /= length;
    btVector3 inverse;
    unsigned signs[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inverse[i] < 0;
    }
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    std::vector<btCollisionObject*>& candidates = rayCandidates_;
    candidates.clear();
    auto reaches = [&](const btBroadphaseProxy* p, btScalar upTo) {
        btVector3 bounds[2] = {p->m_aabbMin, p->m_aabbMax};
        btScalar tmin = 1;
        return btRayAabb2(from, inverse, signs, bounds, tmin, 0, upTo);
    };
    auto consider = [&](btCollisionObject* o) {
        if (reaches(o->getBroadphaseHandle(), length) && result.needsCollision(o->getBroadphaseHandle()))
            candidates.push_back(o);
    };
    scenery_.query(lo, hi, consider);
    // Bodies: those whose lowest X lies within the widest body's width before the ray's box.
    if (bodyBoxesStale_) sortBodyBoxes();
    auto first = std::lower_bound(bodyBoxes_.begin(), bodyBoxes_.end(), lo.x() - widestBody_,
                                  [](const BodyBox& b, btScalar x) { return b.minX < x; });
    for (auto it = first; it != bodyBoxes_.end() && it->minX <= hi.x(); ++it) {
        const btBroadphaseProxy* p = it->proxy;
        if (p->m_aabbMax.x() < lo.x() || p->m_aabbMin.z() > hi.z() || p->m_aabbMax.z() < lo.z() ||
            p->m_aabbMin.y() > hi.y() || p->m_aabbMax.y() < lo.y())
            continue;
        consider(static_cast<btCollisionObject*>(p->m_clientObject));
    }
    // Of two surfaces the ray meets at the same distance, the first one tested is kept: test the
    // one made later first, as it was laid over the other (a car park over the end of a road).
    // (A handful each: sorted by insertion, in place.)
    for (size_t i = 1; i < candidates.size(); ++i)
        for (size_t j = i; j > 0 && tagOf(candidates[j - 1])->serial < tagOf(candidates[j])->serial; --j)
            std::swap(candidates[j - 1], candidates[j]);
    btTransform fromT, toT;
    fromT.setIdentity();
    fromT.setOrigin(from);
    toT.setIdentity();
    toT.setOrigin(to);
    for (btCollisionObject* o : candidates) {
        if (result.m_closestHitFraction == btScalar(0)) break;
        // Past the nearest hit so far nothing counts: a box the shortened ray misses is passed
        // over. Shortened a little less, for surfaces level with that hit (overlapping road
        // strips), which may meet the ray a rounding error nearer.
        const btScalar reach = length * result.m_closestHitFraction + kLevelSurfaceSlack + length * 1e-6f;
        if (result.m_closestHitFraction < 1 && !reaches(o->getBroadphaseHandle(), reach)) continue;
        btCollisionWorld::rayTestSingle(fromT, toT, o, o->getCollisionShape(), o->getWorldTransform(), result);
    }
}

std::optional<RaycastHit> WorldImpl::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                             TriggerHits triggers, const Rigidbody* ignore) {
    if (!finite(origin) || !finite(direction) || std::isnan(maxDistance)) {
        engine_.log().error("Physics: ray cast with a non-finite origin, direction or length ignored");
        return std::nullopt;
    }
    const Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0)) return std::nullopt;
    sync();
    const float length = std::min(maxDistance, 1e6f);
    const btVector3 from = toBt(origin), to = toBt(origin + d * length);
    QueryRay ray(from, to, mask, triggers, ignore);
    rayTest(from, to, ray);
    if (!ray.hasHit()) return std::nullopt;
    RaycastHit hit;
    hit.point = toVec(ray.m_hitPointWorld);
    hit.normal = toVec(ray.m_hitNormalWorld.normalized());
    hit.distance = ray.m_closestHitFraction * length;
    const ObjectTag* t = tagOf(ray.m_collisionObject);
    ColliderRecord* c = colliderAt(ray.m_collisionObject, ray.child);
    hit.collider = c ? c->component : nullptr;
    hit.object = c ? &c->component->gameObject() : (t ? t->object : nullptr);
    hit.rigidbody = t && t->body ? t->body->component : nullptr;
    return hit;
}
}  // namespace ic::detail
