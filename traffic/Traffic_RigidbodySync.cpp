#include "traffic/Traffic_RigidbodySync.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/physics/Rigidbody.h"

namespace ic {

void Traffic_RigidbodySync::awake() { body_ = getComponent<Rigidbody>(); }

void Traffic_RigidbodySync::OnPosition(Vec3 position) {
    syncPosition = position;
    receivedAt_ = engine().time().time();
}

void Traffic_RigidbodySync::fixedUpdate() {
    if (!body_) return;
    if (isServer()) {
        // Values that did not change are not marked; the layer sends the rest at its interval.
        syncPosition = body_->position();
        syncRotation = body_->rotation();
        syncVelocity = body_->velocity();
        syncAngularVelocity = body_->angularVelocity();
        return;
    }
    if (receivedAt_ < 0) return;  // nothing heard yet
    float age = static_cast<float>(engine().time().time() - receivedAt_);
    Vec3 target = syncPosition.get() + syncVelocity.get() * age;
    Vec3 error = target - body_->position();
    lastError_ = error.length();
    if (lastError_ > snapDistance) {
        body_->teleport(target, syncRotation.get());
        body_->setVelocity(syncVelocity.get());
    } else {
        // Steer the copy's own motion rather than move it by hand, so its wheels keep their grip.
        body_->setVelocity(syncVelocity.get() + error * catchUp);
    }
    body_->setAngularVelocity(syncAngularVelocity.get());
}

const Fields* Traffic_RigidbodySync::fields() const {
    static const Fields f = Fields::of<Self>().computed("lastError", [](const Self& s) { return s.lastError(); });
    return &f;
}

}  // namespace ic
