/*
 * Ties a collider to its record in the physics world: enabling joins it, disabling or destroying
 * takes it out, and a null world_ or rec_ turns these calls into no-ops.
 */
#include "platform/physics/Collider.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/detail/WorldImpl.h"

namespace ic {

Collider::~Collider() {
    if (world_ && rec_) world_->impl().removeCollider(*this);
}

void Collider::onEnable() {
    if (rec_) return;
    world_ = engine().service<PhysicsWorld>();
    if (!world_) {
        engine().log().error("{} on '{}' found no PhysicsWorld service; add it before physics components", typeName(),
                             gameObject().name());
        return;
    }
    world_->impl().addCollider(*this);
}

void Collider::onDisable() {
    if (world_ && rec_) world_->impl().removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!rec_) return nullptr;
    // A dirty record is synced before its owner is read; rec_ is tested again afterwards because
    // the sync runs in between.
    if (rec_->dirty && world_) world_->impl().sync();
    return rec_ && rec_->owner ? rec_->owner->component : nullptr;
}

void Collider::refresh() {
    if (world_ && rec_) world_->impl().refreshCollider(*this);
}

}  // namespace ic
