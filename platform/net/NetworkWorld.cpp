/*
 * Carries game state between one server and its clients over a Transport, and runs the protocol of
 * both ends. frameBegin() polls the transport and splits packets into messages, whose handlers
 * change connections and objects or call the manager; frameEnd() queues pings and changed
 * variables and sends the batches that wait in the outboxes. A host is server and client at once:
 * its client is connection 0, shares the server's objects and gets no messages. ready_ decides
 * whether a peer receives objects, updates and calls. Decoders only mark a bad peer; finishClose()
 * ends its connection once they are done with it.
 */
#include "platform/net/NetworkWorld.h"

#include "platform/core/Engine.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/NetworkService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ic {

namespace {
// Messages of one frame for one peer are batched into packets of about this size, so that
// ENet puts them into one datagram without fragmenting any of them.
constexpr size_t kBatchBytes = 1100;
// Slots run from 0 to 31. On the wire a slot travels plus one, so 0 means no slot and 32 is the
// highest value accepted.
constexpr int kMaxPlayerSlots = 32;
constexpr uint32_t kMaxBehavioursPerObject = 64;
// Addresses whose refusals at the door are counted for the log; past that the count starts again.
constexpr size_t kDoorLogAddresses = 1024;

// Seconds of real time: a stranger holds a connection for real seconds, however fast or slow the
// game's clock runs (a test may step a server far faster than real time).
double realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "1.2.3.4" of "1.2.3.4:5678": what one machine (or one household behind a router) connects from.
std::string hostOf(const std::string& address) {
    const size_t colon = address.rfind(':');
    return colon == std::string::npos ? address : address.substr(0, colon);
}
constexpr size_t kShownReasonBytes = 200;  // of a server's reason for closing, for the player's eyes

const char* kindName(MsgKind k) {
    switch (k) {
        case MsgKind::Scene: return "scene";
        case MsgKind::Spawn: return "spawn";
        case MsgKind::Destroy: return "destroy";
        case MsgKind::Update: return "update";
        case MsgKind::ClientRpc: return "client call";
        case MsgKind::Command: return "command";
        case MsgKind::Ready: return "ready";
        case MsgKind::AddPlayer: return "add-player";
        case MsgKind::Refused: return "refused";
        case MsgKind::Owner: return "owner";
        case MsgKind::Ping: return "ping";
        case MsgKind::Pong: return "pong";
    }
    return "unknown";
}
}  // namespace

NetworkWorld::NetworkWorld(Engine& engine, NetworkService& service) : engine_(engine), service_(service) {}

NetworkWorld::~NetworkWorld() {
    // The keep-alive callback reads server_ and client_, so it has to end before they are closed.
    keepAlive_.stop();
    // The engine tears the scenes down after the services; forget the objects so their
    // identities do not call back into a dead world.
    for (auto& [netId, id] : objects_) id->world_ = nullptr;
    objects_.clear();
    if (server_) server_->close();
    if (client_) client_->close();
}

Log& NetworkWorld::log() { return engine_.log(); }

std::unique_ptr<Transport> NetworkWorld::makeTransport() {
    auto& s = service_.settings();
    std::unique_ptr<Transport> t = s.makeTransport ? s.makeTransport(engine_.log())
                                                   : makeEnetTransport(engine_.log(), s.peerTimeout);
    if (t && s.conditions.active()) {
        Engine* e = &engine_;
        t = withConditions(std::move(t), s.conditions, [e] { return e->time().unscaledTime(); });
    }
    return t;
}

uint16_t NetworkWorld::boundPort() const { return server_ ? server_->boundPort() : 0; }

// ---- lifecycle -------------------------------------------------------------------------

bool NetworkWorld::startServer(uint16_t port, int maxConnections) {
    keepAlive_.stop();
    if (server_) {
        log().warning("A server is already running");
        return false;
    }
    // The transport is a local until listen() succeeds, so a failed start leaves server_ null. At
    // least one place is asked for: a maxConnections of 0 or -3 gives 1.
    auto t = makeTransport();
    std::string error;
    if (!t || !t->listen(port, static_cast<size_t>(std::max(maxConnections, 1)), error)) {
        log().error("Server could not listen on port {}: {}", port, error);
        return false;
    }
    server_ = std::move(t);
    maxConnections_ = std::max(maxConnections, 1);
    // Net ids start again with each server; 0 is kept for objects that are not spawned.
    nextNetId_ = 1;
    log().info("Server listening on port {}", server_->boundPort());
    return true;
}

// Joins the server in this process without a transport: the client becomes connection 0 and counts
// as connected at once. Needs a running server, and the connection is not ready until
// clientReady() is called.
bool NetworkWorld::startLocalClient() {
    if (!server_) return false;
    if (clientActive_) {
        log().warning("A client is already running");
        return false;
    }
    auto conn = std::make_unique<NetworkConnection>();
    conn->id_ = 0;
    conn->local_ = true;
    conn->address_ = "localhost";
    conns_[0] = std::move(conn);
    clientActive_ = true;
    local_ = true;
    connected_ = true;
    orderedScene_.reset();
    // Objects spawned before the client joined are the very instances it uses, so only their flag
    // changes; no Spawn is sent and no start callback runs here.
    for (auto& [netId, id] : objects_) id->onClient_ = true;
    return true;
}

// Only begins the connection: connected_ stays false until pollClient() sees the Connected event.
// The version goes along with the connect request, so the server can refuse another version before
// it reads any message.
bool NetworkWorld::startClient(const std::string& address, uint16_t port, double connectTimeout) {
    keepAlive_.stop();
    if (clientActive_) {
        log().warning("A client is already running");
        return false;
    }
    auto t = makeTransport();
    std::string error;
    if (!t || !t->connect(address, port, versionWord(), error)) {
        log().error("Client could not connect to {}:{}: {}", address, port, error);
        return false;
    }
    client_ = std::move(t);
    clientActive_ = true;
    local_ = false;
    connected_ = false;
    clientStopping_ = false;
    clientRefusal_.clear();
    serverAddress_ = address + ":" + std::to_string(port);
    serverPort_ = port;
    clientConn_ = NetworkConnection();
    clientConn_.address_ = serverAddress_;
    clientConn_.logBudget_ = peerLogBudget();
    clientOut_ = Outbox();
    orderedScene_.reset();
    // With a timeout of 5 and the clock at 12, pollClient() gives up in the first frame past 17.
    connectDeadline_ = engine_.time().unscaledTime() + connectTimeout;
    log().info("Client connecting to {}", serverAddress_);
    return true;
}

// Ends the host's client first, while its connection is still in conns_, then the remote peers,
// then the spawned objects. The manager hears of it last, when server_ is already null.
void NetworkWorld::stopServer() {
    if (!server_) return;
    keepAlive_.stop();
    if (local_) stopClient();
    // Objects the server spawned stop being networked here; they go with the scene.
    std::vector<GameObject*> spawnedHere;
    for (auto& [netId, id] : objects_)
        if (id->onServer_) spawnedHere.push_back(&id->gameObject());
    // The players are told the game is over, so that theirs does not read as a lost connection.
    for (auto& [peer, connId] : connOfPeer_) {
        // What is still queued goes out ahead of the disconnect. The code makes pollClient() on
        // the other end report HostEnded instead of Lost.
        flushOutbox(*server_, peer, serverOut_[peer]);
        server_->disconnect(peer, refusal::kGameEndedCode);
    }
    server_->flush();
    server_->close();
    server_.reset();
    conns_.clear();
    connOfPeer_.clear();
    serverOut_.clear();
    refusing_.clear();
    for (GameObject* o : spawnedHere) {
        // Taken out of the table before the destroy, so that identityDestroyed() finds nothing to
        // announce or erase. owner_ is cleared because the connections it could point to were
        // freed above.
        if (auto* id = o->getComponent<NetworkIdentity>()) {
            objects_.erase(id->netId_);
            id->world_ = nullptr;
            id->onServer_ = false;
            id->owner_ = nullptr;
        }
        engine_.destroy(*o);
    }
    log().info("Server stopped");
    if (manager_) manager_->onStopServer();
}

// Has two separate ways out. A host's client only lets go of connection 0, its players and its
// flags, while the server and its other objects live on; a remote client closes its transport and
// destroys its copies in finishClientStop().
void NetworkWorld::stopClient() {
    if (!clientActive_) return;
    keepAlive_.stop();
    if (local_) {
        if (auto it = conns_.find(0); it != conns_.end()) {
            destroyPlayers(*it->second);
            // Objects it owned other than its players stay with the server, but must not keep a
            // pointer to the connection erased next.
            for (auto& [netId, id] : objects_)
                if (id->owner_ == it->second.get()) id->owner_ = nullptr;
        }
        conns_.erase(0);
        for (auto& [netId, id] : objects_) {
            id->onClient_ = false;
            id->localPlayer_ = false;
        }
        clientActive_ = false;
        local_ = false;
        connected_ = false;
        log().info("Host's client stopped");
        if (manager_) manager_->onStopClient();
        if (manager_ && !manager_->offlineScene.empty()) engine_.loadScene(manager_->offlineScene);
        return;
    }
    if (client_) {
        if (connected_) {
            flushOutbox(*client_, serverPeer_, clientOut_);
            client_->disconnect(serverPeer_);
            client_->flush();
        }
        client_->close();
        client_.reset();
    }
    log().info("Client stopped");
    finishClientStop();
}

