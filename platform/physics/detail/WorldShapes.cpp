/*
 * Turns collider components into Bullet shapes and settles where each one lives: in the collider
 * list of a body, or in a collision object of its own. resolveCollider drives the rest: it builds
 * a missing shape, asks for the body, then either hands the record to that body and marks its
 * shape dirty, or calls makeStandalone. A record is in at most one of the two places, so a move
 * leaves the old place first. World scale is baked in when a shape is built, so a new scale shows
 * after a rebuild.
 */
#include "platform/physics/detail/WorldImpl.h"

#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/ConvexHullCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <cmath>

// Collider shapes, and the colliders that stand alone (static scenery and trigger volumes).

namespace ic::detail {

namespace {

// Floor for half extents and radii, applied after scaling, so a zero size still gives a shape with
// some thickness.
constexpr float kMinExtent = 0.001f;

Vec3 absVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

// ---- shapes ----------------------------------------------------------------------------

void WorldImpl::buildShape(ColliderRecord& c) {
    Collider& col = *c.component;
    // Moving the old shape out leaves c.shape null, so each failing path below ends without one,
    // which resolveCollider reads as nothing to place.
    if (c.shape) retiredShapes_.push_back(std::move(c.shape));
    if (c.mesh) retiredMeshes_.push_back(std::move(c.mesh));
    // Set before the checks, so a bad collider logs its error once and is not built again at each
    // resolve until something clears the flag.
    c.shapeBuilt = true;
    const std::string& name = col.gameObject().name();
    // A shape made of non-numbers would be thrown out of the world by Bullet with no word said.
    bool sane = finite(col.center) && finite(col.gameObject().transform().lossyScale());
    switch (col.kind()) {
        case ColliderKind::Box: sane = sane && finite(static_cast<BoxCollider&>(col).size); break;
        case ColliderKind::Sphere: sane = sane && std::isfinite(static_cast<SphereCollider&>(col).radius); break;
        case ColliderKind::Capsule:
            sane = sane && std::isfinite(static_cast<CapsuleCollider&>(col).radius) &&
                   std::isfinite(static_cast<CapsuleCollider&>(col).height);
            break;
        case ColliderKind::TriangleMesh:
            for (Vec3 v : static_cast<MeshCollider&>(col).vertices) sane = sane && finite(v);
            break;
        default: break;
    }
    if (!sane) {
        engine_.log().error("{} on '{}' has a size, centre, scale or vertex that is not a finite number; it stays out "
                            "of the world until fixed and refreshed",
                            col.typeName(), name);
        return;
    }
    // The sign of a mirrored scale is dropped here, since extents and radii must be positive. Hull
    // and mesh points take the signed scale instead.
    const Vec3 scale = absVec(col.gameObject().transform().lossyScale());
    const Vec3 center = ic::scale(col.center, scale);
    switch (col.kind()) {
        case ColliderKind::Box: {
            const Vec3 size = absVec(ic::scale(static_cast<BoxCollider&>(col).size, scale));
            // Bullet takes half extents: a size of 2 by 0 by 4 at scale 1 gives 1, 0.001 and 2.
            c.shape = std::make_unique<btBoxShape>(btVector3(std::max(size.x * 0.5f, kMinExtent),
                                                             std::max(size.y * 0.5f, kMinExtent),
                                                             std::max(size.z * 0.5f, kMinExtent)));
            c.volume = size.x * size.y * size.z;
            c.shapeCenter = center;
            break;
        }
        case ColliderKind::Sphere: {
            // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under a scale of
            // 1, 2, 3 gives 1.5.
            const float r = std::max(kMinExtent, std::fabs(static_cast<SphereCollider&>(col).radius) *
                                                     std::max({scale.x, scale.y, scale.z}));
            c.shape = std::make_unique<btSphereShape>(r);
            c.volume = 4.0f / 3.0f * kPi * r * r * r;
            c.shapeCenter = center;
            break;
        }
        case ColliderKind::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(col);
            const int axis = std::clamp(cap.direction, 0, 2);
            const float along = axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z;
            const float across = axis == 0   ? std::max(scale.y, scale.z)
                                 : axis == 1 ? std::max(scale.x, scale.z)
                                             : std::max(scale.x, scale.y);
            const float r = std::max(kMinExtent, std::fabs(cap.radius) * across);
            // Bullet's capsule length runs between the centres of the end caps, so both caps come
            // off the full height: height 2 and radius 0.5 leave 1. A height below the diameter
            // leaves 0, which is a sphere.
            const float length = std::max(0.0f, std::fabs(cap.height) * along - 2 * r);
            if (axis == 0)
                c.shape = std::make_unique<btCapsuleShapeX>(r, length);
            else if (axis == 1)
                c.shape = std::make_unique<btCapsuleShape>(r, length);
            else
                c.shape = std::make_unique<btCapsuleShapeZ>(r, length);
            c.volume = kPi * r * r * (length + 4.0f / 3.0f * r);
            c.shapeCenter = center;
            break;
        }
        case ColliderKind::ConvexHull: {
            auto& hull = static_cast<ConvexHullCollider&>(col);
            if (hull.points.size() < 4) {
                engine_.log().error("ConvexHullCollider on '{}' has {} points; a hull needs at least 4", name,
                                    hull.points.size());
                break;
            }
            auto shape = std::make_unique<btConvexHullShape>();
            Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f}, sum{};
            for (Vec3 p : hull.points) {
                if (!finite(p)) continue;
                const Vec3 q = ic::scale(p, col.gameObject().transform().lossyScale()) + center;
                // The false puts off Bullet's bounding box update, which would otherwise run for
                // each point; recalcLocalAabb does it once after the loop.
                shape->addPoint(toBt(q), false);
                lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
                sum += q;
            }
            shape->recalcLocalAabb();
            shape->optimizeConvexHull();
            // Bullet grows hulls by their margin; a ramp should not float 4 cm above its points.
            shape->setMargin(0.01f);
            const Vec3 ext = hi - lo;
            c.volume = std::max(1e-9f, ext.x * ext.y * ext.z * 0.5f);  // a hull fills about half its box
            c.shapeCenter = sum / static_cast<float>(hull.points.size());
            c.shape = std::move(shape);
            break;
        }
        case ColliderKind::TriangleMesh: {
            auto& mesh = static_cast<MeshCollider&>(col);
            const size_t nv = mesh.vertices.size();
            // Checked before Bullet gets the arrays, since it reads vertices by index without a
            // bounds test: with 4 vertices, an index of 4 is already refused.
            bool ok = nv >= 3 && mesh.indices.size() >= 3 && mesh.indices.size() % 3 == 0;
            for (uint32_t i : mesh.indices) ok = ok && i < nv;
            if (!ok) {
                engine_.log().error("MeshCollider on '{}' is malformed ({} vertices, {} indices): it needs whole "
                                    "triangles whose indices lie below the vertex count",
                                    name, nv, mesh.indices.size());
                break;
            }
            auto data = std::make_unique<MeshData>();
            data->vertices.reserve(nv * 3);
            const Vec3 s = col.gameObject().transform().lossyScale();
            for (Vec3 v : mesh.vertices) {
                const Vec3 q = ic::scale(v, s) + center;
                data->vertices.insert(data->vertices.end(), {q.x, q.y, q.z});
            }
            data->indices.assign(mesh.indices.begin(), mesh.indices.end());
            // The array keeps raw pointers into data's vectors instead of copying them, so those
            // must not be resized or freed while the shape is in use. The strides are bytes per
            // triangle and per vertex.
            data->array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(data->indices.size() / 3),
                                                                       data->indices.data(),
                                                                       3 * static_cast<int>(sizeof(int)),
                                                                       static_cast<int>(nv), data->vertices.data(),
                                                                       3 * static_cast<int>(sizeof(btScalar)));
            c.shape = std::make_unique<btBvhTriangleMeshShape>(data->array.get(), true);
            c.mesh = std::move(data);
            c.volume = 0;
            c.shapeCenter = center;
            break;
        }
        case ColliderKind::Plane: {
            c.shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), center.y);
            c.volume = 0;
            c.shapeCenter = center;
            break;
        }
    }
}

