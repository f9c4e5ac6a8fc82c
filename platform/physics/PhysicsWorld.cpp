/*
 * Public face of the physics service: most calls pass straight to detail::WorldImpl, which holds
 * the simulation and its settings. What is done here is adopting components that already exist at
 * construction, and checking gravity and layer numbers before they go further.
 */
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/detail/WorldImpl.h"

namespace ic {

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsSettings settings)
    : engine_(engine), impl_(std::make_unique<detail::WorldImpl>(*this, engine, settings)) {
    // Components that woke before the service existed join now.
    engine.forEachObject([this](GameObject& o) {
        for (auto& c : o.components()) {
            // Disabled components are passed over; a wheel, for one, looks up the service itself
            // in onEnable().
            if (!c->isActiveAndEnabled()) continue;
            // A null world_ marks a component that has not joined yet, such as a wheel whose
            // onEnable() found no service. Testing it keeps a component from being added twice,
            // and world_ is set before the add call, as PhysicsWheel::onEnable() does.
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && !rb->world_) {
                rb->world_ = this;
                impl_->addBody(*rb);
            } else if (auto* col = dynamic_cast<Collider*>(c.get()); col && !col->world_) {
                col->world_ = this;
                impl_->addCollider(*col);
            } else if (auto* w = dynamic_cast<PhysicsWheel*>(c.get()); w && !w->world_) {
                w->world_ = this;
                impl_->addWheel(*w);
            }
        }
    });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::step(double dt) { impl_->step(static_cast<float>(dt)); }

Vec3 PhysicsWorld::gravity() const { return impl_->settings().gravity; }

void PhysicsWorld::setGravity(Vec3 g) {
    if (!detail::finite(g)) {
        engine_.log().error("Physics: gravity must be finite; keeping ({}, {}, {})", gravity().x, gravity().y,
                            gravity().z);
        return;
    }
    // Gravity is held twice: the settings copy is what gravity() returns, the Bullet world has its
    // own. Both must change together.
    impl_->settings().gravity = g;
    impl_->world().setGravity(detail::toBt(g));
}

const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings(); }

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                TriggerHits triggers) {
    return impl_->raycast(origin, direction, maxDistance, mask, triggers);
}

// The same cast as raycast(), with one body for it to ignore, such as the car the ray starts from.
std::optional<RaycastHit> PhysicsWorld::raycastIgnoring(const Rigidbody* ignore, Vec3 origin, Vec3 direction,
                                                        float maxDistance, LayerMask mask, TriggerHits triggers) {
    return impl_->raycast(origin, direction, maxDistance, mask, triggers, ignore);
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) { impl_->setLayerCollision(a, b, collide); }

bool PhysicsWorld::layersCollide(int a, int b) const {
    // Layers run from 0 to 31, so a pair such as (0, 32) answers false and never reaches the
    // lookup.
    if (a < 0 || a >= layers::kCount || b < 0 || b >= layers::kCount) return false;
    return impl_->layersCollide(a, b);
}

uint64_t PhysicsWorld::stepCount() const { return impl_->stepCount(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodyCount(); }
size_t PhysicsWorld::colliderCount() const { return impl_->colliderCount(); }

}  // namespace ic
