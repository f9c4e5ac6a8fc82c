#pragma once
// A server world and client worlds side by side in one process, over real ENet sockets on
// 127.0.0.1 or over the in-process loopback: each test runs on both.

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkWorld.h"
#include "scenes/nettest/NetProbe.h"
#include "scenes/nettest/NetTestScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ic::nettest {

enum class Backend { Enet, Loopback };

struct Node {
    Node(const std::string& name, Backend backend, LoopbackHub& hub, LinkConditions conditions = {});
    Engine engine;
    NetworkService* net = nullptr;
    NetworkManager& manager();
    NetworkWorld& world() { return net->world(); }
    // The NetProbes this world knows, by net id.
    std::vector<NetProbe*> probes();
    NetProbe* probe(uint32_t netId);
    NetProbe* localProbe();
    bool logged(std::string_view needle) { return engine.log().contains(needle); }
};

class NetTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    Node& add(const std::string& name, LinkConditions conditions = {});
    // Starts the host on a free port (ENet asks the OS for one).
    Node& host();
    Node& join(const std::string& name);
    void step(int frames = 1);
    // Steps every node until `done` holds; false after `frames` frames.
    bool stepUntil(const std::function<bool()>& done, int frames = 600);
    uint16_t port() const { return port_; }

    LoopbackHub hub_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> paused_;
    uint16_t port_ = 0;
    // With ENet each frame also lasts this long in real time (timeouts are in real time there).
    bool realTime_ = false;
};

std::string backendName(const testing::TestParamInfo<Backend>& info);

}  // namespace ic::nettest