btTransform WorldImpl::colliderLocal(const BodyRecord& b, const ColliderRecord& c) const {
    // The collider object's pose in the body object's space; its shape sits at `center`.
    const GameObject& bo = b.component->gameObject();
    const GameObject& co = c.component->gameObject();
    Vec3 p{};
    Quat q{};
    if (&co != &bo) {
        const Transform& bt = bo.transform();
        p = bt.inverseTransformPoint(co.transform().position());
        q = bt.rotation().inverse() * co.transform().rotation();
    }
    // These three shapes are built around their own origin, so the centre is added to the pose.
    // Hulls, meshes and planes already carry it in their geometry, and adding it here would shift
    // them twice.
    const bool centred = c.component->kind() == ColliderKind::Box || c.component->kind() == ColliderKind::Sphere ||
                         c.component->kind() == ColliderKind::Capsule;
    btTransform t = toBt(p, q);
    if (centred) t = t * btTransform(btQuaternion::getIdentity(), toBt(c.shapeCenter));
    return t;
}

void WorldImpl::resolveCollider(ColliderRecord& c) {
    c.dirty = false;
    Collider& col = *c.component;
    if (!c.shapeBuilt) buildShape(c);
    BodyRecord* body = resolveBody(col.gameObject());
    BodyRecord* owner = col.isTrigger ? nullptr : body;
    if (owner && (col.kind() == ColliderKind::TriangleMesh || col.kind() == ColliderKind::Plane)) {
        engine_.log().error("{} on '{}' is below a Rigidbody; meshes and planes cannot move, so it stays fixed "
                            "where it is",
                            col.typeName(), col.gameObject().name());
        owner = nullptr;
    }
    // With no shape there is nothing for a compound to hold; clearing the owner also makes the
    // next block take the collider out of its former body.
    if (!c.shape) owner = nullptr;
    if (c.owner && c.owner != owner) {
        auto& list = c.owner->colliders;
        list.erase(std::remove(list.begin(), list.end(), &c), list.end());
        c.owner->shapeDirty = true;
        c.owner = nullptr;
    }
    if (owner) {
        dropStandalone(c);
        if (c.owner != owner) {
            auto& list = owner->colliders;
            // Keeps the list sorted by order, whatever order colliders are resolved in: 7 joining
            // 2, 5, 9 goes before 9.
            auto at = std::find_if(list.begin(), list.end(), [&](ColliderRecord* o) { return o->order > c.order; });
            list.insert(at, &c);
            c.owner = owner;
        }
        // Set even when the owner is the same, because the shape may have just been rebuilt and
        // the compound would go on using the old one.
        owner->shapeDirty = true;
        return;
    }
    if (!c.shape) {
        dropStandalone(c);
        return;
    }
    // Must come before makeStandalone, which reads it to choose the activation state.
    c.tag.ownerBody = col.isTrigger ? body : nullptr;
    makeStandalone(c);
}