// The common end of clientLost() and of stopClient() for a remote client. The copies are destroyed
// and the manager told before the offline scene, if one is set, is loaded.
void NetworkWorld::finishClientStop() {
    clientActive_ = false;
    connected_ = false;
    std::vector<GameObject*> copies;
    for (auto& [netId, id] : objects_)
        if (!id->onServer_) copies.push_back(&id->gameObject());
    for (GameObject* o : copies) {
        if (auto* id = o->getComponent<NetworkIdentity>()) {
            objects_.erase(id->netId_);
            id->world_ = nullptr;
        }
        engine_.destroy(*o);
    }
    orderedScene_.reset();
    if (manager_) manager_->onStopClient();
    if (manager_ && !manager_->offlineScene.empty()) engine_.loadScene(manager_->offlineScene);
}

// For endings this end did not ask for: a refusal, a timeout, a lost link. It resets client_, so a
// caller must not use the transport afterwards; error only picks the log level.
void NetworkWorld::clientLost(const std::string& why, bool error, NetworkConnection::End end) {
    if (error)
        log().error("{}", why);
    else
        log().info("{}", why);
    clientConn_.end_ = end;
    if (client_) {
        client_->close();
        client_.reset();
    }
    // The manager's handler runs with the transport gone and the flags down, and reads why from
    // this copy, taken after end_ was set.
    NetworkConnection conn = clientConn_;
    clientActive_ = false;
    connected_ = false;
    if (manager_) manager_->onClientDisconnect(conn);
    finishClientStop();
}

// ---- outgoing --------------------------------------------------------------------------

void NetworkWorld::append(Outbox& box, uint8_t channel, MsgKind kind, const NetWriter& body) {
    // A server appends thousands of messages a frame: the head (the kind, the body's length)
    // is built in place, and a packet is given its whole room at once.
    uint8_t head[1 + NetWriter::kMaxPacked];
    head[0] = static_cast<uint8_t>(kind);
    const size_t headSize = 1 + NetWriter::pack(static_cast<uint32_t>(body.size()), head + 1);
    auto& open = box.open[channel];
    // The batch is closed before a message would take it past 1100 bytes: with 1000 in it, a body
    // of 120 needs 2 + 120 more, so the batch is put aside and the message opens the next. A
    // single message over the limit is not split; it gets a packet to itself.
    if (!open.empty() && open.size() + headSize + body.size() > kBatchBytes) {
        box.packets[channel].push_back(std::move(open));
        open.clear();
    }
    if (open.empty()) open.reserve(kBatchBytes);
    open.insert(open.end(), head, head + headSize);
    open.insert(open.end(), body.bytes().begin(), body.bytes().end());
}

// Queues a message for one remote peer; it leaves with the next flush of the outbox. Nothing
// happens for the host's own client or without a server, so many loops over conns_ leave that
// check out. overhead is the part of the body kept out of floorBytes; it must not exceed
// body.size(), as the difference is unsigned.
void NetworkWorld::queueTo(NetworkConnection& conn, uint8_t channel, MsgKind kind, const NetWriter& body,
                           size_t overhead) {
    if (conn.local_ || !server_) return;
    append(serverOut_[conn.peer_], channel < kChannelCount ? channel : 0, kind, body);
    // Counts the bytes of the packed length, 7 bits to a byte: a body of 300 bytes takes 2, so the
    // message adds 1 + 2 + 300 = 303 to layerBytes.
    size_t lengthBytes = 1;
    for (size_t n = body.size(); n >= 0x80; n >>= 7) ++lengthBytes;
    traffic_.floorBytes += body.size() - overhead;
    traffic_.layerBytes += 1 + lengthBytes + body.size();
    conn.bytesQueued_ += 1 + lengthBytes + body.size();
    ++traffic_.messages;
}

void NetworkWorld::queueToServer(uint8_t channel, MsgKind kind, const NetWriter& body) {
    append(clientOut_, channel < kChannelCount ? channel : 0, kind, body);
}

void NetworkWorld::flushOutbox(Transport& t, PeerId peer, Outbox& box) {
    for (uint8_t ch = 0; ch < kChannelCount; ++ch) {
        if (!box.open[ch].empty()) {
            box.packets[ch].push_back(std::move(box.open[ch]));
            box.open[ch].clear();
        }
        for (auto& p : box.packets[ch]) t.send(peer, ch, p);
        box.packets[ch].clear();
    }
}

// ---- frame points ----------------------------------------------------------------------

void NetworkWorld::frameBegin() {
    // Stopped first, because the callback reads server_ and client_, which polling uses and may
    // reset.
    keepAlive_.stop();
    if (server_) pollServer();
    if (client_) pollClient();
    // sceneLoaded() sets this to 2, so the next two frames start the answering again after their
    // polling; frameEnd() stops it each time.
    if (answeredFramesLeft_ > 0) {
        --answeredFramesLeft_;
        answerWhileBusy();
    }
}

// Keeps the peers answered while a load or a wait holds the game up, so that they do not take this
// end for gone. The callback tests both pointers itself, since either end may be missing.
void NetworkWorld::answerWhileBusy() {
    if (!server_ && !client_) return;
    keepAlive_.start([this] {
        if (server_) server_->keepAlive();
        if (client_) client_->keepAlive();
    });
}

void NetworkWorld::waiting(bool begins) {
    if (begins)
        answerWhileBusy();
    else
        keepAlive_.stop();
}

void NetworkWorld::frameEnd() {
    keepAlive_.stop();
    sendPings();
    if (server_) {
        sendUpdates(false);
        for (auto& [peer, box] : serverOut_) flushOutbox(*server_, peer, box);
        // Refused peers were sent their reason when they were refused; the disconnect is held back
        // until here so that the message goes ahead of it.
        for (PeerId p : refusing_) server_->disconnect(p);
        refusing_.clear();
        server_->flush();
    }
    // Before the connection is made there is no serverPeer_, so queued messages stay in clientOut_
    // and only the transport itself is flushed.
    if (client_ && connected_) {
        flushOutbox(*client_, serverPeer_, clientOut_);
        client_->flush();
    } else if (client_) {
        client_->flush();
    }
}

// How long an unreliably sent variable must stay unchanged before it goes again, reliably.
constexpr double kSettleAfter = 0.5;

// Walks the behaviours of each server object and sends the variables whose dirty bits are set, at
// most once per send interval, to the ready remote connections. force skips the interval, but not
// the wait before the reliable repeat.
void NetworkWorld::sendUpdates(bool force) {
    if (!server_) return;
    double now = engine_.time().unscaledTime();
    std::vector<NetworkConnection*> ready;
    // The host's client uses the server's own objects, and a peer that is not ready gets the full
    // state with its Spawn, so neither needs updates.
    for (auto& [cid, c] : conns_)
        if (c->ready_ && !c->local_) ready.push_back(c.get());
    for (auto& [netId, id] : objects_) {
        if (!id->onServer_) continue;
        const auto objectId = netId;  // a copy: older compilers cannot capture a structured binding
        const auto& bs = id->behaviours();
        for (size_t i = 0; i < bs.size(); ++i) {
            NetworkBehaviour* b = bs[i];
            // One update of the variables in `mask` to every ready connection. `floor`: whether
            // it counts toward the payload floor (what changes put out) or only the layer's bytes.
            auto send = [&](uint8_t channel, uint32_t mask, bool floor) {
                if (ready.empty()) return;
                NetWriter w;
                w.writePacked(objectId);
                w.writePacked(static_cast<uint32_t>(i));
                size_t addressing = w.size();
                b->writeUpdate(w, mask);
                for (auto* c : ready) queueTo(*c, channel, MsgKind::Update, w, floor ? addressing : w.size());
            };
            if (b->dirtyBits_ == 0) {
                // Variables sent unreliably go once more, reliably, when they have stopped
                // changing: a lost last update would otherwise leave the copies on an older
                // value for as long as it stays the same (a parked car where it was pushed from).
                if (b->settleBits_ == 0 || now < b->settleAt_) continue;
                // Sent on channel 0, the reliable one, so one repeat is enough. floor is false
                // because these values were counted when they first went out.
                uint32_t mask = b->settleBits_;
                b->settleBits_ = 0;
                send(0, mask, false);
                continue;
            }
            // With an interval of 0.1 and the last send at 10.0, a change at 10.05 waits and goes
            // at 10.1; the 1e-9 keeps a rounding error from holding it back one more frame. The
            // bits stay set meanwhile, so several changes share one update.
            if (!force && now - b->lastSendTime_ < static_cast<double>(b->networkSendInterval()) - 1e-9) continue;
            uint32_t mask = b->dirtyBits_;
            // Cleared even when nobody is ready: a peer that gets ready later receives the full
            // state.
            b->dirtyBits_ = 0;
            b->lastSendTime_ = now;
            if (b->networkChannel() != 0) {
                // The bits add up and the wait starts over with each send: sent at 10.1 and again
                // at 10.3, the reliable repeat is due at 10.8.
                b->settleBits_ |= mask;
                b->settleAt_ = now + kSettleAfter;
            }
            send(b->networkChannel(), mask, true);
        }
    }
}

// The frames after a load that are answered too: its components' starts, its first draw.
constexpr int kAnsweredFramesAfterLoad = 2;

