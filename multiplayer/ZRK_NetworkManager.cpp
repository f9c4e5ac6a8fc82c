#include "multiplayer/ZRK_NetworkManager.h"

#include "game/Session.h"
#include "multiplayer/Client_VehicleRefusal.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/store/PrefStore.h"

namespace ic {

const Fields* ZRK_NetworkManager::fields() const {
    static const Fields f = Fields::of<ZRK_NetworkManager>()
                                .field("PlayerPrefabs", &ZRK_NetworkManager::PlayerPrefabs)
                                .computed("networkAddress", [](const ZRK_NetworkManager& m) { return m.networkAddress; })
                                .computed("networkPort", [](const ZRK_NetworkManager& m) { return m.networkPort; })
                                .computed("onlineScene", [](const ZRK_NetworkManager& m) { return m.onlineScene; })
                                .computed("offlineScene", [](const ZRK_NetworkManager& m) { return m.offlineScene; })
                                .computed("maxConnections", [](const ZRK_NetworkManager& m) { return m.maxConnections; })
                                .computed("serverActive", [](const ZRK_NetworkManager& m) { return m.serverActive(); })
                                .computed("clientActive", [](const ZRK_NetworkManager& m) { return m.clientActive(); })
                                .computed("clientConnected", [](const ZRK_NetworkManager& m) { return m.clientConnected(); })
                                .computed("lobbyMessage", [](const ZRK_NetworkManager& m) { return m.lobbyMessage(); })
                                .computed("refusedRequests", [](const ZRK_NetworkManager& m) { return m.refusedRequests(); });
    return &f;
}

// ---- the lobby's side ------------------------------------------------------------------------

bool ZRK_NetworkManager::startHostFromLobby() {
    message_.clear();
    leavingOnPurpose_ = false;
    wasConnected_ = false;
    if (startHost()) return true;
    message_ = "Could not host a game on port " + std::to_string(effectivePort()) + ".";
    return false;
}

bool ZRK_NetworkManager::startClientFromLobby() {
    message_.clear();
    leavingOnPurpose_ = false;
    wasConnected_ = false;
    if (startClient()) return true;
    message_ = "Could not connect to " + networkAddress + ".";
    return false;
}

std::string ZRK_NetworkManager::lobbyMessage() const {
    if (clientActive() && !clientConnected()) return "Connecting to " + networkAddress + "...";
    return message_;
}

void ZRK_NetworkManager::vehicleRefused(int32_t vehicle, const std::string& reason) {
    engine().log().warning("ZRK_NetworkManager: the server made no vehicle {} for us: {}", vehicle, reason);
    message_ = reason;
    leavingOnPurpose_ = true;
    // Back to the lobby, where the player can choose again; the server carries on.
    if (serverActive())
        stopHost();
    else
        stopClient();
}

// ---- client events -----------------------------------------------------------------------------

void ZRK_NetworkManager::onClientConnect(NetworkConnection&) {
    // No player is asked for here: that waits until the scene the server orders has loaded.
    wasConnected_ = true;
    message_.clear();
}

void ZRK_NetworkManager::onClientSceneChanged(NetworkConnection&) {
    clientReady();
    ChosenVehicleMessage message;
    if (PrefStore* store = engine().prefs()) message.ChosenVehicle = store->getInt(keys::ChosenVehicle);
    addPlayer(0, message);
}

void ZRK_NetworkManager::onClientDisconnect(NetworkConnection& conn) {
    if (!leavingOnPurpose_) message_ = endMessage(conn);
    wasConnected_ = false;
    NetworkManager::onClientDisconnect(conn);
}

// Each way out of a game reads as what happened; only silence from the server reads as a loss.
std::string ZRK_NetworkManager::endMessage(const NetworkConnection& conn) const {
    using End = NetworkConnection::End;
    switch (conn.ended()) {
        case End::ServerFull: return "The server is full.";
        case End::Removed: return "Removed by the server: " + conn.endReason();
        case End::HostEnded: return "The host ended the game.";
        case End::None:
        case End::Lost: break;
    }
    if (wasConnected_) {
        engine().log().warning("ZRK_NetworkManager: lost the connection to {}", networkAddress);
        return "The connection to the server was lost.";
    }
    engine().log().warning("ZRK_NetworkManager: could not connect to {}", networkAddress);
    return "Could not connect to " + networkAddress + ".";
}

void ZRK_NetworkManager::onStopClient() { wasConnected_ = false; }

// ---- server events -----------------------------------------------------------------------------

void ZRK_NetworkManager::onServerConnect(NetworkConnection& conn) {
    engine().log().info("ZRK_NetworkManager: connection {} from {}", conn.connectionId(), conn.address());
    NetworkManager::onServerConnect(conn);
}

void ZRK_NetworkManager::onServerDisconnect(NetworkConnection& conn) {
    engine().log().info("ZRK_NetworkManager: connection {} from {} ended", conn.connectionId(), conn.address());
    NetworkManager::onServerDisconnect(conn);
}

void ZRK_NetworkManager::onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader* extraMessage) {
    ChosenVehicleMessage message;
    if (!extraMessage || !extraMessage->read(message)) {
        engine().log().error("ZRK_NetworkManager: connection {} asked for a player without a readable vehicle choice",
                             conn.connectionId());
        refuse(conn, -1, "The server could not read your vehicle choice.");
        return;
    }
    // The client decides what it drives, but only from the list: a number past its end makes nothing.
    if (message.ChosenVehicle < 0 || message.ChosenVehicle >= static_cast<int32_t>(PlayerPrefabs.size())) {
        engine().log().error("ZRK_NetworkManager: connection {} chose vehicle {}, but there are only {}", conn.connectionId(),
                             message.ChosenVehicle, PlayerPrefabs.size());
        refuse(conn, message.ChosenVehicle,
               "Vehicle " + std::to_string(message.ChosenVehicle) + " does not exist on this server. Choose another one.");
        return;
    }
    GameObject* start = nextStartPosition();
    if (!start) {
        engine().log().error("ZRK_NetworkManager: the scene has no start position for connection {}", conn.connectionId());
        refuse(conn, message.ChosenVehicle, "The server's scene has no place to start. Try another server.");
        return;
    }
    const std::string& prefab = PlayerPrefabs[static_cast<size_t>(message.ChosenVehicle)];
    GameObject* vehicle = instantiate(prefab, start->transform().position(), start->transform().rotation());
    if (!vehicle) {
        refuse(conn, message.ChosenVehicle, "The server could not make your vehicle.");
        return;
    }
    if (!addPlayerForConnection(conn, *vehicle, playerSlot)) {
        engine().destroy(*vehicle);
        return;
    }
    engine().log().info("ZRK_NetworkManager: {} for connection {} at {}", prefab, conn.connectionId(), start->name());
}

void ZRK_NetworkManager::refuse(NetworkConnection& conn, int32_t vehicle, const std::string& reason) {
    ++refusedRequests_;
    GameObject* notice = instantiate(kRefusalTemplate, {}, {});
    if (!notice) return;
    auto* refusal = notice->getComponent<Client_VehicleRefusal>();
    refusal->RefusedVehicle = vehicle;
    refusal->Reason = reason;
    spawnWithClientAuthority(*notice, conn);
}

}  // namespace ic
