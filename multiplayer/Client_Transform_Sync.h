#pragma once
// Shares a player vehicle's position and rotation. The owner reports them to the server by
// command when they have moved far enough since the last report; the server keeps them in
// replicated variables; every other copy pulls itself toward them once per physics step.
// The owner's own copy is never corrected.

#include "platform/core/Math.h"
#include "platform/net/NetworkBehaviour.h"

namespace ic {

class Client_Transform_Sync : public NetworkBehaviour {
    IC_COMPONENT(Client_Transform_Sync)
    using Self = Client_Transform_Sync;

public:
    // ---- replicated: change bits 1 and 2, no hooks ----
    SyncVar<Vec3> syncPos{this};
    SyncVar<Quat> syncRot{this, Quat{0, 0, 0, 0}};

    GameObject* CarTransform = nullptr;          // the vehicle's node: what is measured and moved
    Vec3 lastpos{};                              // last position sent by the owner
    Quat lastrot{0, 0, 0, 0};                    // last rotation sent by the owner
    float PostionLerpRate = 20;                  // per second
    float RotationLerpRate = 20;                 // per second
    static constexpr float postreshold = 0.05f;  // world units
    static constexpr float rottreshold = 0.05f;  // degrees

    Command<Vec3> CmdProvidePositionToServer{this, "CmdProvidePositionToServer", &Self::DoCmdProvidePositionToServer};
    Command<Quat> CmdProvideRotationToServer{this, "CmdProvideRotationToServer", &Self::DoCmdProvideRotationToServer};

    uint8_t networkChannel() const override { return 1; }

    void onStartServer() override;
    void fixedUpdate() override;
    const Fields* fields() const override;

    void TransmitPosition();
    void TransmitRotation();
    void LerpTransform();

    // The angle between two rotations in degrees; turns under about 0.16° measure 0.
    static float RotationAngle(Quat a, Quat b);
    // Reports this copy has sent as owner, and reports its server side has taken in.
    int positionsSent() const { return positionsSent_; }
    int rotationsSent() const { return rotationsSent_; }
    int positionsReceived() const { return positionsReceived_; }
    int rotationsReceived() const { return rotationsReceived_; }

private:
    void DoCmdProvidePositionToServer(Vec3 pos);
    void DoCmdProvideRotationToServer(Quat rot);
    bool ownerReports() const;

    int positionsSent_ = 0, rotationsSent_ = 0;
    int positionsReceived_ = 0, rotationsReceived_ = 0;
};

}  // namespace ic
