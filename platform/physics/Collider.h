#pragma once
// Colliders give an object a shape in the physics world. A collider on an object that has a
// Rigidbody, or below one in the hierarchy, is part of that body; one without any body above it
// is static. A trigger collider never pushes anything: it reports objects entering and leaving.
//
// Shape values are read when the collider joins the world; after changing them at run time,
// call refresh().

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace ic {

class PhysicsWorld;
class Rigidbody;
namespace detail {
struct ColliderRecord;
class WorldImpl;
}  // namespace detail

enum class ColliderKind { Box, Sphere, Capsule, ConvexHull, TriangleMesh, Plane };

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger = false;
    // Layer of a collider that stands alone (static or trigger); a body's colliders use the body's.
    int layer = layers::kDefault;
    float friction = 0.6f;
    float restitution = 0.0f;
    // Multiplies the grip of tyres that roll on this surface (ice, gravel, grass < 1).
    float tyreGrip = 1.0f;
    // Offset of the shape's centre in the object's own space.
    Vec3 center{};

    ColliderKind kind() const { return kind_; }
    // The body this collider belongs to, or nullptr when it is static or a trigger volume.
    Rigidbody* attachedRigidbody() const;
    // Rebuilds the shape from the current values.
    void refresh();

    void onEnable() override;
    void onDisable() override;

protected:
    explicit Collider(ColliderKind kind) : kind_(kind) {}

private:
    friend class PhysicsWorld;
    friend class detail::WorldImpl;
    ColliderKind kind_;
    PhysicsWorld* world_ = nullptr;
    detail::ColliderRecord* rec_ = nullptr;
};

}  // namespace ic
