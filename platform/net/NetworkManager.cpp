/*
 * Gives a game one component through which it starts and stops a session, spawns objects and
 * reacts to connections. Nearly all work is passed to the engine's NetworkWorld, where the manager
 * registers itself in awake and leaves in onDestroy. The default events form a chain: a connected
 * client, or one whose scene has changed, declares itself ready and asks for a player, and the
 * server's handler then builds one at a start position and binds it to the connection. A game
 * overrides single events to change a step.
 */
#include "platform/net/NetworkManager.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkWorld.h"

#include <algorithm>

namespace ic {

GameObject* NetworkConnection::playerObject(int slot) const {
    for (auto& p : players_)
        if (p.slot == slot) return p.object;
    return nullptr;
}

void NetworkStartPosition::onEnable() { NetworkService::of(engine()).world().addStartPosition(gameObject()); }

void NetworkStartPosition::onDisable() {
    // The service is looked up and tested here, so disabling a start position when the engine has
    // no network service does nothing.
    if (auto* s = engine().service<NetworkService>()) s->world().removeStartPosition(gameObject());
}

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

// The world is looked up on first use and then kept. The const queries below read world_ directly,
// so before that first use they report inactive, null or empty instead of creating anything.
NetworkWorld& NetworkManager::world() {
    if (!world_) world_ = &NetworkService::of(engine()).world();
    return *world_;
}

void NetworkManager::awake() {
    NetworkWorld& w = world();
    // A registered manager whose object is already destroyed does not count, so a new one can take
    // its place.
    if (w.manager() && w.manager() != this && !w.manager()->gameObject().destroyed()) {
        // A scene that is loaded again brings its manager again; the first one keeps running.
        engine().log().info("A network manager exists already; the new '{}' is removed", gameObject().name());
        // With world_ cleared, onDestroy of this duplicate returns at its first test and leaves
        // the session of the running manager alone.
        world_ = nullptr;
        engine().destroy(gameObject());
        return;
    }
    w.setManager(this);
    // Only a manager on a root object is kept across scenes; one with a parent shares the fate of
    // its scene.
    if (keepAcrossScenes && !gameObject().parent()) gameObject().dontDestroyOnLoad();
}

void NetworkManager::onDestroy() {
    // Only the registered manager may end the session. It stops everything first and unregisters
    // last, so the world still has its manager while it shuts down.
    if (!world_ || world_->manager() != this) return;
    stopHost();
    world_->setManager(nullptr);
}

uint16_t NetworkManager::effectivePort() const {
    auto* s = engine().service<NetworkService>();
    if (s) return s->mapPort(networkPort);
    // Without the service the port is only forced into range: 70000 becomes 65535 and -5 becomes
    // 0.
    return static_cast<uint16_t>(std::clamp(networkPort, 0, 65535));
}

bool NetworkManager::startServer() {
    NetworkWorld& w = world();
    // Nothing else happens unless the world could start. After that the start positions begin
    // again from the first, and onStartServer runs before the online scene is requested.
    if (!w.startServer(effectivePort(), maxConnections)) return false;
    nextStart_ = 0;
    onStartServer();
    if (!onlineScene.empty()) engine().loadScene(onlineScene);
    return true;
}

bool NetworkManager::startHost() {
    NetworkWorld& w = world();
    if (w.clientActive()) {
        engine().log().warning("startHost: a client is running; stop it first");
        return false;
    }
    // The server half comes first because the local client joins it; if it fails, no client is
    // started.
    if (!startServer()) return false;
    w.startLocalClient();
    onStartClient();
    if (NetworkConnection* c = w.connection(0)) {
        // With an online scene the host's client follows the server's load (see sceneLoaded);
        // without one it is connected and in its scene at once.
        if (onlineScene.empty()) onClientConnect(*c);
    }
    return true;
}

bool NetworkManager::startClient() {
    NetworkWorld& w = world();
    if (!w.startClient(networkAddress, effectivePort(), connectTimeout)) return false;
    onStartClient();
    return true;
}

// Each half is tested by itself, so this also serves a plain server, a plain client or a manager
// with nothing running.
void NetworkManager::stopHost() {
    NetworkWorld& w = world();
    bool host = w.isHost();
    if (w.serverActive()) w.stopServer();
    if (w.clientActive()) w.stopClient();
    (void)host;
}

void NetworkManager::stopServer() {
    // On a host the local client is stopped before the server it belongs to.
    if (world().isHost()) world().stopClient();
    world().stopServer();
}

void NetworkManager::stopClient() { world().stopClient(); }

bool NetworkManager::removeConnection(NetworkConnection& conn, const std::string& reason) {
    return world().removeConnection(conn, reason);
}

bool NetworkManager::isNetworkActive() const { return serverActive() || clientActive(); }
bool NetworkManager::serverActive() const { return world_ && world_->serverActive(); }
bool NetworkManager::clientActive() const { return world_ && world_->clientActive(); }
bool NetworkManager::clientConnected() const { return world_ && world_->clientConnected(); }

GameObject* NetworkManager::nextStartPosition() {
    const auto& all = world().startPositions();
    if (all.empty()) return nullptr;
    if (playerSpawnMethod == PlayerSpawnMethod::Random)
        return all[static_cast<size_t>(engine().random().range(0, static_cast<int>(all.size())))];
    // Positions are handed out in turn: with three of them the indexes run 0, 1, 2, 0. The modulo
    // on the read matters when the list has shrunk since the last call: a stored 2 with two
    // positions left gives index 0.
    GameObject* at = all[nextStart_ % all.size()];
    nextStart_ = (nextStart_ + 1) % all.size();
    return at;
}

const std::vector<GameObject*>& NetworkManager::startPositions() const {
    static const std::vector<GameObject*> none;
    return world_ ? world_->startPositions() : none;
}

bool NetworkManager::clientReady() { return world().clientReady(); }
bool NetworkManager::addPlayer(int playerSlot) { return addPlayerWithData(playerSlot, nullptr); }
bool NetworkManager::addPlayerWithData(int playerSlot, const NetWriter* data) {
    return world().addPlayerRequest(playerSlot, data);
}
NetworkConnection* NetworkManager::clientConnection() const { return world_ ? world_->clientConnection() : nullptr; }

std::string NetworkManager::clientRefusal() const { return world_ ? world_->clientRefusal() : std::string(); }

GameObject* NetworkManager::instantiate(std::string_view templateName, Vec3 position, Quat rotation) {
    GameObject* o = engine().instantiate(templateName, position, rotation);
    if (!o) return nullptr;
    // Recording the template name on the identity ties the object to its registered template. The
    // object is not networked yet; it still has to go through spawn or addPlayerForConnection.
    if (auto* id = o->getComponent<NetworkIdentity>()) id->templateName_ = std::string(templateName);
    return o;
}

bool NetworkManager::spawn(GameObject& object) {
    auto* id = object.getComponent<NetworkIdentity>();
    if (!id) {
        engine().log().error("Spawn: '{}' has no network identity", object.name());
        return false;
    }
    // The world answers with 0 on failure. The null owner leaves the object under the server's
    // authority.
    return world().spawn(*id, nullptr) != 0;
}

bool NetworkManager::spawnWithClientAuthority(GameObject& object, NetworkConnection& owner) {
    auto* id = object.getComponent<NetworkIdentity>();
    if (!id) {
        engine().log().error("Spawn: '{}' has no network identity", object.name());
        return false;
    }
    return world().spawn(*id, &owner) != 0;
}

void NetworkManager::unspawnAndDestroy(GameObject& object) {
    if (!world().serverActive()) {
        engine().log().warning("Destroying a networked object called where no server is active");
        return;
    }
    // Destroying the object is enough: its identity's onDestroy reports the loss to the world if
    // it was spawned.
    engine().destroy(object);
}

bool NetworkManager::addPlayerForConnection(NetworkConnection& conn, GameObject& player, int playerSlot) {
    return world().addPlayer(conn, player, playerSlot, false);
}

bool NetworkManager::replacePlayerForConnection(NetworkConnection& conn, GameObject& player, int playerSlot) {
    return world().addPlayer(conn, player, playerSlot, true);
}

void NetworkManager::destroyPlayersForConnection(NetworkConnection& conn) {
    if (!world().serverActive()) {
        engine().log().warning("Destroying player objects called where no server is active");
        return;
    }
    world().destroyPlayers(conn);
}

std::vector<NetworkConnection*> NetworkManager::connections() const {
    return world_ ? world_->connections() : std::vector<NetworkConnection*>{};
}

NetworkConnection* NetworkManager::connection(int connectionId) const {
    return world_ ? world_->connection(connectionId) : nullptr;
}

void NetworkManager::flushUpdates() { world().sendUpdates(true); }

void NetworkManager::logFromPeer(NetworkConnection& conn, LogLevel level, std::string line) {
    world().peerLog(&conn, level, std::move(line));
}

void NetworkManager::refuseRequest(NetworkConnection& conn, const std::string& why) { world().dropped(&conn, why); }

// ---- default events ----

void NetworkManager::onClientConnect(NetworkConnection&) {
    // With an online scene the request waits for onClientSceneChanged; sending it here too would
    // ask for a player twice.
    if (!onlineScene.empty()) return;
    clientReady();
    addPlayer(0);
}

void NetworkManager::onClientSceneChanged(NetworkConnection&) {
    // Ready is declared before the player is requested, in the same order as in onClientConnect.
    clientReady();
    addPlayer(0);
}

void NetworkManager::onClientDisconnect(NetworkConnection&) {}

void NetworkManager::onServerConnect(NetworkConnection&) {}

// The default ignores the extra data sent with the request. An empty playerPrefab means no player
// is made, and a game that overrides this must call addPlayerForConnection itself.
void NetworkManager::onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader*) {
    if (playerPrefab.empty()) return;
    GameObject* at = nextStartPosition();
    // With no start position registered, the player is built at the default position and rotation.
    Vec3 pos = at ? at->transform().position() : Vec3{};
    Quat rot = at ? at->transform().rotation() : Quat{};
    GameObject* player = instantiate(playerPrefab, pos, rot);
    if (player) addPlayerForConnection(conn, *player, playerSlot);
}

