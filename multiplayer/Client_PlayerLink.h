#pragma once
// What the player list shows of a player's link to the server: the round trip that the network
// layer measures to the car's owner, refreshed each second, and whether the owner is the host's
// own player. The server sets both; every copy of the car carries them.

#include "platform/net/NetworkBehaviour.h"

#include <cstdint>

namespace ic {

class Client_PlayerLink : public NetworkBehaviour {
    IC_COMPONENT(Client_PlayerLink)
    using Self = Client_PlayerLink;

public:
    // ---- replicated: change bits 1 and 2, no hooks ----
    SyncVar<int32_t> syncPingMs{this, -1};  // whole milliseconds; below 0 until measured
    SyncVar<bool> syncHostPlayer{this, false};

    float RefreshInterval = 1;  // s

    void onStartServer() override;
    void update() override;
    const Fields* fields() const override;

private:
    void refresh();
    double refreshAt_ = 0;
};

}  // namespace ic
