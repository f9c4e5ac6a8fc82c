/*
 * Turns changes between frames into notices. Each update() walks the spawned cars, matching them
 * by owner connection with players_ and by net id with states_, then drops the players unseen for
 * too long. Nothing is recorded before the local player's own car is bound, and whoever is found
 * in that first pass counts as announced.
 */
#include "multiplayer/Client_PlayerNotices.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "multiplayer/PlayerDisplay.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"

#include <vector>

namespace ic {

void Client_PlayerNotices::update() {
    if (!Client_UI) return;
    Client_Vehicle_Manager* own = Client_UI->boundManager();
    if (!own || !own->identity()) {
        if (!arrived_) return;  // nobody to tell yet
        own = nullptr;          // between our wreck and our next car
    }
    const int me = own ? own->identity()->ownerConnectionId() : -1;
    const double now = engine().time().time();
    const bool first = !arrived_;
    arrived_ = true;

    std::map<uint32_t, int32_t> states;
    for (GameObject* o : engine().findAllWithComponent(Client_Vehicle_Manager::kTypeName)) {
        auto* car = o->getComponent<Client_Vehicle_Manager>();
        NetworkIdentity* id = car ? car->identity() : nullptr;
        // Negative owner ids are skipped, so the -1 that stands for having no car of our own never
        // matches a player.
        if (!id || !id->spawned() || o->destroyed() || id->ownerConnectionId() < 0) continue;
        const int owner = id->ownerConnectionId();
        const bool mine = owner == me || car->isLocalPlayer();
        auto [it, fresh] = players_.try_emplace(owner);
        Player& p = it->second;
        if (fresh) p.announced = first || mine;
        p.lastSeen = now;
        std::string name = printableName(car->syncPlayerName.get());
        if (!name.empty()) p.name = name;
        // Waits for a name: a player whose name is still empty is announced in a later pass.
        if (!p.announced && !p.name.empty()) {
            Client_UI->ShowNotice(p.name + " joined");
            p.announced = true;
        }
        const int32_t state = car->syncPlayerDmgState.get();
        // Only a change to 0 is news; a car first seen as a wreck has no earlier state and stays
        // silent.
        auto seen = states_.find(car->netId());
        // Our own wreck says "Respawning.." itself.
        if (seen != states_.end() && seen->second != 0 && state == 0 && !mine && !p.name.empty())
            Client_UI->ShowNotice(p.name + "'s car exploded");
        states[car->netId()] = state;
    }
    // Replacing the whole map also forgets the cars that are gone.
    states_ = std::move(states);

    for (auto it = players_.begin(); it != players_.end();) {
        Player& p = it->second;
        // With a grace of 1.5 s, a player last seen at 10.0 is kept up to 11.5, time enough for a
        // new car to take over the entry.
        if (now - p.lastSeen <= LeaveGrace) {
            ++it;
            continue;
        }
        if (p.announced && !p.name.empty() && it->first != me) Client_UI->ShowNotice(p.name + " left");
        it = players_.erase(it);
    }
}

}  // namespace ic
