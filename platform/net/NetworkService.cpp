/*
 * Runs the network world at the engine's frame and scene points and, while a server is active,
 * answers LAN discovery queries with a summary of it. frameBegin() polls the world first and only
 * then answers discovery, so the summary shows the connections as this frame's events left them.
 * The responder is made on the first frame with an active server and dropped on the first one
 * without.
 */
#include "platform/net/NetworkService.h"

#include "platform/core/Engine.h"
#include "platform/net/LanResponder.h"
#include "platform/net/NetworkWorld.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic {

namespace {
// A dedicated server started without --server-name.
constexpr const char* kUnnamedServer = "Dedicated server";
}  // namespace

NetworkService::NetworkService(Engine& engine, NetworkSettings settings)
    : engine_(engine), settings_(std::move(settings)), world_(std::make_unique<NetworkWorld>(engine, *this)) {}

NetworkService::~NetworkService() = default;

NetworkService& NetworkService::of(Engine& engine) {
    if (auto* s = engine.service<NetworkService>()) return *s;
    return engine.addService(std::make_unique<NetworkService>(engine));
}

// Only 7777 is remapped: with an override of 7800, 7777 gives 7800 and 9000 stays 9000. Other
// values are clamped, so -5 becomes 0 and 70000 becomes 65535.
uint16_t NetworkService::mapPort(int gamePort) const {
    if (gamePort == 7777 && settings_.gamePortOverride) return *settings_.gamePortOverride;
    return static_cast<uint16_t>(std::clamp(gamePort, 0, 65535));
}

nlohmann::json NetworkService::describe() const {
    nlohmann::json out = world_->describe();
    if (responder_ && responder_->isOpen()) {
        const auto& s = responder_->stats();
        out["discovery"] = {{"port", responder_->port()},
                            {"answered", s.answered},
                            {"malformed", s.malformed},
                            {"limited", s.limited}};
    } else {
        out["discovery"] = nullptr;
    }
    return out;
}

LanServerInfo NetworkService::serverInfo() const {
    LanServerInfo info;
    const NetworkManager* m = world_->manager();
    int remote = 0;
    for (NetworkConnection* c : world_->connections())
        if (!c->isLocal()) ++remote;
    // The host plays too: its own client is one of the players and not one of the connections.
    const int host = world_->isHost() ? 1 : 0;
    info.name = !settings_.serverName.empty() ? settings_.serverName
                : m && !m->serverName.empty() ? m->serverName
                                              : std::string(kUnnamedServer);
    info.night = m && m->night;
    info.players = remote + host;
    // The host's place comes on top of the connection limit: with a limit of 16, a host and two
    // remote peers show 3 of 17 players. Without a manager the limit is the current count.
    info.maxPlayers = (m ? m->maxConnections : remote) + host;
    info.version = settings_.gameVersion;
    info.gamePort = world_->boundPort();
    return info;
}

void NetworkService::answerDiscovery() {
    if (!world_->serverActive()) {
        // Dropping the responder here lets the next server start try the port again.
        responder_.reset();
        return;
    }
    if (!responder_) {
        // One try per server start: a port that cannot be bound leaves the server unlisted.
        responder_ = std::make_unique<LanResponder>(engine_.log());
        responder_->open(settings_.discoveryPort);
    }
    responder_->poll(engine_.time().unscaledTime(), [this] { return serverInfo(); });
}

void NetworkService::frameBegin() {
    world_->frameBegin();
    answerDiscovery();
}
void NetworkService::frameEnd() { world_->frameEnd(); }
void NetworkService::sceneUnloading(Scene& scene) { world_->sceneUnloading(scene); }
void NetworkService::sceneLoaded(Scene& scene) { world_->sceneLoaded(scene); }
void NetworkService::waiting(bool begins) { world_->waiting(begins); }

}  // namespace ic
