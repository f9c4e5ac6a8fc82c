/*
 * Runs both ends of a game's connection. On the client it starts, cancels and remembers joins, and
 * a few flags decide what the lobby says when the connection ends. On the server it checks each
 * request for a car, spaces out respawns, and passes accepted requests through place to tryPlace,
 * which makes the car at a clear start. Requests that find none stay in waiting_, which one
 * routine retries until it is empty. Work that waits is kept by connection id and looked up again
 * afterwards, since connections and cars can go meanwhile.
 */
#include "multiplayer/ZRK_NetworkManager.h"

#include "common/Names.h"
#include "multiplayer/Client_PlayerNotice.h"
#include "multiplayer/Client_VehicleRefusal.h"
#include "multiplayer/RecentServers.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkService.h"
#include "platform/store/PrefStore.h"

#include <algorithm>

namespace ic {

const Fields* ZRK_NetworkManager::fields() const {
    static const Fields f =
        Fields::of<ZRK_NetworkManager>()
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
            .computed("reconnectOffered", [](const ZRK_NetworkManager& m) { return m.reconnectOffered(); })
            .computed("lastGame",
                      [](const ZRK_NetworkManager& m) -> nlohmann::json {
                          const JoinedGame& g = m.lastGame();
                          // An empty address means that no game has been entered yet.
                          if (g.address.empty()) return nullptr;
                          return {{"address", g.address},
                                  {"port", g.port},
                                  {"serverName", g.serverName},
                                  {"playerName", g.playerName},
                                  {"vehicle", g.vehicle}};
                      })
            .computed("refusedRequests", [](const ZRK_NetworkManager& m) { return m.refusedRequests(); })
            .field("StartClearance", &ZRK_NetworkManager::StartClearance)
            .field("RespawnEvery", &ZRK_NetworkManager::RespawnEvery)
            .computed("Mode", [](const ZRK_NetworkManager& m) { return townModeName(m.Mode); })
            .field("RoundSeconds", &ZRK_NetworkManager::RoundSeconds)
            .computed("placementsWaiting", [](const ZRK_NetworkManager& m) { return m.placementsWaiting(); });
    return &f;
}

const char* townModeName(TownMode mode) { return mode == TownMode::Pursuit ? "pursuit" : "freedrive"; }

// ---- the lobby's side ------------------------------------------------------------------------

void ZRK_NetworkManager::clearForJoin() {
    message_.clear();
    // If left true from an earlier exit, this would keep onClientDisconnect from saying why the
    // new join failed.
    leavingOnPurpose_ = false;
    wasConnected_ = false;
    inGame_ = false;
    reconnectOffered_ = false;
}

bool ZRK_NetworkManager::startHostFromLobby() {
    clearForJoin();
    // Otherwise the name from an earlier listed join would be remembered for this game.
    joiningName_.clear();
    // A host goes by its player's name in the LAN server list.
    if (PrefStore* store = engine().prefs()) serverName = store->getString(keys::PlayerName);
    if (startHost()) return true;
    // Written after clearForJoin, which empties the message at the start of each attempt.
    message_ = "Could not host a game on port " + std::to_string(effectivePort()) + ".";
    return false;
}

bool ZRK_NetworkManager::startClientFromLobby() {
    clearForJoin();
    // An address typed by hand has no server name; joinFromLobby adds one afterwards.
    joiningName_.clear();
    if (startClient()) return true;
    message_ = "Could not connect to " + networkAddress + ".";
    return false;
}

bool ZRK_NetworkManager::joinFromLobby(const std::string& address, int port, const std::string& name) {
    setNetworkAddress(address);
    setNetworkPort(port);
    const bool started = startClientFromLobby();
    // Set after the start, because startClientFromLobby clears it. It is read later, when the
    // server's scene has loaded and enteredGame runs.
    joiningName_ = name;
    return started;
}

void ZRK_NetworkManager::cancelJoin() {
    // Raised before stopClient, so that a disconnect reported during the stop does not write a
    // message of loss or failure.
    leavingOnPurpose_ = true;
    reconnectOffered_ = false;
    stopClient();
    // Written after the stop, so that it is the last word on the lobby's line.
    message_ = "Stopped joining " + networkAddress + ".";
    engine().log().info("ZRK_NetworkManager: the player stopped joining {}", networkAddress);
}

void ZRK_NetworkManager::enteredGame() {
    // Runs to the end once per join: later scenes of the same game find inGame_ set. A host is
    // left out, since it has no server to go back to.
    if (inGame_ || serverActive()) return;
    inGame_ = true;
    PrefStore* store = engine().prefs();
    // Name and car are taken from the store at entry, and Reconnect writes them back from here. A
    // later change in the lobby therefore does not alter the remembered game.
    lastGame_ = {networkAddress, networkPort, joiningName_, store ? store->getString(keys::PlayerName) : "",
                 store ? store->getInt(keys::ChosenVehicle) : 0};
    if (store) RecentServers::remember(*store, engine().log(), {networkAddress, networkPort, joiningName_});
}

std::string ZRK_NetworkManager::lobbyMessage() const {
    // Worked out on each call and not stored, so it gives way to message_ by itself once the
    // client connects or stops.
    if (clientActive() && !clientConnected()) return "Connecting to " + networkAddress + "...";
    return message_;
}

void ZRK_NetworkManager::vehicleRefused(int32_t vehicle, const std::string& reason) {
    engine().log().warning("ZRK_NetworkManager: the server made no vehicle {} for us: {}", vehicle, reason);
    // The reason and the flag are both set before the stop, so that onClientDisconnect leaves the
    // server's reason in place.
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
    // Drops whatever an earlier attempt left, now that the connection stands.
    message_.clear();
}

void ZRK_NetworkManager::onClientSceneChanged(NetworkConnection&) {
    // Ordered by the server: it let us in, so this is a game to remember and to go back to.
    enteredGame();
    clientReady();
    ChosenVehicleMessage message;
    // The server checks this number against its own list, so it is sent as stored.
    if (PrefStore* store = engine().prefs()) message.ChosenVehicle = store->getInt(keys::ChosenVehicle);
    addPlayer(0, message);
}

void ZRK_NetworkManager::onClientDisconnect(NetworkConnection& conn) {
    const std::string refusal = clientRefusal();
    // The refusal text is a fixed prefix followed by the server's version; cutting off the prefix
    // leaves the version for the message. The case is tested first, because endMessage would
    // report it as a failed or lost connection.
    if (!leavingOnPurpose_ && refusal.starts_with(lan::kVersionRefusal)) {
        message_ = versionMessage(refusal.substr(lan::kVersionRefusal.size()));
        engine().log().warning("ZRK_NetworkManager: {} runs another version ({})", networkAddress, refusal);
    } else if (!leavingOnPurpose_) {
        // Only a connection that went silent is worth trying again as it was.
        reconnectOffered_ = inGame_ && conn.ended() == NetworkConnection::End::Lost;
        message_ = endMessage(conn);
    }
    // Reset after endMessage, which reads it to tell a lost connection from one that never came
    // about.
    wasConnected_ = false;
    inGame_ = false;
    NetworkManager::onClientDisconnect(conn);
}

// Each way out of a game reads as what happened; only silence from the server reads as a loss.
std::string ZRK_NetworkManager::endMessage(const NetworkConnection& conn) const {
    using End = NetworkConnection::End;
    // The first three cases carry their own explanation. None and Lost leave the switch and are
    // told apart by wasConnected_.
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

std::string ZRK_NetworkManager::versionMessage(const std::string& serverVersion) const {
    return "This server runs version " + serverVersion + "; this game is version " + gameVersion() + ".";
}

std::string ZRK_NetworkManager::gameVersion() const {
    // Without a network service the version is an empty string.
    auto* net = engine().service<NetworkService>();
    return net ? net->settings().gameVersion : std::string();
}

void ZRK_NetworkManager::onStopClient() {
    wasConnected_ = false;
    inGame_ = false;
}

// ---- server events -----------------------------------------------------------------------------

// The layer logs each connection and its end: a stranger's connections cost no more lines here.
void ZRK_NetworkManager::onServerDisconnect(NetworkConnection& conn) {
    // Drops all that is kept under this connection id. A respawn still waiting finds its entry in
    // respawnsDue_ gone and ends without making a car.
    std::erase_if(waiting_, [&](const Placement& p) { return p.connectionId == conn.connectionId(); });
    lastCarAt_.erase(conn.connectionId());
    respawnsDue_.erase(conn.connectionId());
    NetworkManager::onServerDisconnect(conn);
}

void ZRK_NetworkManager::onStopServer() {
    // Emptying the list also ends placeWhenClear at its next turn, and the cleared respawnsDue_
    // stops respawns that are still waiting.
    waiting_.clear();
    lastCarAt_.clear();
    respawnsDue_.clear();
}

void ZRK_NetworkManager::onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader* extraMessage) {
    // One car a connection: a client asks for its car once a scene, and a wreck or a fall
    // replaces the car it has.
    if (!conn.playerObjects().empty() || waitingToPlace(conn)) {
        refuseRequest(conn, fmt::format("connection {} asked for a car while it has one", conn.connectionId()));
        return;
    }
    ChosenVehicleMessage message;
    // The message must be there, be readable and fill the data exactly: bytes left over after it
    // count as unreadable too.
    if (!extraMessage || !extraMessage->read(message) || !extraMessage->atEnd()) {
        logFromPeer(
            conn, LogLevel::Error,
            fmt::format("ZRK_NetworkManager: connection {} asked for a player without a readable vehicle choice",
                        conn.connectionId()));
        // No vehicle number could be read, so -1 stands in for it.
        refuse(conn, -1, "The server could not read your vehicle choice.");
        return;
    }
    // The client decides what it drives, but only from the list: a number past its end makes nothing.
    if (message.ChosenVehicle < 0 || message.ChosenVehicle >= static_cast<int32_t>(PlayerPrefabs.size())) {
        logFromPeer(conn, LogLevel::Error,
                    fmt::format("ZRK_NetworkManager: connection {} chose vehicle {}, but there are only {}",
                                conn.connectionId(), message.ChosenVehicle, PlayerPrefabs.size()));
        refuse(conn, message.ChosenVehicle,
               "Vehicle " + std::to_string(message.ChosenVehicle) +
                   " does not exist on this server. Choose another one.");
        return;
    }
    // A scene without any start is refused at once, as waiting could not help; starts that are
    // merely occupied lead to a wait in place.
    if (startPositions().empty()) {
        logFromPeer(conn, LogLevel::Error,
                    fmt::format("ZRK_NetworkManager: the scene has no start position for connection {}",
                                conn.connectionId()));
        refuse(conn, message.ChosenVehicle, "The server's scene has no place to start. Try another server.");
        return;
    }
    place(conn, {conn.connectionId(), playerSlot, message.ChosenVehicle, false, 0});
}

void ZRK_NetworkManager::respawnAsked(NetworkConnection& conn, const GameObject& car, int slot, int32_t vehicle) {
    // The car must be the very object this connection holds in that slot now, so a request about a
    // replaced car or another player's car stops here.
    if (conn.playerObject(slot) != &car) {
        refuseRequest(conn, fmt::format("connection {} asked to respawn {}, which is not its car", conn.connectionId(),
                                        car.name()));
        return;
    }
    const double now = engine().time().time();
    // The far past lets a connection without an entry respawn at once; an existing time is left as
    // it is.
    auto [last, first] = lastCarAt_.try_emplace(conn.connectionId(), -1e9);
    // Too early a request is put off, not dropped. If RespawnEvery were 5, with the last car at
    // 100 s and the request at 102 s, the routine would wait 5 - 2 = 3 s.
    if (now - last->second < RespawnEvery) {
        // One delayed respawn per connection: insert fails when one is waiting already, and
        // further requests are refused until it is done.
        if (!respawnsDue_.insert(conn.connectionId()).second) {
            refuseRequest(
                conn, fmt::format("connection {} asked for a fresh car {:.1f} s after its last one, with one waiting",
                                  conn.connectionId(), now - last->second));
            return;
        }
        // Passes the car's id and not its address, because the car may be destroyed during the
        // wait.
        startRoutine(respawnWhenDue(conn.connectionId(), car.id(), slot, vehicle, RespawnEvery - (now - last->second)));
        return;
    }
    // Counts from the request, even if no start is clear yet; tryPlace sets the time again when
    // the car is made.
    last->second = now;
    respawnPlayer(conn, slot, vehicle);
}

Routine ZRK_NetworkManager::respawnWhenDue(int connectionId, uint64_t carId, int slot, int32_t vehicle, double wait) {
    co_await WaitSeconds{wait};
    // The erase also frees the connection to have another respawn put off later.
    if (!respawnsDue_.erase(connectionId)) co_return;  // the connection went meanwhile
    // Looked up again after the wait, because the connection from the request may no longer exist.
    NetworkConnection* conn = connection(connectionId);
    GameObject* car = conn ? conn->playerObject(slot) : nullptr;
    if (!car || car->id() != carId) co_return;  // replaced meanwhile (a fall out of the town)
    lastCarAt_[connectionId] = engine().time().time();
    respawnPlayer(*conn, slot, vehicle);
}

void ZRK_NetworkManager::respawnPlayer(NetworkConnection& conn, int slot, int32_t vehicle) {
    // Checked before anything is destroyed, so the player keeps the present car when this fails.
    if (vehicle < 0 || static_cast<size_t>(vehicle) >= PlayerPrefabs.size() || startPositions().empty()) {
        logFromPeer(conn, LogLevel::Error,
                    fmt::format("ZRK_NetworkManager: cannot respawn vehicle {} for connection {} ({}); nothing made",
                                vehicle, conn.connectionId(),
                                startPositions().empty() ? "no start position" : "no such vehicle"));
        return;
    }
    place(conn, {conn.connectionId(), slot, vehicle, true, 0});
}

// ---- placing cars where none stands ----------------------------------------------------------

std::vector<Vec3> ZRK_NetworkManager::carsExcept(const std::vector<const GameObject*>& leaving) const {
    std::vector<Vec3> cars;
    // Cars about to be replaced are left out, so that a player's own wreck does not block the
    // start it stands on.
    for (const std::string& tag : CarTags)
        for (GameObject* car : engine().findAllWithTag(tag))
            if (std::find(leaving.begin(), leaving.end(), car) == leaving.end())
                cars.push_back(car->transform().position());
    return cars;
}

bool ZRK_NetworkManager::clearOf(const GameObject& start, const std::vector<Vec3>& cars) const {
    const Vec3 at = start.transform().position();
    // A car exactly StartClearance away does not block the start; one any nearer does. The
    // distance counts height as well.
    return std::none_of(cars.begin(), cars.end(), [&](Vec3 car) { return distance(car, at) < StartClearance; });
}

GameObject* ZRK_NetworkManager::nextClearStartPosition(const std::vector<const GameObject*>& leaving) {
    // Positions are gathered once for the whole search and not again for each start.
    const std::vector<Vec3> cars = carsExcept(leaving);
    // Once round from the next in turn: when none is clear, the turn is back where it was.
    for (size_t tried = 0, n = startPositions().size(); tried < n; ++tried) {
        GameObject* start = nextStartPosition();
        if (clearOf(*start, cars)) return start;
    }
    return nullptr;
}

// Takes the starts in the order the placement rule gave them, skips null entries, and leaves the
// manager's own turn where it was.
GameObject* ZRK_NetworkManager::firstClearStart(const std::vector<GameObject*>& starts,
                                                const std::vector<const GameObject*>& leaving) {
    const std::vector<Vec3> cars = carsExcept(leaving);
    for (GameObject* start : starts)
        if (start && clearOf(*start, cars)) return start;
    return nullptr;
}

// A negative slot matches any slot of the connection.
bool ZRK_NetworkManager::waitingToPlace(const NetworkConnection& conn, int slot) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Placement& p) {
        return p.connectionId == conn.connectionId() && (slot < 0 || p.slot == slot);
    });
}

