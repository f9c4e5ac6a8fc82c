#pragma once
// A rigid body: the object (with the colliders on it and below it) moves under forces, gravity
// and contacts, and the physics step writes its pose back to the object's transform.
//
// The tuning fields are read at every physics step, so a builder may set them after adding the
// component. A kinematic body is not moved by physics: it follows its transform and pushes
// dynamic bodies out of its way. Moving the transform of a dynamic body by hand teleports it
// at the next step (velocity kept); teleport() does the same at once.

#include "platform/core/Component.h"
#include "platform/physics/PhysicsTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace ic {

class PhysicsWheel;
class PhysicsWorld;
namespace detail {
struct BodyRecord;
class WorldImpl;
}  // namespace detail

class Rigidbody : public Component {
    IC_COMPONENT(Rigidbody)
public:
    ~Rigidbody() override;

    float mass = 1;             // kg
    float drag = 0;             // linear damping, 1/s
    float angularDrag = 0.05f;  // angular damping, 1/s
    bool useGravity = true;
    bool isKinematic = false;  // frozen: not moved by physics
    // Cap on the spin, rad/s (7 rad/s is a little over one turn a second): a car flung by a
    // crash should tumble, not whirl.
    float maxAngularVelocity = 7;
    int layer = layers::kDefault;

    // ---- state -------------------------------------------------------------------------
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // rad/s, world axes
    void setAngularVelocity(Vec3 w);
    // Velocity of the body at a world point.
    Vec3 pointVelocity(Vec3 worldPoint) const;
    // Pose of the object as the physics sees it (same as the transform after each step).
    Vec3 position() const;
    Quat rotation() const;
    // Moves the body at once, keeping its velocity; its wheels look for the ground again.
    void teleport(Vec3 position, Quat rotation);

    // Makes the body kinematic (frozen) or dynamic again, at once. Same as setting isKinematic.
    void setKinematic(bool kinematic);

    // ---- forces ------------------------------------------------------------------------
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);  // N·m (or N·m·s for impulses)

    // ---- mass distribution -------------------------------------------------------------
    // Centre of mass in the object's own space. By default it is the volume centre of the
    // colliders; setting it fixes it until resetCenterOfMass().
    Vec3 centerOfMass() const;
    void setCenterOfMass(Vec3 local);
    void resetCenterOfMass();
    Vec3 worldCenterOfMass() const;
    // Principal moments of inertia about the centre of mass, kg·m², in the object's axes.
    // By default they come from the colliders' bounding box and the mass.
    Vec3 inertiaTensor() const;
    void setInertiaTensor(Vec3 diagonal);
    void resetInertiaTensor();

    // ---- sleep -------------------------------------------------------------------------
    // A body at rest falls asleep and costs nothing until something touches or changes it.
    bool isSleeping() const;
    void wakeUp();
    void sleep();

    // The wheels that ride on this body, in the order they joined.
    const std::vector<PhysicsWheel*>& wheels() const;

    // ---- engine hooks ------------------------------------------------------------------
    void onEnable() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

private:
    friend class PhysicsWorld;
    friend class detail::WorldImpl;
    PhysicsWorld* world_ = nullptr;
    detail::BodyRecord* rec_ = nullptr;
    // Set by hand (kept here so that they survive until the body joins a world).
    bool hasCenterOfMass_ = false, hasInertia_ = false;
    Vec3 centerOfMass_{}, inertia_{};
};

}  // namespace ic
