#pragma once
// The physics service: one Bullet world per engine. Add it once at start-up:
//     engine.addService(std::make_unique<ic::PhysicsWorld>(engine));
// Each fixed step (after the components' fixedUpdate) it steps the simulation by the fixed
// step, writes body poses back to their transforms, then sends contact and trigger events to
// the components of the objects involved: onCollisionEnter when two solid bodies begin to touch,
// onTriggerEnter / onTriggerExit when a body enters or leaves a trigger volume (the volume's
// object and the body's object both hear of it). Each pair is reported once per beginning; a
// solid contact lasts while the two keep touching, through up to two steps without contact
// points (a car sliding along a wall), so only a fresh touch after that is a new beginning.
// An object deactivated or destroyed while events are being sent gets no further events.
// A trigger overlap also ends when either side leaves the world (deactivated, disabled,
// destroyed): the side still active hears onTriggerExit with the next step's events. Freezing
// or retuning a body does not end its contacts.

#include "platform/core/Service.h"
#include "platform/physics/PhysicsTypes.h"

#include <memory>
#include <optional>

namespace ic {

class Engine;
namespace detail {
class WorldImpl;
}

struct PhysicsSettings {
    Vec3 gravity{0, -9.81f, 0};
    int solverIterations = 10;
    // Longest tyre sub-step, s: each physics step runs the wheels in as many equal sub-steps.
    float wheelSubstep = 1.0f / 400;
    // Bodies slower than these for two seconds fall asleep (m/s, rad/s).
    float sleepLinear = 0.05f;
    float sleepAngular = 0.05f;
};

class PhysicsWorld : public Service {
public:
    explicit PhysicsWorld(Engine& engine, PhysicsSettings settings = {});
    ~PhysicsWorld() override;

    void fixedStep(double dt) override { step(dt); }
    // Advances the simulation by dt seconds, then sends the step's events. Tests and tools may
    // call it directly, with any step length.
    void step(double dt);

    Vec3 gravity() const;
    void setGravity(Vec3 g);
    const PhysicsSettings& settings() const;

    // The nearest hit along the ray within maxDistance: what lies behind it is not seen.
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                      LayerMask mask = layers::kDefaultRaycast,
                                      TriggerHits triggers = TriggerHits::Ignore);
    // As raycast, passing through one body and what rides below it: a car's own, for a camera
    // or a probe that starts inside it.
    std::optional<RaycastHit> raycastIgnoring(const Rigidbody* ignore, Vec3 origin, Vec3 direction, float maxDistance,
                                              LayerMask mask = layers::kDefaultRaycast,
                                              TriggerHits triggers = TriggerHits::Ignore);

    // Which layers collide with which (all of them by default). Set up before bodies are added.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;

    uint64_t stepCount() const;
    size_t bodyCount() const;
    size_t colliderCount() const;

    Engine& engine() const { return engine_; }
    detail::WorldImpl& impl() { return *impl_; }

private:
    Engine& engine_;
    std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace ic