// The load that follows may hold the frame up, so the peers are kept answered from here.
// Connections stop being ready, and receive no spawns, updates or calls until they report ready
// again for the new scene.
void NetworkWorld::sceneUnloading(Scene&) {
    answerWhileBusy();
    if (server_)
        for (auto& [cid, c] : conns_) c->ready_ = false;
    if (clientActive_ && !local_) clientConn_.ready_ = false;
}

// On a server this orders the scene on each remote client, ready or not, and lets the host's own
// client carry on at once. On a remote client it matters only for the scene the server ordered.
void NetworkWorld::sceneLoaded(Scene& scene) {
    answeredFramesLeft_ = kAnsweredFramesAfterLoad;
    // Loaded outside a frame (start-up, tests): nobody is busy until the next frame begins.
    if (!engine_.inFrame()) keepAlive_.stop();
    if (server_) {
        // Every scene the server loads while it serves is ordered on its clients.
        NetWriter w;
        w.writeString(scene.name());
        for (auto& [cid, c] : conns_)
            if (!c->local_) queueTo(*c, 0, MsgKind::Scene, w);
        if (local_ && manager_)
            if (auto it = conns_.find(0); it != conns_.end()) manager_->onClientSceneChanged(*it->second);
        return;
    }
    // Another scene, such as one the game loads by itself, does not count as the server's. The
    // order is cleared before the manager is called, so it is reported once.
    if (clientActive_ && orderedScene_ && *orderedScene_ == scene.name()) {
        orderedScene_.reset();
        if (manager_) manager_->onClientSceneChanged(clientConn_);
    }
}

// ---- server: transport events ------------------------------------------------------------

void NetworkWorld::pollServer() {
    dropIdleConnections();
    TransportEvent ev;
    // server_ is tested on every turn, as a handler may stop the server.
    while (server_ && server_->poll(ev)) {
        switch (ev.type) {
            case TransportEvent::Type::Connected: serverConnected(ev.peer, ev.handshake); break;
            case TransportEvent::Type::Disconnected: serverDisconnected(ev.peer); break;
            case TransportEvent::Type::Received: {
                auto it = connOfPeer_.find(ev.peer);
                if (it == connOfPeer_.end()) break;  // a refused peer on its way out
                const int connId = it->second;       // `it` does not outlive a close
                auto cit = conns_.find(connId);
                if (cit == conns_.end()) break;
                NetworkConnection& c = *cit->second;
                refill(c);
                c.bytesReceived_ += ev.data.size();
                // The size is charged before anything is decoded, so a peer over its byte limit
                // costs no parsing.
                c.allowance_.bytes -= static_cast<double>(ev.data.size());
                if (c.allowance_.bytes < 0)
                    closeAbusive(c, fmt::format("sent more than {} KiB a second",
                                                static_cast<int>(peerlimits::kBytesPerSecond / 1024)));
                else if (ev.data.size() > wire::kMaxPacketFromClient)
                    dropped(&c, fmt::format("packet of {} bytes is over the limit of {}", ev.data.size(),
                                            wire::kMaxPacketFromClient));
                else
                    receiveOnServer(c, ev.data);  // closes the connection itself if it went past a limit
                // receiveOnServer() finishes a close by itself, and then the id is gone here. This
                // catches the two branches above it, which can only mark the connection.
                if (auto still = conns_.find(connId);
                    server_ && still != conns_.end() && !still->second->closing_.empty())
                    finishClose(*still->second);
                break;
            }
        }
    }
}

// An empty version and one that versionCode() cannot read both give 0, so a server without a
// version admits the clients that send 0.
uint32_t NetworkWorld::versionWord() const {
    const std::string& version = service_.settings().gameVersion;
    return version.empty() ? 0 : lan::versionCode(version).value_or(0);
}

// For a peer that never became a connection, which is why it uses an outbox of its own and not
// queueTo(). The disconnect waits for frameEnd(); until then the peer's packets find no entry in
// connOfPeer_ and are skipped.
void NetworkWorld::refuseAtDoor(PeerId peer, const std::string& reason) {
    NetWriter w;
    w.writeString(reason);
    Outbox box;
    append(box, 0, MsgKind::Refused, w);
    flushOutbox(*server_, peer, box);
    refusing_.push_back(peer);
}

// Refused peers have no connection and so no budget of their own. The budget is kept by host
// without the port, so that coming back from new ports draws on the same one.
void NetworkWorld::doorLog(const std::string& address, std::string line) {
    // A host already in the table keeps its budget; a new one that would be the 1025th empties the
    // table first, which bounds its size.
    if (doorLog_.size() >= kDoorLogAddresses && !doorLog_.count(hostOf(address))) doorLog_.clear();
    auto [entry, fresh] = doorLog_.try_emplace(hostOf(address), peerLogBudget());
    LineBudget& budget = entry->second;
    if (budget.take(engine_.time().unscaledTime()))
        log().warning("{}", withLeftOut(std::move(line), budget.takeLeftOut()));
}

// Three checks in turn: version, total places, places per address. A peer that passes them gets an
// id and its entries in conns_ and connOfPeer_ before the manager hears of it, so the manager can
// send to it at once.
void NetworkWorld::serverConnected(PeerId peer, uint32_t handshake) {
    const std::string address = server_->peerAddress(peer);
    // A client of another version would misread what we send (and we what it sends).
    if (handshake != versionWord()) {
        doorLog(address, fmt::format("Refused {}: it runs version {}, this server {}", address,
                                     lan::versionText(handshake), lan::versionText(versionWord())));
        refuseAtDoor(peer, std::string(lan::kVersionRefusal) + lan::versionText(versionWord()));
        return;
    }
    // The host's own client takes none of the places: with a limit of 16, the 17th remote peer is
    // refused.
    size_t remote = 0, fromThere = 0;
    for (auto& [cid, c] : conns_) {
        if (c->local_) continue;
        ++remote;
        fromThere += hostOf(c->address_) == hostOf(address);
    }
    if (remote >= static_cast<size_t>(maxConnections_)) {
        doorLog(address, fmt::format("Refused {}: the server is full ({} connections)", address, maxConnections_));
        refuseAtDoor(peer, std::string(refusal::kServerFull));
        return;
    }
    const int perAddress = std::max(1, service_.settings().connectionsPerAddress);
    if (fromThere >= static_cast<size_t>(perAddress)) {
        doorLog(address,
                fmt::format("Refused {}: {} connections from {} already", address, fromThere, hostOf(address)));
        refuseAtDoor(peer, fmt::format("too many connections from your address ({})", perAddress));
        return;
    }
    auto conn = std::make_unique<NetworkConnection>();
    conn->id_ = nextConnId_++;
    conn->peer_ = peer;
    conn->address_ = address;
    conn->connectedAt_ = realSeconds();
    conn->logBudget_ = peerLogBudget();
    NetworkConnection& c = *conn;
    conns_[c.id_] = std::move(conn);
    connOfPeer_[peer] = c.id_;
    log().info("Connection {} from {}", c.id_, c.address_);
    // While a load is pending nothing is sent, as sceneLoaded() will order the new scene on this
    // connection too. Without an online scene the client stays where it is.
    if (manager_ && !manager_->onlineScene.empty() && !engine_.sceneLoadPending()) {
        NetWriter w;
        w.writeString(engine_.activeScene().name());
        queueTo(c, 0, MsgKind::Scene, w);
    }
    if (manager_) manager_->onServerConnect(c);
}

// How a single connection ends, both for the transport's Disconnected event and for finishClose().
// The connection stays in conns_ until the last line, so the manager can still use it and its
// players; references to it are dead after that.
void NetworkWorld::serverDisconnected(PeerId peer) {
    auto it = connOfPeer_.find(peer);
    // A refused peer, or one closed earlier, has no entry any more, and its later Disconnected
    // event ends here.
    if (it == connOfPeer_.end()) return;
    int id = it->second;
    connOfPeer_.erase(it);
    serverOut_.erase(peer);
    auto cit = conns_.find(id);
    if (cit == conns_.end()) return;
    NetworkConnection& c = *cit->second;
    const uint64_t leftOut = c.logBudget_.takeLeftOut();
    if (leftOut)
        log().info("Connection {} ({}) closed; {} line(s) it caused were not logged", c.id_, c.address_, leftOut);
    else
        log().info("Connection {} ({}) closed", c.id_, c.address_);
    if (manager_)
        manager_->onServerDisconnect(c);
    else
        destroyPlayers(c);
    // Whatever else it owned goes too: nobody is left to drive it.
    std::vector<GameObject*> owned;
    // Owner pointers are cleared before the connection is freed. The objects are gathered first,
    // so that destroying them cannot disturb the loop over objects_.
    for (auto& [netId, obj] : objects_)
        if (obj->owner_ == &c) {
            obj->owner_ = nullptr;
            owned.push_back(&obj->gameObject());
        }
    for (GameObject* o : owned) engine_.destroy(*o);
    conns_.erase(id);
}

// ---- client: transport events ------------------------------------------------------------

