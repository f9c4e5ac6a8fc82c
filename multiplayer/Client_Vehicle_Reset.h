#pragma once
// Puts the local player's car back on its wheels where it stands (key R, the RESET button):
// upright on its heading, a little above the road, its motion stopped, no harm done. Not on a
// wreck, and at most once every ResetInterval seconds.
//
// The owner moves its own car and tells the server; the server moves its copy and has every
// other copy jump to the same place at once. Left to motion replication, a copy lying on its
// roof would be turned over through the road a little each step, bouncing off it as it went.

#include "platform/core/Math.h"
#include "platform/net/NetworkBehaviour.h"

namespace ic {

class Client_Rigidbody_Sync;
class Client_Transform_Sync;
class Client_Vehicle_Manager;
class Rigidbody;

class Client_Vehicle_Reset : public NetworkBehaviour {
    IC_COMPONENT(Client_Vehicle_Reset)
    using Self = Client_Vehicle_Reset;

public:
    Client_Vehicle_Manager* Client_Manager = nullptr;
    Rigidbody* Vehicle_Rigidbody = nullptr;
    Client_Transform_Sync* TransformSync = nullptr;
    Client_Rigidbody_Sync* RigidbodySync = nullptr;
    float ResetInterval = 5;       // s between two resets
    float HeightAboveRoad = 0.6f;  // m: the car's root over the road it is put on, a short drop onto its wheels
    float MaxShift = 12;           // m a reset may land from where the server last had the car

    Command<Vec3, Quat> CmdResetInPlace{this, "CmdResetInPlace", &Self::DoCmdResetInPlace};
    ClientRpc<Vec3, Quat> RpcResetInPlace{this, "RpcResetInPlace", &Self::DoRpcResetInPlace};

    // The reset as the player asks for it; false (with a notice saying why, where it helps) when
    // it is not allowed now.
    bool ResetCar();
    // Seconds until the owner may reset again (0: now).
    float readyIn() const;
    // Whether the owner may reset now: its car alive, not wrecked, the interval over.
    bool allowed() const;
    // Where a reset puts the car: its place and heading, upright, the road's height under it.
    struct Pose {
        Vec3 position;
        Quat rotation;
    };
    Pose uprightPose() const;
    int resetsDone() const { return resets_; }

    const Operations* operations() const override;
    const Fields* fields() const override;

private:
    void DoCmdResetInPlace(Vec3 position, Quat rotation);
    void DoRpcResetInPlace(Vec3 position, Quat rotation);
    // Puts this copy there at rest, with the replicated values that would pull it elsewhere.
    void jumpTo(Vec3 position, Quat rotation);
    void notice(const std::string& text) const;
    void resetCar() { ResetCar(); }
    double sinceLast() const;

    double lastReset_ = -1e9;        // game time of the owner's last reset
    double lastServerReset_ = -1e9;  // game time of the last reset the server carried out
    int resets_ = 0;
};

}  // namespace ic
