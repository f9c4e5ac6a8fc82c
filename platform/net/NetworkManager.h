#pragma once
// The network manager: the settings of a game's network (port, address, scenes, start
// positions, spawnable templates), hosting and joining, player objects, and the events a
// game overrides. One per engine; it lives on a long-lived scene object.

#include "platform/core/Component.h"
#include "platform/core/Log.h"
#include "platform/core/LogText.h"
#include "platform/core/Math.h"
#include "platform/net/Wire.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ic {

class GameObject;
class NetworkWorld;

// One peer as the server sees it (or, on a client, the connection to the server).
class NetworkConnection {
public:
    // Client side: how the connection to the server ended, as far as the server said.
    enum class End {
        None,        // still open, or stopped by this client
        Lost,        // no word from the server: it stopped answering, or could not be reached
        ServerFull,  // refused: every place was taken
        Removed,     // the server closed it, with a reason (`endReason()`)
        HostEnded,   // the server stopped its game
    };

    struct PlayerObject {
        int slot = 0;
        GameObject* object = nullptr;
        uint32_t netId = 0;
    };

    int connectionId() const { return id_; }
    const std::string& address() const { return address_; }
    // Finished loading the scene the server ordered: the server sends it objects and updates.
    bool isReady() const { return ready_; }
    // The host's own client, in the server's process.
    bool isLocal() const { return local_; }
    const std::vector<PlayerObject>& playerObjects() const { return players_; }
    // Server side: the layer's bytes queued for this peer so far (messages with their framing).
    uint64_t bytesQueued() const { return bytesQueued_; }
    GameObject* playerObject(int slot) const;
    // The round trip to the peer in milliseconds as the layer measures it (a ping each second,
    // smoothed, in unscaled game time, so it counts the frames both ends take to answer as
    // well as the wire); 0 for the host's own client, below 0 until the first answer.
    double roundTripMs() const { return local_ ? 0 : roundTripMs_; }
    End ended() const { return end_; }
    const std::string& endReason() const { return endReason_; }

private:
    friend class NetworkWorld;
    int id_ = 0;
    uint32_t peer_ = 0;
    std::string address_;
    bool ready_ = false;
    bool local_ = false;
    // The lines of the log this peer can cause (bad messages, refused requests), held to a
    // budget so that a flood of them floods nothing.
    LineBudget logBudget_;
    double connectedAt_ = 0;       // server side, real time
    bool askedForPlayer_ = false;  // server side: it sent an add-player request
    uint64_t bytesQueued_ = 0;     // server side: the layer's bytes queued for this peer
    // What a remote peer may still send before the server closes it (docs/network.md, Limits):
    // token buckets refilled in unscaled game time.
    struct Allowance {
        double messages = 0, bytes = 0, addPlayers = 0, work = 0;
        double at = -1;  // when it was last refilled; below 0 until the first use
    };
    Allowance allowance_;
    double packetWork_ = 0;  // the work of the packet being read
    int badMessages_ = 0;
    uint64_t messagesReceived_ = 0;
    uint64_t bytesReceived_ = 0;
    std::string closing_;  // why the server is closing this connection; empty while it is welcome
    double roundTripMs_ = -1;
    std::vector<PlayerObject> players_;
    // Objects of this peer (on a client: copies from the server) destroyed lately, with the
    // unscaled time until which a message for one is late rather than bad: the other side sent
    // it before it heard of the destroy (a car's last reports as its respawn goes through).
    struct Gone {
        uint32_t netId = 0;
        double until = 0;
    };
    std::deque<Gone> gone_;
    End end_ = End::None;
    std::string endReason_;
};

// Marks a place where players start; the manager hands these out.
class NetworkStartPosition : public Component {
    IC_COMPONENT(NetworkStartPosition)

public:
    void onEnable() override;
    void onDisable() override;
};

enum class PlayerSpawnMethod { RoundRobin, Random };

class NetworkManager : public Component {
    IC_COMPONENT(NetworkManager)

public:
    NetworkManager();
    ~NetworkManager() override;

    // ---- settings (filled by the scene) ----------------------------------------------------
    std::string networkAddress = "localhost";
    // Where the game asks for 7777 the layer listens or connects on the --port value instead.
    int networkPort = 7777;
    int maxConnections = 16;
    // The scene the server loads when it starts and orders on every client; empty: stay.
    std::string onlineScene;
    // The scene a client returns to when it stops or loses the server; empty: stay.
    std::string offlineScene;
    PlayerSpawnMethod playerSpawnMethod = PlayerSpawnMethod::RoundRobin;
    // The templates clients may create when the server spawns them.
    std::vector<std::string> spawnPrefabs;
    // The template of the default add-player handling; empty: no player object by default.
    std::string playerPrefab;
    // A client that has not reached a server after this many seconds gives up.
    double connectTimeout = 5.0;
    // Keep the manager's object across scene loads (set before the object wakes).
    bool keepAcrossScenes = true;
    // What the LAN server list shows of this server while it runs.
    std::string serverName;
    bool night = false;

