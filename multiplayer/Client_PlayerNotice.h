#pragma once
// A word from the server to one player, on the town's message line under the top edge: why its
// car was put back at the start, or that it waits for a free place to start. Spawned with that
// player's client as owner, so only the owner's copy shows it; the server removes it after a while.

#include "platform/net/NetworkBehaviour.h"

#include <string>

namespace ic {

class Client_PlayerNotice : public NetworkBehaviour {
    IC_COMPONENT(Client_PlayerNotice)

public:
    static constexpr float kShowSeconds = 4;
    static constexpr int kFontSize = 36;
    static constexpr double kLifetimeSeconds = 10;

    SyncVar<std::string> Message{this};

    void onStartServer() override;
    void onStartAuthority() override;
    const Fields* fields() const override;

private:
    Routine expire();
    bool shown_ = false;
};

}  // namespace ic