void NetworkWorld::pollClient() {
    TransportEvent ev;
    while (client_ && client_->poll(ev)) {
        switch (ev.type) {
            case TransportEvent::Type::Connected:
                // Set before the manager's event, because clientReady() and addPlayerRequest()
                // fail while this is false.
                connected_ = true;
                serverPeer_ = ev.peer;
                log().info("Client connected to {}", serverAddress_);
                if (manager_) manager_->onClientConnect(clientConn_);
                break;
            case TransportEvent::Type::Disconnected:
                // connected_ and the code separate three endings: ended by the host, lost after
                // connecting, and never reached. Only the last is logged as an error.
                if (connected_ && ev.code == refusal::kGameEndedCode)
                    clientLost("The server " + serverAddress_ + " ended the game", false,
                               NetworkConnection::End::HostEnded);
                else
                    clientLost(connected_ ? "Lost the connection to the server " + serverAddress_
                                          : "Could not connect to " + serverAddress_,
                               !connected_, NetworkConnection::End::Lost);
                return;
            case TransportEvent::Type::Received:
                if (ev.data.size() > wire::kMaxPacketFromServer) {
                    dropped(nullptr, fmt::format("packet of {} bytes is over the limit", ev.data.size()));
                    break;
                }
                receiveOnClient(ev.data);
                break;
        }
    }
    // Checked after the events, so an answer that arrives in the last frame still counts.
    if (client_ && !connected_ && engine_.time().unscaledTime() > connectDeadline_)
        clientLost("Could not connect to " + serverAddress_ + ": no answer", true, NetworkConnection::End::Lost);
}

// ---- decoding ------------------------------------------------------------------------------

void NetworkWorld::refill(NetworkConnection& c) {
    using namespace peerlimits;
    double now = engine_.time().unscaledTime();
    NetworkConnection::Allowance& a = c.allowance_;
    if (a.at < 0) {
        a = {kMessageBurst, kByteBurst, kAddPlayerBurst, kWorkBurst, now};
        return;
    }
    double dt = std::max(0.0, now - a.at);
    a.at = now;
    // Each bucket gains its rate times dt and stops at its burst. If the rate were 100 and the
    // burst 150, a bucket at 120 would hold 150 after half a second, not 170.
    a.messages = std::min(kMessageBurst, a.messages + dt * kMessagesPerSecond);
    a.bytes = std::min(kByteBurst, a.bytes + dt * kBytesPerSecond);
    a.addPlayers = std::min(kAddPlayerBurst, a.addPlayers + dt * kAddPlayersPerSecond);
    a.work = std::min(kWorkBurst, a.work + dt * kWorkPerSecond);
}

// Takes units of work from a peer and tells the caller whether to go on. Two limits apply: the sum
// for one packet, and the bucket that refill() tops up over time. The host's client is not
// charged, and a connection already closing gets false at once.
bool NetworkWorld::charge(NetworkConnection& c, double units, std::string_view what) {
    using namespace peerlimits;
    if (c.local_ || !c.closing_.empty()) return c.closing_.empty();
    c.allowance_.work -= units;
    c.packetWork_ += units;
    if (c.packetWork_ > kWorkPerPacket)
        closeAbusive(c,
                     fmt::format("asked for more work in one packet than the server does for a peer ({}: {:.0f} units "
                                 "of {:.0f})",
                                 what, c.packetWork_, kWorkPerPacket));
    else if (c.allowance_.work < 0)
        closeAbusive(c,
                     fmt::format("asked for more work than the server does for a peer in a second ({}; {:.0f} units a "
                                 "second)",
                                 what, kWorkPerSecond));
    return c.closing_.empty();
}

// Only marks the connection; the first reason stands and later calls do nothing. The text follows
// \"it\" in the log line and is also sent to the player, so it has to start with a verb.
void NetworkWorld::closeAbusive(NetworkConnection& c, std::string why) {
    if (!c.closing_.empty() || c.local_) return;
    log().warning("Closing connection {} ({}): it {} ({} messages, {} bytes received)", c.id_, c.address_, why,
                  c.messagesReceived_, c.bytesReceived_);
    c.closing_ = std::move(why);
}

// Outside the decoders, which still hold the connection: tell the peer why, then treat it as gone.
void NetworkWorld::finishClose(NetworkConnection& c) {
    // Copied, because serverDisconnected() frees the connection; callers must not use c after this
    // method.
    PeerId peer = c.peer_;
    NetWriter w;
    w.writeString(std::string(refusal::kRemovedPrefix) + c.closing_);
    // An outbox of its own: what is still queued for the peer in serverOut_ is thrown away by
    // serverDisconnected(), and only this reason is sent.
    Outbox box;
    append(box, 0, MsgKind::Refused, w);
    flushOutbox(*server_, peer, box);
    refusing_.push_back(peer);
    serverDisconnected(peer);
}

// Counts and logs a message that was not accepted. from is null on a client, where the server is
// the sender and nothing is counted. Going past kBadMessages marks the connection for closing,
// which the caller then carries out.
void NetworkWorld::dropped(NetworkConnection* from, const std::string& what) {
    if (from && ++from->badMessages_ > peerlimits::kBadMessages)
        closeAbusive(*from, fmt::format("sent more than {} bad messages", peerlimits::kBadMessages));
    std::string who = from ? fmt::format("connection {} ({})", from->id_, from->address_)
                           : "the server " + serverAddress_;
    peerLog(from, LogLevel::Warning, fmt::format("Dropped a message from {}: {}", who, what));
}

// A null from stands for the server as a client sees it, whose budget is in clientConn_. Lines
// past the budget are left out, and their number goes out with the next line that fits.
void NetworkWorld::peerLog(NetworkConnection* from, LogLevel level, std::string line) {
    NetworkConnection& c = from ? *from : clientConn_;
    if (c.local_) {
        log().write(level, std::move(line));
        return;
    }
    if (c.logBudget_.take(engine_.time().unscaledTime()))
        log().write(level, withLeftOut(std::move(line), c.logBudget_.takeLeftOut()));
}

LineBudget NetworkWorld::peerLogBudget() const {
    const NetworkSettings& s = service_.settings();
    return LineBudget(s.peerLogBurst, s.peerLogPerSecond);
}

double NetworkWorld::playerRequestDeadline() const {
    // A client loading the ordered scene says nothing for as long as the load takes, which the
    // peer timeout already allows.
    const NetworkSettings& s = service_.settings();
    // With a peer timeout of 10 s the deadline is at least 20 s, even if the setting is lower.
    return std::max(s.playerRequestDeadline, 2 * s.peerTimeout);
}

// Closes remote peers that connected but asked for no player in time, and those marked for closing
// since the last poll. Ids are collected first, as finishClose() erases from conns_; each is
// looked up again because closing one runs the manager's code, which may end others or the server.
void NetworkWorld::dropIdleConnections() {
    const double now = realSeconds(), deadline = playerRequestDeadline();
    std::vector<int> closing;
    for (auto& [cid, c] : conns_) {
        if (c->local_) continue;
        if (!c->askedForPlayer_ && c->closing_.empty() && now - c->connectedAt_ > deadline)
            closeAbusive(*c, fmt::format("asked for no player within {:g} s of connecting", deadline));
        if (!c->closing_.empty()) closing.push_back(cid);
    }
    for (int cid : closing)
        if (auto it = conns_.find(cid); server_ && it != conns_.end()) finishClose(*it->second);
}

// Entries get the same window on a rising clock, so the oldest is at the front. The size limit
// here and the expiry in goneLately() both rely on that order.
void NetworkWorld::rememberGone(NetworkConnection& c, uint32_t netId) {
    c.gone_.push_back({netId, engine_.time().unscaledTime() + peerlimits::kLateMessageWindow});
    if (c.gone_.size() > peerlimits::kGoneRemembered) c.gone_.pop_front();
}

bool NetworkWorld::goneLately(NetworkConnection& c, uint32_t netId) {
    double now = engine_.time().unscaledTime();
    while (!c.gone_.empty() && c.gone_.front().until < now) c.gone_.pop_front();
    return std::any_of(c.gone_.begin(), c.gone_.end(),
                       [&](const NetworkConnection::Gone& g) { return g.netId == netId; });
}

// Gives true so that the caller can return it: the message counts as handled and is not added to
// the bad ones.
bool NetworkWorld::lateFor(NetworkConnection& c, uint32_t netId, std::string_view what) {
    std::string who = &c == &clientConn_ ? "the server " + serverAddress_
                                         : fmt::format("connection {} ({})", c.id_, c.address_);
    log().debug("A late {} from {} for object {}, destroyed a moment ago; dropped", what, who, netId);
    return true;
}

// Splits a packet into its messages: one byte of kind, a packed length, then the body. The
// packet's own work limit starts from 0 here. A handler may free the connection, so after each
// message it is looked up by id before from is touched again.
void NetworkWorld::receiveOnServer(NetworkConnection& from, std::span<const uint8_t> packet) {
    const int cid = from.id_;
    refill(from);
    from.packetWork_ = 0;
    NetReader r(packet);
    while (!r.atEnd() && from.closing_.empty()) {
        uint8_t kind = 0;
        uint32_t len = 0;
        std::span<const uint8_t> body;
        // Once the framing is broken, the start of the next message cannot be found, so the rest
        // of the packet is skipped.
        if (!r.readU8(kind) || !r.readPacked(len) || !r.readBytes(len, body)) {
            dropped(&from, "bad framing: " + r.error());
            break;
        }
        ++from.messagesReceived_;
        // Taken before the handler runs: a bucket at 1.5 allows one message, leaving 0.5, and the
        // next one closes the connection.
        if (--from.allowance_.messages < 0) {
            closeAbusive(from, fmt::format("sent more than {} messages a second",
                                           static_cast<int>(peerlimits::kMessagesPerSecond)));
            break;
        }
        // The handler gets a reader over this body alone, so it cannot run on into the next
        // message.
        NetReader br(body);
        MsgKind k = static_cast<MsgKind>(kind);
        if (!charge(from, 1, "messages")) break;
        if (k == MsgKind::AddPlayer && --from.allowance_.addPlayers < 0) {
            closeAbusive(from, fmt::format("asked for more than {} players in a burst",
                                           static_cast<int>(peerlimits::kAddPlayerBurst)));
            break;
        }
        if (!serverMessage(from, k, br)) dropped(&from, fmt::format("{} message: {}", kindName(k), br.error()));
        if (!server_ || conns_.find(cid) == conns_.end()) return;  // the message stopped the server
    }
    // Done after the loop, when no decoder needs the connection any more; from is dead after this
    // call.
    if (!from.closing_.empty()) finishClose(from);
}