    // ---- hosting and joining ----------------------------------------------------------------
    // Server and its own client in this process.
    bool startHost();
    // A server without a local client (a dedicated host).
    bool startServer();
    bool startClient();
    void stopHost();
    void stopServer();
    void stopClient();

    bool isNetworkActive() const;
    bool serverActive() const;
    bool clientActive() const;
    // The client has a live connection to a server.
    bool clientConnected() const;
    // The port the layer uses for `networkPort` (after the --port mapping).
    uint16_t effectivePort() const;

    // The next start position of the loaded scene, handed out round-robin or at random
    // (seeded), or nullptr when the scene has none.
    GameObject* nextStartPosition();
    const std::vector<GameObject*>& startPositions() const;

    // ---- client side ------------------------------------------------------------------------
    // Tells the server this client has loaded its scene (the default events do this).
    bool clientReady();
    // Asks the server for a player object for a player slot, with a message attached.
    bool addPlayer(int playerSlot);
    template <NetMessage M> bool addPlayer(int playerSlot, const M& message) {
        NetWriter w;
        message.serialize(w);
        return addPlayerWithData(playerSlot, &w);
    }
    // The connection to the server (on a host: the host's own client's), or nullptr.
    NetworkConnection* clientConnection() const;
    // Why the server refused or closed the last connection; empty when it ended otherwise.
    std::string clientRefusal() const;

    // ---- server side ------------------------------------------------------------------------
    // Creates an object from a registered template; spawn() it to send it to the clients.
    GameObject* instantiate(std::string_view templateName, Vec3 position, Quat rotation);
    // Sends a server object to every ready client now and to those who get ready later.
    bool spawn(GameObject& object);
    bool spawnWithClientAuthority(GameObject& object, NetworkConnection& owner);
    // Destroys a spawned object here and on every client.
    void unspawnAndDestroy(GameObject& object);
    // Registers `player` as the connection's player object for the slot and spawns it with
    // the connection as owner. False (with an error) when the slot is taken.
    bool addPlayerForConnection(NetworkConnection& conn, GameObject& player, int playerSlot);
    // As above, taking the slot over from the object that holds it (which stays alive).
    bool replacePlayerForConnection(NetworkConnection& conn, GameObject& player, int playerSlot);
    // Destroys every player object of the connection, here and on every client.
    void destroyPlayersForConnection(NetworkConnection& conn);
    // Closes a remote connection, telling its player why; false for the host's own client.
    bool removeConnection(NetworkConnection& conn, const std::string& reason);
    std::vector<NetworkConnection*> connections() const;
    NetworkConnection* connection(int connectionId) const;
    // Sends every changed replicated variable at once instead of at its next interval.
    void flushUpdates();
    // A log line that a peer caused (put its own text through logText), within that
    // connection's budget of lines: a flood of them logs a few and counts the rest.
    void logFromPeer(NetworkConnection& conn, LogLevel level, std::string line);
    // Turns down a request of a peer that an honest client never makes: logged within its
    // budget and counted like a bad message, so that a stream of them ends the connection.
    void refuseRequest(NetworkConnection& conn, const std::string& why);

    // ---- events (a game's manager overrides these) ------------------------------------------
    // Client: connected to the server. Default: with no online scene, ready and add player slot 0.
    virtual void onClientConnect(NetworkConnection& conn);
    // Client (the host's own too): finished loading a scene that the server ordered.
    // Default: ready and add player slot 0.
    virtual void onClientSceneChanged(NetworkConnection& conn);
    // Client: the connection to the server ended or could not be made. Default: nothing more
    // than the layer's own stop (which loads the offline scene).
    virtual void onClientDisconnect(NetworkConnection& conn);
    // Server: a connection arrived.
    virtual void onServerConnect(NetworkConnection& conn);
    // Server: a client asked for a player object; `extraMessage` reads what it attached (null
    // when nothing was). Default: makes `playerPrefab` at the next start position.
    virtual void onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader* extraMessage);
    // Server: a connection ended or timed out. Default: destroys its player objects everywhere.
    virtual void onServerDisconnect(NetworkConnection& conn);
    virtual void onStartServer() {}
    virtual void onStartClient() {}
    virtual void onStopServer() {}
    virtual void onStopClient() {}

    // A game's manager that overrides these calls them too: awake registers the manager with the
    // engine's network (and removes a second manager that a reloaded scene brings), onDestroy stops it.
    void awake() override;
    void onDestroy() override;
    const Fields* fields() const override;
    // startHost, startServer, startClient, stopHost, stopServer, stopClient, for buttons and tests.
    const Operations* operations() const override;

    NetworkWorld& world();

private:
    bool addPlayerWithData(int playerSlot, const NetWriter* data);
    void startHostOperation() { startHost(); }
    void startServerOperation() { startServer(); }
    void startClientOperation() { startClient(); }
    NetworkWorld* world_ = nullptr;  // owned by the engine's NetworkService
    size_t nextStart_ = 0;
};

}  // namespace ic
