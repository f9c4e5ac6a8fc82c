#pragma once
// The wheels of one body over a physics step: one suspension ray per wheel, then the tyre
// sub-steps, wheel after wheel on the same chassis velocity. The world steps all its wheel sets
// as one Bullet action (WheelSets).

#include "platform/physics/TyreModel.h"
#include "platform/physics/detail/WorldImpl.h"

#include <span>
#include <vector>

namespace ic::detail {

class WheelSet {
public:
    WheelSet(WorldImpl& world, BodyRecord& body) : world_(world), body_(body) {}

    // Casts the rays and works out what stays fixed over the step; false when nothing is left
    // to do (no wheels, a frozen body, which this has already moved along, or a sleeping one).
    bool begin(float dt);
    // The step's sub-steps and their end, after begin() said there are some.
    void run(float dt);
    // Begun sets stepped side by side, with the same result as one run after the other: for
    // sets of which none but the last pushes a body under its wheels and none stands on one
    // before it.
    static void runTogether(std::span<WheelSet* const> sets, float dt);
    // Whether a wheel pushes a dynamic body it stands on (known after begin()).
    bool pushesGround() const { return pushesGround_; }
    // A frozen (kinematic) body: its begin() moves its wheels along at once.
    bool frozen() const { return body_.kinematic; }
    // Whether a wheel stands on the other set's body (known after begin()).
    bool standsOn(const WheelSet& other) const;

    // Casts the suspension rays again without applying anything (after a teleport).
    void refreshContacts();
    // Forgets the tyres' wind-up (after a teleport).
    void resetTyres();

private:
    struct Work {
        PhysicsWheel* wheel = nullptr;
        bool grounded = false;
        btVector3 point, normal, forward, side, rel;  // rel: contact point from the centre of mass
        float springForce = 0;
        bool bottomed = false;
        float invMassN = 0, invMassF = 0, invMassA = 0;
        const btCollisionObject* hitBody = nullptr;
        btRigidBody* ground = nullptr;  // a dynamic body under the wheel
        btVector3 groundVelocity{0, 0, 0};
        btVector3 groundImpulse{0, 0, 0};
        float gripScale = 1;
        GameObject* contactObject = nullptr;
        float dampF = 0, dampA = 0;
        tyre::WheelSpin spin;
        float load = 0;
    };

    void prepare(Work& w, const btTransform& com, const btMatrix3x3& invInertia, float invMass);
    void fillContact(Work& w, const btVector3& v, const btVector3& angular, bool withSlip);
    void updateFrozen(btRigidBody& rb, btScalar dt);
    void updateParams(PhysicsWheel& w);
    void sanitizeTuning(PhysicsWheel& w);
    // One sub-step k in its parts: the suspension, tyre j of the sub-step's order, the weight.
    void suspension();
    void tyre(int k, int j);
    void gravity();
    void finish(float dt);
    int wheelCount() const { return static_cast<int>(work_.size()); }

    WorldImpl& world_;
    BodyRecord& body_;
    std::vector<Work> work_;
    // The step in progress, from begin() to finish().
    int substeps_ = 0;
    float h_ = 0, invMass_ = 0;
    btMatrix3x3 invI_;
    btVector3 v_{0, 0, 0}, w_{0, 0, 0}, gravityStep_{0, 0, 0};
    bool keepAwake_ = false, pushesGround_ = false;
};

}  // namespace ic::detail
