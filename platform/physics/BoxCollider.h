#pragma once
#include "platform/physics/Collider.h"

namespace ic {

class BoxCollider : public Collider {
    IC_COMPONENT(BoxCollider)
public:
    BoxCollider() : Collider(ColliderKind::Box) {}
    Vec3 size{1, 1, 1};  // full edge lengths, m
};

}  // namespace ic
