/*
 * Registers an offline scene that holds only the network manager, an online arena with four start
 * positions, and the probe template. The manager ties them together by name: it lists both scenes
 * and uses the probe as its player.
 */
#include "scenes/nettest/NetTestScene.h"

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "scenes/nettest/NetProbe.h"

namespace ic {

namespace {

struct ArenaLayout {
    Vec3 start[4] = {{-6, 0, 0}, {6, 0, 0}, {0, 0, -6}, {0, 0, 6}};
};

void buildNetTest(Engine& e) {
    GameObject& o = e.createObject("NetworkManager");
    auto& m = o.addComponent<NetworkManager>();
    // The loopback address keeps the connection on the same machine.
    m.networkAddress = "127.0.0.1";
    m.networkPort = 7777;
    m.maxConnections = 8;
    m.offlineScene = kNetTestScene;
    m.onlineScene = kNetTestArena;
    m.playerPrefab = kNetProbeTemplate;
    m.spawnPrefabs = {kNetProbeTemplate};
}

void buildArena(Engine& e) {
    ArenaLayout layout;
    // The bound must match the size of ArenaLayout::start.
    for (int i = 0; i < 4; ++i) {
        GameObject& s = e.createObject("start" + std::to_string(i));
        s.transform().setPosition(layout.start[i]);
        s.addComponent<NetworkStartPosition>();
    }
}

}  // namespace

void registerNetTestScenes(Engine& engine) {
    engine.registerScene(kNetTestScene, kNetTestSceneIndex, buildNetTest);
    engine.registerScene(kNetTestArena, kNetTestArenaIndex, buildArena);
    engine.registerTemplate(kNetProbeTemplate, [](GameObject& root) {
        root.addComponent<NetworkIdentity>();
        root.addComponent<NetProbe>();
    });
}

}  // namespace ic
