#pragma once
// On the town's scene object: when the town starts on a server, makes and spawns the networked
// TownTimeOfDay with the night the server was started with (NetworkManager::night, which the
// LAN server list also announces).

#include "platform/net/NetworkBehaviour.h"

namespace ic {

class Server_TimeOfDay : public NetworkBehaviour {
    IC_COMPONENT(Server_TimeOfDay)

public:
    void start() override;
};

}  // namespace ic