// Reads the same framing as receiveOnServer(), without the budgets. A Refused message ends the
// client, so the loop stops as soon as clientActive_ is false.
void NetworkWorld::receiveOnClient(std::span<const uint8_t> packet) {
    NetReader r(packet);
    while (!r.atEnd()) {
        uint8_t kind = 0;
        uint32_t len = 0;
        std::span<const uint8_t> body;
        if (!r.readU8(kind) || !r.readPacked(len) || !r.readBytes(len, body)) {
            dropped(nullptr, "bad framing: " + r.error());
            return;
        }
        NetReader br(body);
        MsgKind k = static_cast<MsgKind>(kind);
        if (!clientMessage(k, br)) dropped(nullptr, fmt::format("{} message: {}", kindName(k), br.error()));
        if (!clientActive_) return;
    }
}

// False means a bad message, with the reason left in r, and receiveOnServer() then counts it. A
// handler that has dealt with the trouble itself returns true, or it would be counted twice.
bool NetworkWorld::serverMessage(NetworkConnection& from, MsgKind kind, NetReader& r) {
    switch (kind) {
        case MsgKind::Command: return onCommand(from, r);
        case MsgKind::Ready: return r.expectEnd() && onReady(from);
        case MsgKind::AddPlayer: return onAddPlayer(from, r);
        case MsgKind::Ping: {
            bool ok = false;
            answerPing(&from, r, ok);
            return ok;
        }
        case MsgKind::Pong: return onPong(from, r);
        case MsgKind::ClientRpc:
        case MsgKind::Scene:
        case MsgKind::Spawn:
        case MsgKind::Destroy:
        case MsgKind::Update:
        case MsgKind::Refused:
        case MsgKind::Owner: return r.fail("not a message a client may send");
    }
    // Reached by a byte that is no MsgKind, as each kind returns inside the switch.
    return r.fail(fmt::format("unknown message kind {}", static_cast<int>(kind)));
}

bool NetworkWorld::clientMessage(MsgKind kind, NetReader& r) {
    switch (kind) {
        case MsgKind::Scene: return onScene(r);
        case MsgKind::Spawn: return onSpawn(r);
        case MsgKind::Destroy: return onDestroy(r);
        case MsgKind::Update: return onUpdate(r);
        case MsgKind::ClientRpc: return onClientRpc(r);
        case MsgKind::Refused: return onRefused(r);
        case MsgKind::Owner: return onOwner(r);
        case MsgKind::Ping: {
            bool ok = false;
            answerPing(nullptr, r, ok);
            return ok;
        }
        case MsgKind::Pong: return onPong(clientConn_, r);
        case MsgKind::Command: log().error("A command arrived where no server is active; ignored"); return true;
        case MsgKind::Ready:
        case MsgKind::AddPlayer: return r.fail("not a message a server sends");
    }
    return r.fail(fmt::format("unknown message kind {}", static_cast<int>(kind)));
}

// A destroyed object can still be in the table until its identity is torn down. It counts as
// missing here, so null covers unknown and dying objects alike.
NetworkIdentity* NetworkWorld::object(uint32_t netId) const {
    auto it = objects_.find(netId);
    return it == objects_.end() || it->second->gameObject().destroyed() ? nullptr : it->second;
}

// Matches the kind as well as the hash, so a Command from the wire cannot reach a client call that
// has the same hash, nor the other way round.
RemoteCallBase* NetworkWorld::findCall(NetworkIdentity& id, CallKind kind, uint32_t hash) const {
    for (NetworkBehaviour* b : id.behaviours())
        for (RemoteCallBase* c : b->calls_)
            if (c->kind() == kind && c->hash() == hash) return c;
    return nullptr;
}

// Reads the call's hash, the object's net id and then the arguments, as sendCommand() writes them.
// The sender must own the object, and the call's cost is paid before its body runs.
bool NetworkWorld::onCommand(NetworkConnection& from, NetReader& r) {
    uint32_t hash = 0, netId = 0;
    if (!r.readFixed32(hash) || !r.readPacked(netId)) return false;
    NetworkIdentity* id = object(netId);
    if (!id || !id->onServer_) {
        // An honest owner keeps reporting on its car until it hears that the car is gone.
        auto it = objects_.find(netId);
        bool dying = it != objects_.end() && it->second->owner_ == &from;  // destroyed this frame
        if (dying || goneLately(from, netId)) return lateFor(from, netId, "command");
        return r.fail(fmt::format("unknown net id {}", netId));
    }
    RemoteCallBase* call = findCall(*id, CallKind::Command, hash);
    if (!call) return r.fail(fmt::format("unknown command hash {:08x} for object {}", hash, netId));
    if (id->owner_ != &from) {
        // Counted and capped like a bad message: a stream of these is an attack, not a mistake.
        dropped(&from, fmt::format("Command {} on object {} refused: sent by connection {}, which does not own it",
                                   call->name(), netId, from.id_));
        // True, because dropped() has counted it already.
        return true;
    }
    // Charged before the body runs: past the budget the work is not done.
    if (call->workCost() && !charge(from, call->workCost(), call->name())) return true;
    if (!call->dispatch(r)) return r.fail(fmt::format("{}: {}", call->name(), r.error()));
    return true;
}

// Turns on what the peer receives and sends it the objects that exist already. A repeated Ready
// does nothing more; sceneUnloading() clears the flag, so each new scene brings one full set.
bool NetworkWorld::onReady(NetworkConnection& from) {
    if (from.ready_) return true;
    // Every object of the scene goes to the peer with its full state.
    if (!charge(from, peerlimits::kBuildObjectCost, "ready")) return true;
    from.ready_ = true;
    for (auto& [netId, id] : objects_)
        if (id->onServer_ && !id->gameObject().destroyed()) sendSpawn(*id, from);
    return true;
}

// The attached data has no length of its own: it is the rest of the body, and without the flag the
// body must end. The manager gets null for no data, and a reader with nothing in it for data that
// is empty.
bool NetworkWorld::onAddPlayer(NetworkConnection& from, NetReader& r) {
    uint32_t slot = 0;
    bool hasData = false;
    if (!r.readPacked(slot) || !r.readBool(hasData)) return false;
    if (slot >= kMaxPlayerSlots) return r.fail(fmt::format("player slot {} is out of range", slot));
    std::span<const uint8_t> data;
    if (hasData && !r.readBytes(r.remaining(), data)) return false;
    if (!hasData && !r.expectEnd()) return false;
    // Set for a well-formed request even if it is refused below, and from then on
    // dropIdleConnections() leaves the peer alone.
    from.askedForPlayer_ = true;
    if (from.playerObject(static_cast<int>(slot))) return r.fail(fmt::format("player slot {} is taken", slot));
    if (!manager_) return r.fail("no network manager");
    if (!charge(from, peerlimits::kBuildObjectCost, "add-player")) return true;
    NetReader extra(data);
    manager_->onServerAddPlayer(from, static_cast<int>(slot), hasData ? &extra : nullptr);
    return true;
}

bool NetworkWorld::onScene(NetReader& r) {
    std::string name;
    if (!r.readString(name) || !r.expectEnd()) return false;
    if (!engine_.hasScene(name)) return r.fail("unknown scene '" + name + "'");
    // The server sends objects only after a Ready, so the client has to report again once the load
    // is done. orderedScene_ is set before loadScene(), so that sceneLoaded() can recognise the
    // scene however soon it comes.
    clientConn_.ready_ = false;
    orderedScene_ = name;
    engine_.loadScene(name);
    return true;
}

// Used on both ends: the server checks before it gives out an id, the client before it builds.
// Without a manager any known template passes; with one it must be in spawnPrefabs too.
bool NetworkWorld::spawnable(const std::string& templateName) const {
    if (!engine_.hasTemplate(templateName)) return false;
    if (!manager_) return true;
    return std::find(manager_->spawnPrefabs.begin(), manager_->spawnPrefabs.end(), templateName) !=
           manager_->spawnPrefabs.end();
}

