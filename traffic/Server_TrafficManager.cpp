/*
 * Fills the town with traffic from the server: start hands over to SpawnTraffic, which makes a car
 * from a randomly picked template at each usable spawn point, puts it on the network and tells its
 * driver where it began. Clients return early and make none themselves.
 */
#include "traffic/Server_TrafficManager.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/NetworkManager.h"
#include "traffic/Server_Vehicle_TrafficHandler.h"

namespace ic {

void Server_TrafficManager::start() {
    if (!isServer()) return;
    SpawnTraffic();
}

void Server_TrafficManager::SpawnTraffic() {
    if (!serverOnly("SpawnTraffic")) return;
    NetworkManager* manager = networkManager();
    if (!manager || TrafficVehiclePrefabs.empty()) {
        engine().log().error("Server_TrafficManager: no network manager or no traffic templates; no traffic spawned");
        return;
    }
    for (GameObject* point : TrafficSpawns) {
        // Empty slots are passed over, so the logged car count can be lower than the number of
        // points.
        if (!point) continue;
        int pick = engine().random().range(0, static_cast<int>(TrafficVehiclePrefabs.size()));
        const std::string& name = TrafficVehiclePrefabs[static_cast<size_t>(pick)];
        GameObject* car = manager->instantiate(name, point->transform().position(), point->transform().rotation());
        if (!car) continue;  // the manager logged the unknown template
        manager->spawn(*car);
        // The driver's own start() looks up its first node through this point, so it must be set
        // before that runs.
        if (auto* driver = car->getComponent<Server_Vehicle_TrafficHandler>()) driver->UsedSpawnPoint = point;
        ++spawned_;
    }
    engine().log().info("traffic: {} cars on {} spawn points", spawned_, TrafficSpawns.size());
}

// The table is built once and shared by all instances; each getter receives the instance to read.
const Fields* Server_TrafficManager::fields() const {
    static const Fields f =
        Fields::of<Server_TrafficManager>()
            .computed("TrafficSpawns", [](const Server_TrafficManager& m) { return m.TrafficSpawns.size(); })
            .computed("TrafficVehiclePrefabs", [](const Server_TrafficManager& m) { return m.TrafficVehiclePrefabs; })
            .computed("spawned", [](const Server_TrafficManager& m) { return m.spawned_; });
    return &f;
}

}  // namespace ic
