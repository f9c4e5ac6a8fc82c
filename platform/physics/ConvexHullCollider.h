#pragma once
#include "platform/physics/Collider.h"

#include <vector>

namespace ic {

// The convex hull of a point cloud (wedges, car bodies, rocks).
class ConvexHullCollider : public Collider {
    IC_COMPONENT(ConvexHullCollider)
public:
    ConvexHullCollider() : Collider(ColliderKind::ConvexHull) {}
    std::vector<Vec3> points;  // object space
};

}  // namespace ic
