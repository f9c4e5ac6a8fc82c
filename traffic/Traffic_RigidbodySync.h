#pragma once
// Keeps a client's copy of a traffic car where the server has it. The server owns every
// traffic car (no client does); its copies drive under their own physics from the wheel inputs
// the driver sends, and would slowly drift from the server's car without this: the server
// sends position, rotation and velocities a few times a second, and each copy is steered
// towards where the server's car is by now, or jumps there when it is far off.

#include "platform/net/NetworkBehaviour.h"

namespace ic {

class Rigidbody;

class Traffic_RigidbodySync : public NetworkBehaviour {
    IC_COMPONENT(Traffic_RigidbodySync)
    using Self = Traffic_RigidbodySync;

public:
    SyncVar<Vec3> syncPosition{this, &Self::OnPosition};
    SyncVar<Quat> syncRotation{this};
    SyncVar<Vec3> syncVelocity{this};
    SyncVar<Vec3> syncAngularVelocity{this};

    float sendInterval = 0.1f;  // seconds between updates
    float snapDistance = 6;     // metres off beyond which a copy jumps rather than eases
    float catchUp = 2;          // per second: the error is closed over about half a second

    uint8_t networkChannel() const override { return 1; }
    float networkSendInterval() const override { return sendInterval; }

    void awake() override;
    void fixedUpdate() override;
    void OnPosition(Vec3 position);

    // How far the copy is from where the server's car is reckoned to be by now, m.
    float lastError() const { return lastError_; }
    const Fields* fields() const override;

private:
    Rigidbody* body_ = nullptr;
    double receivedAt_ = -1;
    float lastError_ = 0;
};

}  // namespace ic
