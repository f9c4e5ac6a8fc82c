#pragma once
// Town worlds for the player vehicle's life: the session worlds of the multiplayer tests with
// an offline mixer (horns and explosions are heard), and short cuts to a vehicle's parts.

#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "multiplayer/PlayerNamePlate.h"
#include "platform/audio/Audio.h"
#include "platform/vehicle/FreeLookRotator.h"
#include "tests/multiplayer/SessionWorlds.h"

namespace ic::test {

struct LifeWorld : SessionWorld {
    LifeWorld(const std::string& name, uint16_t port, LinkConditions conditions = {})
        : SessionWorld(name, port, conditions) {
        AudioConfig offline;
        offline.forceLoopback = true;
        engine.addService(std::make_unique<AudioService>(engine, offline));
    }
    Client_Vehicle_Manager* managerOf(uint32_t netId) {
        NetworkIdentity* v = vehicleWithNetId(netId);
        return v ? v->gameObject().getComponent<Client_Vehicle_Manager>() : nullptr;
    }
    Client_Vehicle_Manager& mine() { return *localVehicle()->gameObject().getComponent<Client_Vehicle_Manager>(); }
    Client_Vehicle_Local& local() { return *localVehicle()->gameObject().getComponent<Client_Vehicle_Local>(); }
    Client_Vehicle_UI& clientUi() { return *object("Client_UI").getComponent<Client_Vehicle_UI>(); }
    void key(const char* name, bool down) { engine.service<Input>()->keyEvent(name, down); }
};

// A key pressed on one world and let go a frame later, every world stepping along.
inline void pressKey(LifeWorld& w, const std::vector<SessionWorld*>& all, const char* key) {
    w.key(key, true);
    runFrames(all, 1);
    w.key(key, false);
    runFrames(all, 1);
}

// Hosts in `host` and joins every other world, each with a name and vehicle 0; true once every
// world has every vehicle and its own.
inline bool startSession(LifeWorld& host, const std::vector<LifeWorld*>& clients,
                         const std::vector<std::string>& names) {
    host.openLobby(names[0], 0);
    host.tap("StartupHost");
    std::vector<SessionWorld*> all{&host};
    for (size_t i = 0; i < clients.size(); ++i) {
        clients[i]->openLobby(names[i + 1], static_cast<int>(i % 4));
        clients[i]->type("IpAdressInputField", "127.0.0.1");
        clients[i]->tap("JoinGame");
        all.push_back(clients[i]);
    }
    size_t n = all.size();
    bool ready = runUntil(
        all,
        [&] {
            for (SessionWorld* w : all)
                if (w->scene() != kTownScene || w->vehicles().size() != n || !w->localVehicle()) return false;
            return true;
        },
        1800);
    if (!ready)
        for (SessionWorld* w : all)
            for (const LogLine& l : w->engine.log().lines())
                if (l.level > LogLevel::Info) ADD_FAILURE() << w->engine.activeScene().name() << ": " << l.text;
    return ready;
}

}  // namespace ic::test