// An override that drops this call leaves the player objects of the departing connection for the
// game to handle.
void NetworkManager::onServerDisconnect(NetworkConnection& conn) { destroyPlayersForConnection(conn); }

const Operations* NetworkManager::operations() const {
    // Button handlers return nothing; what happened shows in the log and the `net` answer.
    static const Operations ops = Operations::of<NetworkManager>({
        {"startHost", &NetworkManager::startHostOperation},
        {"startServer", &NetworkManager::startServerOperation},
        {"startClient", &NetworkManager::startClientOperation},
        {"stopHost", &NetworkManager::stopHost},
        {"stopServer", &NetworkManager::stopServer},
        {"stopClient", &NetworkManager::stopClient},
    });
    return &ops;
}

const Fields* NetworkManager::fields() const {
    // The table is built on the first call and shared by every manager, so the returned pointer
    // stays valid and must not be freed.
    static const Fields f = Fields::of<NetworkManager>()
                                .field("networkAddress", &NetworkManager::networkAddress)
                                .field("networkPort", &NetworkManager::networkPort)
                                .field("maxConnections", &NetworkManager::maxConnections)
                                .field("onlineScene", &NetworkManager::onlineScene)
                                .field("offlineScene", &NetworkManager::offlineScene)
                                .computed("isNetworkActive",
                                          [](const NetworkManager& m) { return m.isNetworkActive(); });
    return &f;
}

}  // namespace ic
