#pragma once
#include "platform/physics/Collider.h"

#include <cstdint>
#include <vector>

namespace ic {

// A static triangle mesh: roads and terrain. Not for moving bodies (it has no inside).
class MeshCollider : public Collider {
    IC_COMPONENT(MeshCollider)
public:
    MeshCollider() : Collider(ColliderKind::TriangleMesh) {}
    std::vector<Vec3> vertices;     // object space
    std::vector<uint32_t> indices;  // three per triangle
};

}  // namespace ic
