#pragma once
// Several game worlds in one process, each with its own store, physics, UI and network layer,
// talking over real sockets on 127.0.0.1. The lobby and the town are the game's own scenes.

#include "common/Names.h"
#include "multiplayer/ZRK_MenuManager.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/net/UdpSocket.h"
#include "platform/physics/Physics.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Ui.h"
#include "scenes/multiplayer/MultiplayerScenes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ic::test {

// A port of its own for each test process, clear of the game's 7777.
// A UDP port nobody on this machine holds now, from the system: a port worked out from the
// process id could be one another test, or another program's client, had just taken.
inline uint16_t testPort() {
    UdpSocket s;
    std::string error;
    if (!s.open(0, false, false, error)) throw std::runtime_error("no free UDP port: " + error);
    return s.boundPort();
}

class SessionWorld {
public:
    SessionWorld(const std::string& name, uint16_t port, LinkConditions conditions = {})
        : engine(EngineConfig{name, false, 1}),
          dir(std::filesystem::temp_directory_path() /
              ("ic-mp-" + name + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(dir);
        store = std::make_unique<PrefStore>(dir, engine.log());
        engine.setPrefs(store.get());
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        ui = &engine.addService(std::make_unique<ui::UiService>(engine));
        NetworkSettings settings;
        settings.gamePortOverride = port;
        settings.conditions = conditions;
        // The worlds share this thread: while one loads the town (slow in a sanitizer build) the
        // others are not serviced, so a peer is kept longer than a player's 2 s. Stopping a host
        // or a client still ends its connections at once.
        settings.peerTimeout = 30;
        engine.addService(std::make_unique<NetworkService>(engine, settings));
        engine.registerScene(kLobbyScene, 2, buildLobbyScene);
        engine.registerScene(kTownScene, 3, buildTownScene);
        engine.registerScene(kMenuScene, 0, [](Engine& e) { e.createObject("menu_stand_in"); });
    }
    ~SessionWorld() {
        if (auto* m = managerOrNull()) {
            if (m->serverActive()) m->stopHost();
            if (m->clientActive()) m->stopClient();
        }
        engine.loadSceneNow(kMenuScene);
        store.reset();
        std::filesystem::remove_all(dir);
    }

    // In the lobby with a name and a vehicle stored (a negative vehicle stores nothing).
    void openLobby(const std::string& name, int vehicle) {
        if (!name.empty()) store->setString(keys::PlayerName, name);
        if (vehicle >= 0) store->setInt(keys::ChosenVehicle, vehicle);
        engine.loadSceneNow(kLobbyScene);
        frame();
    }
    void frame() { engine.frame(1.0 / 60, false); }

    GameObject& object(const std::string& name) {
        GameObject* o = engine.find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    void tap(const std::string& name) { ASSERT_NE(ui->click(object(name)), nullptr) << name; }
    void type(const std::string& field, const std::string& text) { ASSERT_TRUE(ui->type(object(field), text)); }
    std::string labelText(const std::string& name) { return object(name).getComponent<ui::Label>()->text; }
    // The town's start positions, StartPosition0 to StartPosition19.
    Vec3 startPosition(int i) { return object("StartPosition" + std::to_string(i)).transform().position(); }
    ZRK_NetworkManager* managerOrNull() {
        GameObject* o = engine.find(ZRK_NetworkManager::kObjectName);
        return o ? o->getComponent<ZRK_NetworkManager>() : nullptr;
    }
    ZRK_NetworkManager& manager() { return *managerOrNull(); }
    std::string scene() { return engine.activeScene().name(); }
    std::string lobbyMessage() {
        GameObject* o = engine.find("LobbyMessageText");
        return o && o->activeSelf() ? o->getComponent<ui::Label>()->text : "";
    }
    // The networked player vehicles of this world.
    std::vector<NetworkIdentity*> vehicles() {
        std::vector<NetworkIdentity*> out;
        for (GameObject* o : engine.findAllWithTag("Player"))
            if (auto* id = o->getComponent<NetworkIdentity>(); id && id->spawned()) out.push_back(id);
        return out;
    }
    NetworkIdentity* localVehicle() {
        for (NetworkIdentity* id : vehicles())
            if (id->isLocalPlayer()) return id;
        return nullptr;
    }
    NetworkIdentity* vehicleWithNetId(uint32_t netId) {
        for (NetworkIdentity* id : vehicles())
            if (id->netId() == netId) return id;
        return nullptr;
    }

    Engine engine;
    std::filesystem::path dir;
    std::unique_ptr<PrefStore> store;
    ui::UiService* ui = nullptr;
};

// Runs every world frame by frame until `done` holds or the frames run out.
inline bool runUntil(const std::vector<SessionWorld*>& worlds, const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        for (SessionWorld* w : worlds) w->frame();
        ::usleep(500);  // let the loopback datagrams land
    }
    return done();
}
inline void runFrames(const std::vector<SessionWorld*>& worlds, int frames) {
    runUntil(
        worlds, [] { return false; }, frames);
}

}  // namespace ic::test