// Takes the collider out of the world and adds it again, so that a new shape, flags or layer take
// effect. The Bullet object borrows the shape and tag from the record, which must therefore
// outlive its stay in the world.
void WorldImpl::makeStandalone(ColliderRecord& c) {
    dropStandalone(c);
    Collider& col = *c.component;
    if (!c.object) c.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *c.object;
    o.setCollisionShape(c.shape.get());
    c.tag.kind = col.isTrigger ? TagKind::Trigger : TagKind::Static;
    c.tag.serial = c.order;
    c.tag.object = &col.gameObject();
    c.tag.objectId = col.gameObject().id();
    c.tag.collider = &c;
    c.tag.layer = std::clamp(col.layer, 0, layers::kCount - 1);
    o.setUserPointer(&c.tag);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (col.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    // A volume carried by a moving body must stay awake to be tested against sleeping things.
    o.setActivationState(c.tag.ownerBody ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    o.setFriction(col.friction);
    o.setRestitution(col.restitution);
    // Placed before it is added, so Bullet computes the first bounding box from the right pose.
    // With no broadphase handle yet, placeStandalone skips its own box and grid update, and the
    // grid entry is made after the add.
    placeStandalone(c);
    world_->addCollisionObject(&o, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    scenery_.place(&o);
}

void WorldImpl::placeStandalone(ColliderRecord& c) {
    const GameObject& go = c.component->gameObject();
    const Transform& own = go.transform();
    c.lastLocalPos = own.localPosition();
    c.lastLocalRot = own.localRotation();
    c.lastParent = go.parent();
    if (c.lastParent) {
        const Transform& pt = c.lastParent->transform();
        c.lastParentPos = pt.position();
        c.lastParentRot = pt.rotation();
        c.lastParentScale = pt.lossyScale();
    }
    btTransform t = toBt(own.position(), own.rotation());
    // The same kinds as in colliderLocal; the two must agree, or a shape would sit at a different
    // spot standing alone than in a body.
    const ColliderKind k = c.component->kind();
    if (k == ColliderKind::Box || k == ColliderKind::Sphere || k == ColliderKind::Capsule)
        t = t * btTransform(btQuaternion::getIdentity(), toBt(c.shapeCenter));
    c.object->setWorldTransform(t);
    c.object->setInterpolationWorldTransform(t);
    if (c.object->getBroadphaseHandle()) {
        world_->updateSingleAabb(c.object.get());
        scenery_.place(c.object.get());
    }
}

// Walks the manifolds of the whole world to find those of one object. A manifold can exist for a
// pair whose boxes merely overlap, so a body close by may be woken too.
void WorldImpl::wakeTouching(const btCollisionObject* o) {
    const int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == o   ? m->getBody1()
                                         : m->getBody1() == o ? m->getBody0()
                                                              : nullptr;
        // A forced activate would also wake static and kinematic objects, so they are filtered out
        // first.
        if (other && !other->isStaticOrKinematicObject()) const_cast<btCollisionObject*>(other)->activate(true);
    }
}

// Does nothing for a collider that is not in the world, so callers need not check. The object
// itself is kept for makeStandalone to reuse.
void WorldImpl::dropStandalone(ColliderRecord& c) {
    if (!c.object || !c.object->getBroadphaseHandle()) return;
    // This and the waking come before the removal, because removing the object makes Bullet
    // destroy its manifolds and wakeTouching would then find none.
    forgetPairs(c.object.get());
    // What rested on it must not hang in the air asleep.
    wakeTouching(c.object.get());
    scenery_.remove(c.object.get());
    world_->removeCollisionObject(c.object.get());
}
}  // namespace ic::detail
