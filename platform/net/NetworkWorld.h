#pragma once
// The state of one engine's network: its server (connections, spawned objects) and its
// client (the connection to a server, the copies it was sent). Components reach it through
// NetworkBehaviour and NetworkManager; tests and fuzz targets reach the decoders directly.

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportKeepAlive.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ic {

class Engine;
class Log;
class NetworkService;
class Scene;

// The first byte of every message (docs/network.md).
enum class MsgKind : uint8_t {
    Scene = 1,      // server → client: load this scene
    Spawn = 2,      // server → client: create an object from a template, with its full state
    Destroy = 3,    // server → client
    Update = 4,     // server → client: one behaviour's changed replicated variables
    ClientRpc = 5,  // server → client
    Command = 6,    // client → server
    Ready = 7,      // client → server: the ordered scene is loaded
    AddPlayer = 8,  // client → server: a player object for a slot, with a message attached
    Refused = 9,    // server → client: why the connection is closed
    Owner = 10,     // server → client: ownership or player slot of an existing object changed
    Ping = 11,      // either way: the sender's clock, to be echoed
    Pong = 12,      // either way: the clock of a ping, echoed at once
};

// How often each end of a connection measures its round trip, in unscaled seconds.
inline constexpr double kPingInterval = 1.0;
// Why a server closes a connection, as its client tells its player apart: the reasons a
// Refused message gives (any other text reads as a removal with that reason), and the code a
// server that stops disconnects its peers with (it closes its transport at once, so no message
// of its last frame is sure to be read).
namespace refusal {
inline constexpr std::string_view kServerFull = "server is full";
inline constexpr std::string_view kRemovedPrefix = "disconnected by the server: ";
inline constexpr uint32_t kGameEndedCode = 1;
}  // namespace refusal

// What one remote peer may send a server. An honest client sends a few hundred small messages
// a second; a peer past any of these is told why and disconnected, so a flood costs the server
// at most one burst of work (docs/network.md, Limits).
namespace peerlimits {
inline constexpr double kMessagesPerSecond = 1000;
inline constexpr double kMessageBurst = 2000;
inline constexpr double kBytesPerSecond = 128 * 1024;
inline constexpr double kByteBurst = 256 * 1024;
inline constexpr double kAddPlayersPerSecond = 0.2;
inline constexpr double kAddPlayerBurst = 4;
inline constexpr int kBadMessages = 100;  // dropped or refused messages over a connection's life
// How long after a destroy a message for the object is taken as late, not bad (unscaled
// seconds): far beyond a round trip, a resend and a slow frame on either side.
inline constexpr double kLateMessageWindow = 10;
inline constexpr size_t kGoneRemembered = 256;  // per connection; the oldest is forgotten first
}  // namespace peerlimits

class NetworkWorld {
public:
    NetworkWorld(Engine& engine, NetworkService& service);
    ~NetworkWorld();

    Engine& engine() { return engine_; }
    Log& log();
    NetworkManager* manager() const { return manager_; }
    void setManager(NetworkManager* m) { manager_ = m; }

    // ---- lifecycle ----
    bool startServer(uint16_t port, int maxConnections);
    bool startLocalClient();
    bool startClient(const std::string& address, uint16_t port, double connectTimeout);
    void stopServer();
    void stopClient();
    bool serverActive() const { return server_ != nullptr; }
    bool clientActive() const { return clientActive_; }
    bool clientConnected() const { return clientActive_ && (local_ || connected_); }
    bool isHost() const { return local_; }
    uint16_t boundPort() const;

    // ---- server side ----
    uint32_t spawn(NetworkIdentity& id, NetworkConnection* owner);
    bool addPlayer(NetworkConnection& conn, GameObject& player, int slot, bool replace);
    void destroyPlayers(NetworkConnection& conn);
    bool removeConnection(NetworkConnection& conn, const std::string& reason);
    NetworkConnection* connection(int id) const;
    std::vector<NetworkConnection*> connections() const;
    void sendUpdates(bool force);

    // ---- client side ----
    bool clientReady();
    bool addPlayerRequest(int slot, const NetWriter* data);
    NetworkConnection* clientConnection();
    // Why the server refused or closed this client's last connection; empty when it ended
    // any other way (a stop, a timeout, a server that went away).
    const std::string& clientRefusal() const { return clientRefusal_; }

    // ---- calls (the send rules of commands and client calls) ----
    void sendCommand(NetworkBehaviour& b, const RemoteCallBase& call, const NetWriter& args,
                     const std::function<void()>& runHere);
    void sendClientRpc(NetworkBehaviour& b, const RemoteCallBase& call, const NetWriter& args,
                       const std::function<void()>& runHere);

    void identityDestroyed(NetworkIdentity& id);
    void addStartPosition(GameObject& o);
    void removeStartPosition(GameObject& o);
    const std::vector<GameObject*>& startPositions() const { return startPositions_; }

    // ---- frame points ----
    void frameBegin();
    void frameEnd();
    void sceneUnloading(Scene& scene);
    void sceneLoaded(Scene& scene);
    // The process waits between frames (a driven run between requests): its links stay answered
    // as during a long load, and what arrives is read by the next frame.
    void waiting(bool begins);

    // ---- the decoders of peer bytes ----
    void receiveOnServer(NetworkConnection& from, std::span<const uint8_t> packet);
    void receiveOnClient(std::span<const uint8_t> packet);

    const std::map<uint32_t, NetworkIdentity*>& objects() const { return objects_; }
    NetworkIdentity* object(uint32_t netId) const;
    nlohmann::json describe() const;
    TransportStats serverStats() const;
    TransportStats clientStats() const;
    // What the server sent, for the traffic benchmark: the payload floor (each call's hash, net
    // id and arguments; each update's mask and values; other messages' bodies), the layer's
    // bytes (messages with their framing) and the number of messages.
    struct Traffic {
        uint64_t floorBytes = 0;
        uint64_t layerBytes = 0;
        uint64_t messages = 0;
    };
    const Traffic& serverTraffic() const { return traffic_; }
    // How often the links were answered during the last stretch of a scene load (tests).
    int loadAnswers() const { return keepAlive_.answers(); }

private:
    struct Outbox {
        std::vector<uint8_t> open[kChannelCount];
        std::vector<std::vector<uint8_t>> packets[kChannelCount];
    };
    std::unique_ptr<Transport> makeTransport();
    static void append(Outbox& box, uint8_t channel, MsgKind kind, const NetWriter& body);
    // `overhead`: bytes of the body that are the layer's own addressing, not payload.
    void queueTo(NetworkConnection& conn, uint8_t channel, MsgKind kind, const NetWriter& body, size_t overhead = 0);
    void queueToServer(uint8_t channel, MsgKind kind, const NetWriter& body);
    void flushOutbox(Transport& t, PeerId peer, Outbox& box);

    void pollServer();
    void pollClient();
    void serverConnected(PeerId peer, uint32_t handshake);
    // The game's version as the connect handshake carries it (0: none set).
    uint32_t versionWord() const;
    // Tells a peer at the door why it is not let in, and lets it go after this frame's flush.
    void refuseAtDoor(PeerId peer, const std::string& reason);
    void serverDisconnected(PeerId peer);
    void clientLost(const std::string& why, bool error, NetworkConnection::End end);
    void finishClientStop();

    // One message each; false (with the reason in `r`) drops it.
    bool serverMessage(NetworkConnection& from, MsgKind kind, NetReader& r);
    bool clientMessage(MsgKind kind, NetReader& r);
    bool onCommand(NetworkConnection& from, NetReader& r);
    bool onReady(NetworkConnection& from);
    bool onAddPlayer(NetworkConnection& from, NetReader& r);
    bool onScene(NetReader& r);
    bool onSpawn(NetReader& r);
    bool onDestroy(NetReader& r);
    bool onUpdate(NetReader& r);
    bool onClientRpc(NetReader& r);
    bool onRefused(NetReader& r);
    bool onOwner(NetReader& r);
    // The round trip: a ping is answered at once; a pong's echoed clock gives one sample.
    void sendPings();
    void answerPing(NetworkConnection* from, NetReader& r, bool& ok);
    bool onPong(NetworkConnection& conn, NetReader& r);
    void dropped(NetworkConnection* from, const std::string& what);
    // Objects destroyed a moment ago, for the messages still on their way to them.
    void rememberGone(NetworkConnection& c, uint32_t netId);
    bool goneLately(NetworkConnection& c, uint32_t netId);
    // A message for an object of `c` destroyed a moment ago: dropped with a debug line, uncounted.
    bool lateFor(NetworkConnection& c, uint32_t netId, std::string_view what);
    // The peer limits: refill, and the close of a connection that went past one.
    void refill(NetworkConnection& c);
    void closeAbusive(NetworkConnection& c, std::string why);
    void finishClose(NetworkConnection& c);

    NetWriter spawnBody(NetworkIdentity& id, const NetworkConnection& to) const;
    NetWriter ownerBody(NetworkIdentity& id, const NetworkConnection& to) const;
    void sendSpawn(NetworkIdentity& id, NetworkConnection& to);
    void startCallbacks(NetworkIdentity& id, bool server, bool client);
    std::string objectName(const NetworkIdentity& id) const;
    RemoteCallBase* findCall(NetworkIdentity& id, CallKind kind, uint32_t hash) const;
    bool spawnable(const std::string& templateName) const;

    Engine& engine_;
    NetworkService& service_;
    NetworkManager* manager_ = nullptr;

    // server
    std::unique_ptr<Transport> server_;
    int maxConnections_ = 0;
    std::map<int, std::unique_ptr<NetworkConnection>> conns_;
    std::unordered_map<PeerId, int> connOfPeer_;
    std::unordered_map<PeerId, Outbox> serverOut_;
    std::vector<PeerId> refusing_;
    int nextConnId_ = 1;
    uint32_t nextNetId_ = 1;

    // client
    std::unique_ptr<Transport> client_;
    bool clientActive_ = false;
    bool local_ = false;
    bool connected_ = false;
    double connectDeadline_ = 0;
    std::string serverAddress_;
    uint16_t serverPort_ = 0;
    PeerId serverPeer_ = 0;
    NetworkConnection clientConn_;
    Outbox clientOut_;
    std::optional<std::string> orderedScene_;
    bool clientStopping_ = false;
    std::string clientRefusal_;

    std::map<uint32_t, NetworkIdentity*> objects_;
    std::vector<GameObject*> startPositions_;
    Traffic traffic_;
    double nextPingAt_ = 0;

    // While a scene loads, and through the frames right after it (the first starts and the first
    // draw of everything it made), the links are answered from a helper thread: a load slower
    // than the peer timeout must not drop the peers. Stopped before the layer itself uses a transport.
    void answerWhileBusy();
    TransportKeepAlive keepAlive_;
    int answeredFramesLeft_ = 0;
};

}  // namespace ic