// Builds a copy of a server object. The fields are read and checked first, then the template is
// made and its behaviours compared with the message. The identity enters objects_ only near the
// end, so a failure leaves no entry behind.
bool NetworkWorld::onSpawn(NetReader& r) {
    uint32_t netId = 0, slotPlus1 = 0, ownerPlus1 = 0, count = 0;
    std::string tmpl;
    Vec3 pos;
    Quat rot;
    uint8_t flags = 0;
    if (!r.readPacked(netId) || !r.readString(tmpl) || !r.readVec3(pos) || !r.readQuat(rot) || !r.readU8(flags) ||
        !r.readPacked(slotPlus1) || !r.readPacked(ownerPlus1) || !r.readPacked(count))
        return false;
    if (netId == 0) return r.fail("net id 0");
    if (flags > 3) return r.fail(fmt::format("unknown flags {}", flags));
    // Slot and owner travel plus one, so that \"none\" fits an unsigned number: 0 is none, and
    // slot 31 arrives as 32.
    if (slotPlus1 > kMaxPlayerSlots) return r.fail("player slot out of range");
    if (ownerPlus1 > (1u << 30)) return r.fail("owner connection id out of range");
    if (count > kMaxBehavioursPerObject) return r.fail("too many behaviours");
    // A second entry would take the first one's place in the table, and updates and destroys would
    // no longer reach the first object.
    if (objects_.count(netId)) return r.fail(fmt::format("object {} exists already", netId));
    if (!spawnable(tmpl)) return r.fail("template '" + tmpl + "' is not registered as spawnable");
    // Check every behaviour's state before anything is built.
    std::vector<std::pair<std::string, std::span<const uint8_t>>> states;
    for (uint32_t i = 0; i < count; ++i) {
        std::string cls;
        uint32_t len = 0;
        std::span<const uint8_t> st;
        if (!r.readString(cls) || !r.readPacked(len) || !r.readBytes(len, st)) return false;
        states.emplace_back(std::move(cls), st);
    }
    if (!r.expectEnd()) return false;
    GameObject* o = engine_.instantiate(tmpl, pos, rot.normalized());
    if (!o) return r.fail("template '" + tmpl + "' could not be built");
    auto* id = o->getComponent<NetworkIdentity>();
    auto fail = [&](std::string why) {
        if (id) id->world_ = nullptr;
        engine_.destroy(*o);
        return r.fail(std::move(why));
    };
    if (!id) return fail("template '" + tmpl + "' has no network identity");
    const auto& bs = id->behaviours();
    // States are matched to behaviours by position, so both ends need the same behaviours in the
    // same order. The count and the type names are compared to make sure of it.
    if (bs.size() != states.size())
        return fail(
            fmt::format("template '{}' has {} networked behaviours, the message {}", tmpl, bs.size(), states.size()));
    for (size_t i = 0; i < bs.size(); ++i) {
        if (bs[i]->typeName() != states[i].first)
            return fail(fmt::format("behaviour {} is {}, the message says {}", i, bs[i]->typeName(), states[i].first));
        NetReader sr(states[i].second);
        // Each state has a reader of its own, and bytes left over are an error just as missing
        // ones are.
        if (!bs[i]->readFullState(sr) || !sr.expectEnd())
            return fail(fmt::format("full state of {}: {}", states[i].first, sr.error()));
    }
    id->world_ = this;
    id->netId_ = netId;
    id->templateName_ = tmpl;
    id->onClient_ = true;
    id->onServer_ = false;
    // The lowest bit is ownership, the next one the local player: 3 is this client's own player, 1
    // an object it owns that fills no slot, 0 an object it does not own.
    id->ownedHere_ = (flags & 1) != 0;
    id->localPlayer_ = (flags & 2) != 0;
    id->ownerId_ = static_cast<int>(ownerPlus1) - 1;
    id->playerSlot_ = static_cast<int>(slotPlus1) - 1;
    o->setName(objectName(*id));
    objects_[netId] = id;
    startCallbacks(*id, false, true);
    return true;
}

bool NetworkWorld::onDestroy(NetReader& r) {
    uint32_t netId = 0;
    if (!r.readPacked(netId) || !r.expectEnd()) return false;
    NetworkIdentity* id = object(netId);
    if (!id) return r.fail(fmt::format("unknown net id {}", netId));
    // Out of the table and without a world before the destroy, so identityDestroyed() has nothing
    // left to do. The id is remembered because an unreliable update may still be on its way.
    objects_.erase(netId);
    id->world_ = nullptr;
    engine_.destroy(id->gameObject());
    rememberGone(clientConn_, netId);
    return true;
}

bool NetworkWorld::onUpdate(NetReader& r) {
    uint32_t netId = 0, index = 0;
    if (!r.readPacked(netId) || !r.readPacked(index)) return false;
    NetworkIdentity* id = object(netId);
    if (!id && goneLately(clientConn_, netId)) return lateFor(clientConn_, netId, "update");  // overtook its destroy
    if (!id) return r.fail(fmt::format("unknown net id {}", netId));
    const auto& bs = id->behaviours();
    if (index >= bs.size()) return r.fail(fmt::format("object {} has no behaviour {}", netId, index));
    return bs[index]->readUpdate(r);
}

bool NetworkWorld::onClientRpc(NetReader& r) {
    uint32_t hash = 0, netId = 0;
    if (!r.readFixed32(hash) || !r.readPacked(netId)) return false;
    NetworkIdentity* id = object(netId);
    if (!id && goneLately(clientConn_, netId)) return lateFor(clientConn_, netId, "client call");
    if (!id) return r.fail(fmt::format("unknown net id {}", netId));
    // No owner check as in onCommand(): the server may call on any object it has spawned.
    RemoteCallBase* call = findCall(*id, CallKind::ClientRpc, hash);
    if (!call) return r.fail(fmt::format("unknown client call hash {:08x} for object {}", hash, netId));
    if (!call->dispatch(r)) return r.fail(fmt::format("{}: {}", call->name(), r.error()));
    return true;
}

