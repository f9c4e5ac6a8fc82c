#pragma once
#include "platform/physics/Collider.h"

namespace ic {

// An endless static plane through the object's position (plus `center`), facing the object's up.
// The float build of the physics loses wheel contact on huge boxes; a plane has no such limit.
class PlaneCollider : public Collider {
    IC_COMPONENT(PlaneCollider)
public:
    PlaneCollider() : Collider(ColliderKind::Plane) {}
};

}  // namespace ic
