/*
 * Owns the engine's one NetworkWorld and passes frame and scene events on to it, while of()
 * installs the service on first use.
 */
#include "platform/net/NetworkService.h"

#include "platform/core/Engine.h"
#include "platform/net/NetworkWorld.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic {

// The world is built last, so the service it receives already has its settings.
NetworkService::NetworkService(Engine& engine, NetworkSettings settings)
    : engine_(engine), settings_(std::move(settings)), world_(std::make_unique<NetworkWorld>(engine, *this)) {}

NetworkService::~NetworkService() = default;

NetworkService& NetworkService::of(Engine& engine) {
    if (auto* s = engine.service<NetworkService>()) return *s;
    return engine.addService(std::make_unique<NetworkService>(engine));
}

uint16_t NetworkService::mapPort(int gamePort) const {
    // With an override of 9000, 7777 becomes 9000 while 7778 stays 7778; other values are only
    // clamped, so 70000 gives 65535.
    if (gamePort == 7777 && settings_.gamePortOverride) return *settings_.gamePortOverride;
    return static_cast<uint16_t>(std::clamp(gamePort, 0, 65535));
}

nlohmann::json NetworkService::describe() const { return world_->describe(); }

void NetworkService::frameBegin() { world_->frameBegin(); }
void NetworkService::frameEnd() { world_->frameEnd(); }
void NetworkService::sceneUnloading(Scene& scene) { world_->sceneUnloading(scene); }
void NetworkService::sceneLoaded(Scene& scene) { world_->sceneLoaded(scene); }

}  // namespace ic
