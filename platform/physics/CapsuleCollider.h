#pragma once
#include "platform/physics/Collider.h"

namespace ic {

class CapsuleCollider : public Collider {
    IC_COMPONENT(CapsuleCollider)
public:
    CapsuleCollider() : Collider(ColliderKind::Capsule) {}
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // the long axis: 0 = X, 1 = Y, 2 = Z
};

}  // namespace ic