bool NetworkWorld::onRefused(NetReader& r) {
    std::string why;
    if (!r.readString(why) || !r.expectEnd()) return false;
    // Kept whole, while endReason_ gets the shortened text. Both are set before clientLost(),
    // whose event handler may read them.
    clientRefusal_ = why;
    using End = NetworkConnection::End;
    bool full = why == refusal::kServerFull;
    // The reason is the server's own text: shown to the player, so kept to one line of sense.
    std::string reason = why.starts_with(refusal::kRemovedPrefix) ? why.substr(refusal::kRemovedPrefix.size()) : why;
    if (reason.size() > kShownReasonBytes) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character. If byte 200 is one and its
        // character begins at 199, the cut moves back to 199 and the whole character goes.
        size_t cut = kShownReasonBytes;
        while (cut > 0 && (static_cast<uint8_t>(reason[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        reason.resize(cut);
    }
    clientConn_.endReason_ = reason;
    clientLost("The server refused the connection: " + why, true, full ? End::ServerFull : End::Removed);
    return true;
}

// Changes the owner or slot of an object that is already here. Callbacks run only for what was
// gained; losing ownership or the local-player flag just changes the fields.
bool NetworkWorld::onOwner(NetReader& r) {
    uint32_t netId = 0, slotPlus1 = 0, ownerPlus1 = 0;
    uint8_t flags = 0;
    if (!r.readPacked(netId) || !r.readU8(flags) || !r.readPacked(slotPlus1) || !r.readPacked(ownerPlus1) ||
        !r.expectEnd())
        return false;
    if (flags > 3 || slotPlus1 > kMaxPlayerSlots || ownerPlus1 > (1u << 30)) return r.fail("bad flags or slot");
    NetworkIdentity* id = object(netId);
    if (!id) return r.fail(fmt::format("unknown net id {}", netId));
    bool wasOwned = id->ownedHere_, wasLocal = id->localPlayer_;
    id->ownedHere_ = (flags & 1) != 0;
    id->localPlayer_ = (flags & 2) != 0;
    id->playerSlot_ = static_cast<int>(slotPlus1) - 1;
    id->ownerId_ = static_cast<int>(ownerPlus1) - 1;
    for (NetworkBehaviour* b : id->behaviours()) {
        if (id->ownedHere_ && !wasOwned) b->onStartAuthority();
        if (id->localPlayer_ && !wasLocal) b->onStartLocalPlayer();
    }
    return true;
}

// ---- round trips ------------------------------------------------------------------------

namespace {
// The sender's unscaled clock in whole milliseconds; the echo is compared with the same clock,
// so only differences matter and the wrap after 49 days is harmless.
uint32_t clockMs(const Engine& e) {
    // Goes through uint64_t because converting a double that is out of range for uint32_t is
    // undefined, while narrowing the integer wraps.
    return static_cast<uint32_t>(static_cast<uint64_t>(e.time().unscaledTime() * 1000.0));
}
// Longer than any connection lives through without timing out: an echo older than this is not
// of a ping this end sent.
constexpr uint32_t kLongestRoundTripMs = 60000;
// Each new sample moves the figure this far, so one slow frame does not make it jump.
constexpr double kRoundTripSmoothing = 0.25;
}  // namespace

// On the reliable channel: ENet throttles a busy peer's unreliable packets away first, and a
// round trip that never comes back measures nothing; a resent one counts the resend, as the
// player's own commands wait for it too.
void NetworkWorld::sendPings() {
    double now = engine_.time().unscaledTime();
    if (now < nextPingAt_) return;
    // Counted from now, so after a long stall one ping goes out and not all the missed ones.
    nextPingAt_ = now + kPingInterval;
    NetWriter w;
    w.writeFixed32(clockMs(engine_));
    if (server_)
        for (auto& [cid, c] : conns_)
            if (!c->local_ && c->closing_.empty()) queueTo(*c, 0, MsgKind::Ping, w, w.size());
    if (client_ && connected_) queueToServer(0, MsgKind::Ping, w);
}

// Sends the stamp back unchanged, since only the end that made it can compare it with its clock.
// from is null on a client. ok tells whether the ping was well formed, not whether an answer was
// queued.
void NetworkWorld::answerPing(NetworkConnection* from, NetReader& r, bool& ok) {
    uint32_t stamp = 0;
    ok = r.readFixed32(stamp) && r.expectEnd();
    if (!ok) return;
    NetWriter w;
    w.writeFixed32(stamp);
    if (from)
        queueTo(*from, 0, MsgKind::Pong, w, w.size());
    else if (client_ && connected_)
        queueToServer(0, MsgKind::Pong, w);
}

bool NetworkWorld::onPong(NetworkConnection& conn, NetReader& r) {
    uint32_t stamp = 0;
    if (!r.readFixed32(stamp) || !r.expectEnd()) return false;
    // Unsigned subtraction holds across the wrap: a stamp of 4294967290 and a clock at 10 give 16
    // ms. A stamp slightly ahead of the clock gives a huge number, which the check below leaves
    // out.
    uint32_t took = clockMs(engine_) - stamp;
    // A peer that sat busy (a slow load, a driven game waiting for its next request) answers
    // every ping that waited for it at once: the old ones measure nothing, and are no fault.
    if (took > kLongestRoundTripMs) {
        log().debug("An answer to a ping of {} ms ago from {}; not measured", took, conn.address());
        return true;
    }
    double sample = static_cast<double>(took);
    // The first sample is taken as it is. After that, a figure of 100 and a sample of 180 give 100
    // + 80 * 0.25 = 120.
    conn.roundTripMs_ = conn.roundTripMs_ < 0 ? sample
                                              : conn.roundTripMs_ + (sample - conn.roundTripMs_) * kRoundTripSmoothing;
    return true;
}

// ---- server: spawning and players ---------------------------------------------------------

std::string NetworkWorld::objectName(const NetworkIdentity& id) const {
    return fmt::format("{}#{}", id.templateName_, id.netId_);
}

// Written for one receiver: the flags say whether this peer owns the object, and the rest does not
// depend on the peer. The fields must keep the order in which onSpawn() reads them.
NetWriter NetworkWorld::spawnBody(NetworkIdentity& id, const NetworkConnection& to) const {
    NetWriter w;
    const Transform& t = id.gameObject().transform();
    w.writePacked(id.netId_);
    w.writeString(id.templateName_);
    w.writeVec3(t.position());
    w.writeQuat(t.rotation());
    bool owned = id.owner_ == &to;
    // For the owner of a player in slot 0 the flags are 3 and the slot goes out as 1; other peers
    // get flags 0 with the same slot.
    w.writeU8(static_cast<uint8_t>((owned ? 1 : 0) | (owned && id.playerSlot_ >= 0 ? 2 : 0)));
    w.writePacked(static_cast<uint32_t>(id.playerSlot_ + 1));
    w.writePacked(static_cast<uint32_t>(id.ownerId_ + 1));
    const auto& bs = id.behaviours();
    w.writePacked(static_cast<uint32_t>(bs.size()));
    for (NetworkBehaviour* b : bs) {
        w.writeString(b->typeName());
        NetWriter s;
        b->writeFullState(s);
        w.writePacked(static_cast<uint32_t>(s.size()));
        w.writeBytes(s.bytes());
    }
    return w;
}

// The short form of spawnBody() for an object the peer already has; onOwner() reads the fields in
// this order.
NetWriter NetworkWorld::ownerBody(NetworkIdentity& id, const NetworkConnection& to) const {
    NetWriter w;
    bool owned = id.owner_ == &to;
    w.writePacked(id.netId_);
    w.writeU8(static_cast<uint8_t>((owned ? 1 : 0) | (owned && id.playerSlot_ >= 0 ? 2 : 0)));
    w.writePacked(static_cast<uint32_t>(id.playerSlot_ + 1));
    w.writePacked(static_cast<uint32_t>(id.ownerId_ + 1));
    return w;
}

void NetworkWorld::sendSpawn(NetworkIdentity& id, NetworkConnection& to) {
    if (to.local_) return;
    queueTo(to, 0, MsgKind::Spawn, spawnBody(id, to));
}

// Runs all callbacks of one behaviour before it turns to the next, so a handler can count on the
// earlier steps of its own behaviour but not on those of later ones.
void NetworkWorld::startCallbacks(NetworkIdentity& id, bool server, bool client) {
    for (NetworkBehaviour* b : id.behaviours()) {
        if (server) b->onStartServer();
        if (client) {
            b->onStartClient();
            if (id.hasAuthority()) b->onStartAuthority();
            if (id.localPlayer_) b->onStartLocalPlayer();
        }
    }
}

// Gives an object its net id and announces it to the ready peers; 0 means failure. An object that
// is spawned already keeps its id and owner, and the call returns that id without sending
// anything.
uint32_t NetworkWorld::spawn(NetworkIdentity& id, NetworkConnection* owner) {
    if (!server_) {
        log().warning("Spawn of '{}' called where no server is active", id.gameObject().name());
        return 0;
    }
    if (id.netId_ != 0) return id.netId_;
    if (id.gameObject().parent()) {
        log().error("Only root objects can be spawned; '{}' has a parent", id.gameObject().name());
        return 0;
    }
    // An object that bears a template's name needs no template set beforehand. This has to come
    // before setName() below, which replaces the name.
    if (id.templateName_.empty() && engine_.hasTemplate(id.gameObject().name()))
        id.templateName_ = id.gameObject().name();
    if (!spawnable(id.templateName_)) {
        log().error("Object '{}' was not made from a template registered as spawnable ('{}')", id.gameObject().name(),
                    id.templateName_);
        return 0;
    }
    id.netId_ = nextNetId_++;
    id.world_ = this;
    id.onServer_ = true;
    id.onClient_ = local_;
    id.owner_ = owner;
    id.ownerId_ = owner ? owner->id_ : -1;
    // addPlayer() sets this again after the call. playerSlot_ is left alone, so the Spawn message
    // already carries the slot that addPlayer() chose.
    id.localPlayer_ = false;
    id.gameObject().setName(objectName(id));
    double now = engine_.time().unscaledTime();
    for (NetworkBehaviour* b : id.behaviours()) {
        // The Spawn message carries the full state, so earlier changes need no update, and the
        // first send interval starts now.
        b->dirtyBits_ = 0;
        b->lastSendTime_ = now;
    }
    objects_[id.netId_] = &id;
    // Queued before the callbacks, so variables that onStartServer() changes go out as updates to
    // an object the peer has been told of.
    for (auto& [cid, c] : conns_)
        if (c->ready_) sendSpawn(id, *c);
    startCallbacks(id, true, local_);
    return id.netId_;
}

// Binds an object to a slot of a connection, spawning it if needed. A taken slot is an error
// unless replace is set; then the old object lives on without a slot, still owned by the same
// connection.
bool NetworkWorld::addPlayer(NetworkConnection& conn, GameObject& player, int slot, bool replace) {
    if (!server_) {
        log().warning("Adding a player object called where no server is active");
        return false;
    }
    if (slot < 0 || slot >= kMaxPlayerSlots) {
        log().error("Player slot {} is out of range", slot);
        return false;
    }
    auto* id = player.getComponent<NetworkIdentity>();
    if (!id) {
        log().error("Player object '{}' has no network identity", player.name());
        return false;
    }
    auto it = std::find_if(conn.players_.begin(), conn.players_.end(), [&](auto& p) { return p.slot == slot; });
    if (it != conn.players_.end()) {
        if (!replace) {
            log().error("Connection {} already has a player object for slot {}", conn.id_, slot);
            return false;
        }
        if (auto* old = it->object ? it->object->getComponent<NetworkIdentity>() : nullptr) {
            old->playerSlot_ = -1;
            old->localPlayer_ = false;
            // Queued ahead of the new player's message on the same channel, so the peers see the
            // slot given up before it is filled.
            for (auto& [cid, c] : conns_)
                if (c->ready_ && old->spawned()) queueTo(*c, 0, MsgKind::Owner, ownerBody(*old, *c));
        }
        conn.players_.erase(it);
    }
    bool wasSpawned = id->spawned();
    id->owner_ = &conn;
    id->ownerId_ = conn.id_;
    // Set before spawn(), whose message reads it. The entry's net id stays 0 until the end of this
    // method, as a new object has none yet.
    id->playerSlot_ = slot;
    id->localPlayer_ = conn.local_;
    conn.players_.push_back({slot, &player, 0});
    if (!wasSpawned) {
        // spawn() resets the local-player flag for objects that are nobody's player yet.
        if (!spawn(*id, &conn)) {
            conn.players_.pop_back();
            return false;
        }
        id->playerSlot_ = slot;
        id->localPlayer_ = conn.local_;
        if (conn.local_)
            for (NetworkBehaviour* b : id->behaviours()) b->onStartLocalPlayer();
    } else {
        // The ready peers have the object already, so only its owner, slot and flags are sent.
        for (auto& [cid, c] : conns_)
            if (c->ready_) queueTo(*c, 0, MsgKind::Owner, ownerBody(*id, *c));
        if (conn.local_)
            for (NetworkBehaviour* b : id->behaviours()) b->onStartLocalPlayer();
    }
    conn.players_.back().netId = id->netId_;
    return true;
}

// Closes at once and not at the end of the frame, so conn is dead when this returns true. It gives
// false without a server, for the host's client and for a connection that is already closing.
bool NetworkWorld::removeConnection(NetworkConnection& conn, const std::string& reason) {
    if (!server_ || conn.local_ || !conn.closing_.empty()) return false;
    keepAlive_.stop();
    log().info("Removing connection {} ({}): {}", conn.id_, conn.address_, reason);
    // Must not be empty, since an empty closing_ means the connection is welcome.
    conn.closing_ = reason.empty() ? "removed" : reason;
    finishClose(conn);
    return true;
}

void NetworkWorld::destroyPlayers(NetworkConnection& conn) {
    // Worked on as a copy, because identityDestroyed() removes entries from players_ and would
    // upset a loop over it.
    auto players = conn.players_;
    conn.players_.clear();
    for (auto& p : players)
        if (p.object && engine_.findById(p.object->id())) engine_.destroy(*p.object);
}

NetworkConnection* NetworkWorld::connection(int id) const {
    auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : it->second.get();
}

// The pointers are to connections that conns_ owns, so they are good only until the connection
// closes. The host's own client is among them.
std::vector<NetworkConnection*> NetworkWorld::connections() const {
    std::vector<NetworkConnection*> out;
    for (auto& [cid, c] : conns_) out.push_back(c.get());
    return out;
}

// Keeps the table, the player lists and the peers in step when an object goes. It does nothing for
// an identity that is not in the table under its own id, which covers those that were taken out
// before their destroy.
void NetworkWorld::identityDestroyed(NetworkIdentity& id) {
    auto it = objects_.find(id.netId_);
    if (it == objects_.end() || it->second != &id) return;
    objects_.erase(it);
    if (id.onServer_ && server_) {
        NetWriter w;
        w.writePacked(id.netId_);
        for (auto& [cid, c] : conns_) {
            if (c->ready_) queueTo(*c, 0, MsgKind::Destroy, w);
            std::erase_if(c->players_, [&](auto& p) { return p.object == &id.gameObject(); });
        }
        // The owner may still send commands before it hears of this; onCommand() then treats them
        // as late.
        if (id.owner_ && !id.owner_->local_) rememberGone(*id.owner_, id.netId_);
    }
    id.world_ = nullptr;
}

// ---- client side ----------------------------------------------------------------------------

NetworkConnection* NetworkWorld::clientConnection() {
    if (!clientActive_) return nullptr;
    if (local_) return connection(0);
    return &clientConn_;
}

bool NetworkWorld::clientReady() {
    if (!clientActive_) {
        log().error("Ready called with no active client");
        return false;
    }
    // No message is needed: the host's client shares the server's objects, and the flag alone
    // counts it among the ready.
    if (local_) {
        if (auto* c = connection(0)) c->ready_ = true;
        return true;
    }
    if (!connected_) {
        log().error("Ready called before the client is connected");
        return false;
    }
    if (clientConn_.ready_) return true;
    clientConn_.ready_ = true;
    queueToServer(0, MsgKind::Ready, NetWriter());
    return true;
}

// Asks for a player object without waiting for one: true means the request was made, not that a
// player exists. On a host the manager is called within this call; a remote client queues a
// message that onAddPlayer() reads on the server.
bool NetworkWorld::addPlayerRequest(int slot, const NetWriter* data) {
    if (!clientActive_) {
        log().error("Add-player request with no active client");
        return false;
    }
    if (slot < 0 || slot >= kMaxPlayerSlots) {
        log().error("Player slot {} is out of range", slot);
        return false;
    }
    if (local_) {
        NetworkConnection* c = connection(0);
        if (!c || !manager_) return false;
        if (c->playerObject(slot)) {
            log().error("The host's client already has a player object for slot {}", slot);
            return false;
        }
        NetReader extra(data ? std::span<const uint8_t>(data->bytes()) : std::span<const uint8_t>());
        manager_->onServerAddPlayer(*c, slot, data ? &extra : nullptr);
        return true;
    }
    if (!connected_) {
        log().error("Add-player request before the client is connected");
        return false;
    }
    NetWriter w;
    w.writePacked(static_cast<uint32_t>(slot));
    w.writeBool(data != nullptr);
    if (data) w.writeBytes(data->bytes());
    queueToServer(0, MsgKind::AddPlayer, w);
    return true;
}

// ---- calls ------------------------------------------------------------------------------------

void NetworkWorld::sendCommand(NetworkBehaviour& b, const RemoteCallBase& call, const NetWriter& args,
                               const std::function<void()>& runHere) {
    if (!clientActive_) {
        log().error("Command {} called with no active client; dropped", call.name());
        return;
    }
    NetworkIdentity* id = b.identity();
    if (!id || !id->spawned()) {
        log().error("Command {} called on '{}', which is not a spawned networked object; dropped", call.name(),
                    b.gameObject().name());
        return;
    }
    // Nothing is sent for an object of this process's own server: the command runs at once if the
    // host's client owns the object. One with no owner or a remote owner is refused, as a peer's
    // command would be.
    if (id->onServer_) {
        if (local_ && id->owner_ && id->owner_->local_) {
            runHere();
            return;
        }
        log().warning("Command {} on object {} refused: the host's client does not own it", call.name(), id->netId_);
        return;
    }
    if (!connected_) {
        log().error("Command {} called before the client is connected; dropped", call.name());
        return;
    }
    // Ownership is not checked for a remote client's command on this end; onCommand() on the
    // server does that.
    NetWriter w;
    w.writeFixed32(call.hash());
    w.writePacked(id->netId_);
    w.writeBytes(args.bytes());
    queueToServer(call.channel(), MsgKind::Command, w);
}

void NetworkWorld::sendClientRpc(NetworkBehaviour& b, const RemoteCallBase& call, const NetWriter& args,
                                 const std::function<void()>& runHere) {
    if (!server_) {
        log().error("Client call {} called with no active server; dropped", call.name());
        return;
    }
    NetworkIdentity* id = b.identity();
    if (!id || !id->onServer_) {
        log().error("Client call {} called on '{}', which the server has not spawned; dropped", call.name(),
                    b.gameObject().name());
        return;
    }
    NetWriter w;
    w.writeFixed32(call.hash());
    w.writePacked(id->netId_);
    w.writeBytes(args.bytes());
    // Only peers that are ready now get the call. It is not kept for those who come later, whose
    // Spawn carries state but no calls.
    for (auto& [cid, c] : conns_)
        if (c->ready_ && !c->local_) queueTo(*c, call.channel(), MsgKind::ClientRpc, w);
    // The host's client receives no message, so the call's body runs here directly.
    if (local_) runHere();
}

// ---- start positions ----------------------------------------------------------------------------

void NetworkWorld::addStartPosition(GameObject& o) {
    // Entered once even if it is added again, so that no place takes two turns.
    if (std::find(startPositions_.begin(), startPositions_.end(), &o) == startPositions_.end())
        startPositions_.push_back(&o);
}

void NetworkWorld::removeStartPosition(GameObject& o) { std::erase(startPositions_, &o); }

// ---- reporting --------------------------------------------------------------------------------

TransportStats NetworkWorld::serverStats() const { return server_ ? server_->stats() : TransportStats{}; }
TransportStats NetworkWorld::clientStats() const { return client_ ? client_->stats() : TransportStats{}; }

nlohmann::json NetworkWorld::describe() const {
    using nlohmann::json;
    auto roundTrip = [](const NetworkConnection& c) {
        // Rounded to one decimal, so 23.456 becomes 23.5; a round trip not measured yet becomes
        // null.
        return c.roundTripMs() < 0 ? json(nullptr) : json(std::round(c.roundTripMs() * 10) / 10);
    };
    json out;
    out["server"] = server_ != nullptr;
    out["client"] = clientActive_;
    out["host"] = local_;
    out["connected"] = clientActive_ && (local_ || connected_);
    // On a server this is the port it is bound to, on a remote client the server's port it was
    // given.
    if (server_)
        out["port"] = server_->boundPort();
    else if (clientActive_ && !local_)
        out["port"] = serverPort_;
    else
        out["port"] = nullptr;
    out["address"] = clientActive_ && !local_ ? json(serverAddress_) : json(nullptr);
    json conns = json::array();
    for (auto& [cid, c] : conns_) {
        json players = json::array();
        for (auto& p : c->players_) players.push_back(p.netId);
        conns.push_back({{"id", c->id_},
                         {"address", c->address_},
                         {"ready", c->ready_},
                         {"local", c->local_},
                         {"playerObjects", players},
                         {"messagesReceived", c->messagesReceived_},
                         {"bytesReceived", c->bytesReceived_},
                         {"badMessages", c->badMessages_},
                         {"bytesQueued", c->bytesQueued_},
                         {"rttMs", roundTrip(*c)}});
    }
    out["connections"] = conns;
    // A client's own round trip to its server (0 on a host, null until measured or with no client).
    out["rttMs"] = clientActive_ ? (local_ ? json(0) : roundTrip(clientConn_)) : json(nullptr);
    json objs = json::array();
    for (auto& [netId, id] : objects_) {
        // Still in the table but already destroyed; object() treats such an entry as missing too.
        if (id->gameObject().destroyed()) continue;
        Vec3 p = id->gameObject().transform().position();
        int owner = id->ownerConnectionId();
        objs.push_back({{"netId", netId},
                        {"name", id->gameObject().name()},
                        {"template", id->templateName_},
                        {"owner", owner >= 0 ? json(owner) : json(nullptr)},
                        {"localPlayer", id->localPlayer_},
                        {"authority", id->hasAuthority()},
                        {"isServer", id->onServer_},
                        {"position", json::array({p.x, p.y, p.z})}});
    }
    out["objects"] = objs;
    return out;
}

}  // namespace ic
