#pragma once
// The server's word to one client that it made no vehicle for it (a vehicle number the server
// does not have, or a scene with nowhere to start): spawned with that client as owner, it tells
// the client's network manager, which takes the player back to the lobby with the reason.
// The server removes it after a while.

#include "platform/net/NetworkBehaviour.h"

#include <cstdint>
#include <string>

namespace ic {

class Client_VehicleRefusal : public NetworkBehaviour {
    IC_COMPONENT(Client_VehicleRefusal)

public:
    static constexpr double kLifetimeSeconds = 10;

    SyncVar<int32_t> RefusedVehicle{this, -1};
    SyncVar<std::string> Reason{this};

    void onStartServer() override;
    void onStartAuthority() override;
    const Fields* fields() const override;

private:
    Routine expire();
    bool told_ = false;
};

}  // namespace ic
