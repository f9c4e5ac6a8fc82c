#pragma once
// The wheels of one body, stepped together as one Bullet action: per step one suspension ray per
// wheel, then the tyre sub-steps, wheel after wheel on the same chassis velocity.

#include "platform/physics/TyreModel.h"
#include "platform/physics/detail/WorldImpl.h"

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <vector>

namespace ic::detail {

class WheelSet : public btActionInterface {
public:
    WheelSet(WorldImpl& world, BodyRecord& body) : world_(world), body_(body) {}

    void updateAction(btCollisionWorld* world, btScalar dt) override;
    void debugDraw(btIDebugDraw*) override {}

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
        btRigidBody* ground = nullptr;   // a dynamic body under the wheel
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

    WorldImpl& world_;
    BodyRecord& body_;
    std::vector<Work> work_;
};

}  // namespace ic::detail
