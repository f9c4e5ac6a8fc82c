/*
 * Carries a car's linear and angular velocity from its owner to the other copies. In each fixed
 * step the owner's copy sends what its body does; the command's handler stores it in the SyncVars,
 * and every copy that is not the local player's draws its own body towards those values.
 */
#include "multiplayer/Client_Rigidbody_Sync.h"

#include "multiplayer/Server_MotionCheck.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Rigidbody.h"

#include <algorithm>

namespace ic {

namespace {
nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }
}  // namespace

const Fields* Client_Rigidbody_Sync::fields() const {
    static const Fields f = Fields::of<Client_Rigidbody_Sync>()
                                .computed("syncVelocity", [](const Self& c) { return vec(c.syncVelocity.get()); })
                                .computed("syncAngularVelocity",
                                          [](const Self& c) { return vec(c.syncAngularVelocity.get()); })
                                .field("Smoothingfactor", &Self::Smoothingfactor)
                                .computed("velocitiesSent", [](const Self& c) { return c.velocitiesSent_; })
                                .computed("velocitiesReceived", [](const Self& c) { return c.velocitiesReceived_; });
    return &f;
}

// The share of the gap closed in one step: a step of 0.02 s with a factor of 10 gives 0.2. The
// clamp at 1 makes a large factor land on the target instead of overshooting it.
float Client_Rigidbody_Sync::fraction() const {
    return std::clamp(engine().time().fixedDeltaTime() * Smoothingfactor, 0.0f, 1.0f);
}

// Each copy does one half of this: the two assignments return early on the local player's car, and
// the transmission returns early on all others.
void Client_Rigidbody_Sync::fixedUpdate() {
    AssignVelocity();
    AssignAngularVelocity();
    TransmitVelocity();
}

void Client_Rigidbody_Sync::AssignVelocity() {
    if (isLocalPlayer()) return;
    Vec3 current = CarRigidbody->velocity();
    // At a fraction of 0.2, a speed of 10 with a target of 20 becomes 12, then 13.6, so updates
    // blend in without a jump.
    CarRigidbody->setVelocity(current + (syncVelocity.get() - current) * fraction());
}

void Client_Rigidbody_Sync::AssignAngularVelocity() {
    if (isLocalPlayer()) return;
    Vec3 current = CarRigidbody->angularVelocity();
    CarRigidbody->setAngularVelocity(current + (syncAngularVelocity.get() - current) * fraction());
}

void Client_Rigidbody_Sync::TransmitVelocity() {
    NetworkManager* manager = networkManager();
    if (!manager || !manager->clientActive() || !isLocalPlayer() || !CarRigidbody) return;
    // Every step, no threshold: a standing car still says it stands.
    CmdProvideVelocityToServer(CarRigidbody->velocity(), CarRigidbody->angularVelocity());
    ++velocitiesSent_;
}

// The check has to run before the assignments, because the SyncVars pass on whatever vel and avel
// hold by then. Without a check object the report is stored as it came.
void Client_Rigidbody_Sync::DoCmdProvideVelocityToServer(Vec3 vel, Vec3 avel) {
    // A remote owner's report is held to its car's envelope (Server_MotionCheck).
    if (Server_MotionCheck* check = Server_MotionCheck::forRemoteOwner(*this)) {
        Server_MotionCheck::Held held;
        check->takeVelocity(vel, avel, held);
        check->logHeld(*this, held);
    }
    syncVelocity = vel;
    syncAngularVelocity = avel;
    ++velocitiesReceived_;
}

}  // namespace ic
