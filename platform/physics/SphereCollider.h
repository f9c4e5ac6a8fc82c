/*
 * Marks a collider as a sphere and holds its radius, 0.5 by default.
 */
#pragma once
#include "platform/physics/Collider.h"

namespace ic {

class SphereCollider : public Collider {
    IC_COMPONENT(SphereCollider)
public:
    SphereCollider() : Collider(ColliderKind::Sphere) {}
    float radius = 0.5f;
};

}  // namespace ic
