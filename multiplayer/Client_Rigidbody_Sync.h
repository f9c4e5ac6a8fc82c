#pragma once
// Shares a player vehicle's linear and angular velocity: the owner reports them every physics
// step, the server keeps them in replicated variables (sent at most every 0.02 s), and every
// other copy eases its body's velocities toward them.

#include "platform/core/Math.h"
#include "platform/net/NetworkBehaviour.h"

namespace ic {

class Rigidbody;

class Client_Rigidbody_Sync : public NetworkBehaviour {
    IC_COMPONENT(Client_Rigidbody_Sync)
    using Self = Client_Rigidbody_Sync;

public:
    // ---- replicated: change bits 1 and 2, no hooks ----
    SyncVar<Vec3> syncVelocity{this};
    SyncVar<Vec3> syncAngularVelocity{this};

    Rigidbody* CarRigidbody = nullptr;
    float Smoothingfactor = 20;  // per second

    Command<Vec3, Vec3> CmdProvideVelocityToServer{this, "CmdProvideVelocityToServer",
                                                   &Self::DoCmdProvideVelocityToServer};

    uint8_t networkChannel() const override { return 1; }
    float networkSendInterval() const override { return 0.02f; }

    void fixedUpdate() override;
    const Fields* fields() const override;

    void AssignVelocity();
    void AssignAngularVelocity();
    void TransmitVelocity();

    int velocitiesSent() const { return velocitiesSent_; }
    int velocitiesReceived() const { return velocitiesReceived_; }

private:
    void DoCmdProvideVelocityToServer(Vec3 vel, Vec3 avel);
    float fraction() const;

    int velocitiesSent_ = 0, velocitiesReceived_ = 0;
};

}  // namespace ic
