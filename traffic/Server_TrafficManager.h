#pragma once
// Puts one traffic car on every traffic spawn point when the town starts on the server, and
// spawns it on the network so every client, late joiners too, gets a copy.

#include "platform/net/NetworkBehaviour.h"

#include <string>
#include <vector>

namespace ic {

class Server_TrafficManager : public NetworkBehaviour {
    IC_COMPONENT(Server_TrafficManager)

public:
    std::vector<std::string> TrafficVehiclePrefabs;  // registered template names
    std::vector<GameObject*> TrafficSpawns;          // each carries a Traffic_SpawnPoint

    void start() override;
    // Server only: one car per spawn point, in array order.
    void SpawnTraffic();

    const Fields* fields() const override;

private:
    int spawned_ = 0;
};

}  // namespace ic