void ZRK_NetworkManager::place(NetworkConnection& conn, Placement placement) {
    // Each connection and slot has at most one entry. A newer request overwrites the vehicle and
    // the kind but keeps its place in the queue and the time of its last notice.
    for (Placement& p : waiting_)
        if (p.connectionId == placement.connectionId && p.slot == placement.slot) {
            p.vehicle = placement.vehicle;  // it waits already; the player is told so
            p.replaces = placement.replaces;
            return;
        }
    // True here means that the request is finished, even if no car came of it.
    if (tryPlace(placement)) return;
    logFromPeer(conn, LogLevel::Info,
                fmt::format("ZRK_NetworkManager: no start position is clear for connection {}; it waits for one",
                            conn.connectionId()));
    tellPlayer(conn, kWaitingForAStart);
    // The first notice has just gone out, so the time until the next one counts from here.
    placement.toldAt = engine().time().time();
    waiting_.push_back(placement);
    // One routine serves the whole list, so a second is not started while it runs.
    if (!placing_) startRoutine(placeWhenClear());
}

// Returns false in one case, that no start is clear, and the placement then stays in the list.
// Everything else gives true: placed, the connection gone, or a failure that trying again would
// not mend.
bool ZRK_NetworkManager::tryPlace(const Placement& placement) {
    NetworkConnection* conn = connection(placement.connectionId);
    if (!conn) return true;  // gone while it waited
    std::vector<const GameObject*> leaving;
    // A respawn removes all the cars of the connection further down, so none of them counts
    // against a start.
    if (placement.replaces)
        for (const NetworkConnection::PlayerObject& p : conn->playerObjects())
            if (p.object) leaving.push_back(p.object);
    GameObject* start = PlacementRule ? firstClearStart(PlacementRule->startsFor(*conn, startPositions()), leaving)
                                      : nextClearStartPosition(leaving);
    if (!start) return false;
    // The rule is asked for a vehicle after a start has been found, so a placement that goes on
    // waiting does not ask it.
    int32_t chosen = PlacementRule ? PlacementRule->vehicleFor(*conn, placement.vehicle) : placement.vehicle;
    // A number from the rule that is out of range falls back to the player's own, which
    // onServerAddPlayer or respawnPlayer checked before calling place.
    if (chosen < 0 || static_cast<size_t>(chosen) >= PlayerPrefabs.size()) chosen = placement.vehicle;
    const std::string& prefab = PlayerPrefabs[static_cast<size_t>(chosen)];
    GameObject* vehicle = instantiate(prefab, start->transform().position(), start->transform().rotation());
    if (!vehicle) {
        // On a respawn the old car still stands at this point, so the player just keeps it and
        // gets no refusal.
        if (!placement.replaces) refuse(*conn, placement.vehicle, "The server could not make your vehicle.");
        return true;  // the manager logged the unknown template
    }
    // The old cars go after the new one has been made, so a failed template costs nobody a car,
    // and before the new one is added to the slot.
    if (placement.replaces) destroyPlayersForConnection(*conn);
    if (!addPlayerForConnection(*conn, *vehicle, placement.slot)) {
        // The car was not taken on as the player's, so it is removed here and does not stay
        // standing at the start.
        engine().destroy(*vehicle);
        return true;
    }
    // A first car counts as well, so a respawn asked for soon after joining is also put off.
    lastCarAt_[conn->connectionId()] = engine().time().time();
    logFromPeer(*conn, LogLevel::Info,
                fmt::format("ZRK_NetworkManager: {} for connection {} at {}{}", prefab, conn->connectionId(),
                            start->name(), placement.replaces ? " (respawn)" : ""));
    return true;
}

