/*
 * Hands the network manager's night to the town: a server makes the object that carries it and
 * spawns it, while a pure client returns at once and gets its copy over the network.
 */
#include "multiplayer/Server_TimeOfDay.h"

#include "multiplayer/TownTimeOfDay.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkManager.h"

namespace ic {

void Server_TimeOfDay::start() {
    if (!isServer()) return;
    NetworkManager* manager = networkManager();
    GameObject* o = manager ? manager->instantiate(TownTimeOfDay::kTemplate, {}, {}) : nullptr;
    if (!o) {
        engine().log().error("Server_TimeOfDay: no network manager or no {} template; the town keeps the day",
                             TownTimeOfDay::kTemplate);
        return;
    }
    // Set before the spawn, so that the object's first state already has it.
    o->getComponent<TownTimeOfDay>()->night = manager->night;
    manager->spawn(*o);
    engine().log().info("Server_TimeOfDay: the town by {}", manager->night ? "night" : "day");
}

}  // namespace ic
