#pragma once
// The network layer's service: reads the transport at the start of every frame and flushes
// once at its end, so one frame's messages to one peer leave together.

#include "platform/core/Service.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/Transport.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ic {

class Engine;
class LanResponder;
class Log;
class NetworkWorld;

struct NetworkSettings {
    // Where the game asks for port 7777 the layer uses this one (--port N).
    std::optional<uint16_t> gamePortOverride;
    // Seeded loss and delay of every packet this engine sends (--net-sim).
    LinkConditions conditions;
    // How long a peer may stay silent before it counts as gone (--net-timeout). Worlds that
    // share one thread, or processes that a test steps in turn, may need longer where a slow
    // frame (a sanitizer build loading the town) leaves the others unserviced.
    double peerTimeout = kPeerTimeoutSeconds;
    // Makes the transport of a server or a client; empty: ENet on UDP.
    std::function<std::unique_ptr<Transport>(Log&)> makeTransport;
    // The version this process runs ("MAJOR.MINOR.PATCH"): a server admits only clients of the
    // same one and lists it on the LAN. Empty: none is sent, and only clients without one are admitted.
    std::string gameVersion;
    // The LAN server list: the UDP port a server answers on and a lobby asks on (--discovery-port),
    // and whether a lobby asks on every network this machine is on or only on this machine (the
    // default: a test's lobby never broadcasts on the networks of the machine it runs on).
    uint16_t discoveryPort = lan::kDefaultPort;
    bool discoverOnNetwork = false;
    // The name this process's server goes by in that list, over the manager's (--server-name).
    std::string serverName;
};

class NetworkService : public Service {
public:
    NetworkService(Engine& engine, NetworkSettings settings = {});
    ~NetworkService() override;

    // The engine's network service, installed with default settings when there is none yet.
    static NetworkService& of(Engine& engine);

    NetworkSettings& settings() { return settings_; }
    uint16_t mapPort(int gamePort) const;
    NetworkWorld& world() { return *world_; }
    // The automation `net` answer.
    nlohmann::json describe() const;
    // What this process's server tells the LAN server list, and whether it is answering.
    LanServerInfo serverInfo() const;
    const LanResponder* lanResponder() const { return responder_.get(); }

    int order() const override { return 50; }
    void frameBegin() override;
    void frameEnd() override;
    void sceneUnloading(Scene& scene) override;
    void sceneLoaded(Scene& scene) override;
    void waiting(bool begins) override;

private:
    // While a server runs it answers the LAN server list.
    void answerDiscovery();

    Engine& engine_;
    NetworkSettings settings_;
    std::unique_ptr<NetworkWorld> world_;
    std::unique_ptr<LanResponder> responder_;
};

}  // namespace ic