Routine ZRK_NetworkManager::placeWhenClear() {
    placing_ = true;
    while (!waiting_.empty()) {
        // Waits before the first try, because place has just tried in vain.
        co_await WaitSeconds{kRetrySeconds};
        const double now = engine().time().time();
        // Goes from the front, so whoever has waited longest gets first pick of a start that has
        // cleared.
        for (size_t i = 0; i < waiting_.size();) {
            if (tryPlace(waiting_[i])) {
                waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                // No step forward after an erase: with entry 1 of three removed, the old entry 2
                // is now at 1 and comes next.
                continue;
            }
            // Repeats the notice now and then during a long wait, and not at every try.
            if (now - waiting_[i].toldAt >= kRetellSeconds) {
                if (NetworkConnection* conn = connection(waiting_[i].connectionId))
                    tellPlayer(*conn, kWaitingForAStart);
                waiting_[i].toldAt = now;
            }
            ++i;
        }
    }
    placing_ = false;
}

void ZRK_NetworkManager::tellPlayer(NetworkConnection& conn, const std::string& message) {
    GameObject* notice = instantiate(kNoticeTemplate, {}, {});
    if (!notice) return;
    // Filled in before the spawn, so that the client's copy arrives with its text. The same order
    // holds in refuse.
    notice->getComponent<Client_PlayerNotice>()->Message = message;
    spawnWithClientAuthority(*notice, conn);
}

void ZRK_NetworkManager::refuse(NetworkConnection& conn, int32_t vehicle, const std::string& reason) {
    // Counted first, so a refusal is in the total even when its notice cannot be made.
    ++refusedRequests_;
    GameObject* notice = instantiate(kRefusalTemplate, {}, {});
    if (!notice) return;
    auto* refusal = notice->getComponent<Client_VehicleRefusal>();
    refusal->RefusedVehicle = vehicle;
    refusal->Reason = reason;
    spawnWithClientAuthority(*notice, conn);
}

}  // namespace ic
