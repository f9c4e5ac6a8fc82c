/*
 * Builds the worlds that the network tests run side by side in one process and moves them forward
 * together. Each node owns an engine with its own network service. A test starts a host, which
 * stores the port it was bound to, and later joins read that port, so the host comes first.
 * Nothing advances by itself: messages and spawns progress only while the test steps the nodes.
 */
#include "tests/net/NetFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ic::nettest {

Node::Node(const std::string& name, Backend backend, LoopbackHub& hub, LinkConditions conditions)
    : engine(EngineConfig{.logName = name, .logToStderr = false, .seed = 7}) {
    NetworkSettings s;
    s.conditions = conditions;
    // The factory keeps a reference to the hub, so the hub must outlive the node; the fixture
    // declares it before its nodes for that.
    if (backend == Backend::Loopback) s.makeTransport = [&hub](Log&) { return makeLoopbackTransport(hub); };
    net = &engine.addService(std::make_unique<NetworkService>(engine, s));
    registerNetTestScenes(engine);
    engine.loadSceneNow(kNetTestScene);
}

NetworkManager& Node::manager() {
    GameObject* o = engine.find("NetworkManager");
    EXPECT_NE(o, nullptr);
    return *o->getComponent<NetworkManager>();
}

std::vector<NetProbe*> Node::probes() {
    std::vector<NetProbe*> out;
    // Skips objects already destroyed but still listed; lookup by net id has no such filter.
    for (auto& [netId, id] : world().objects())
        if (!id->gameObject().destroyed())
            if (auto* p = id->gameObject().getComponent<NetProbe>()) out.push_back(p);
    return out;
}

NetProbe* Node::probe(uint32_t netId) {
    auto* id = world().object(netId);
    return id ? id->gameObject().getComponent<NetProbe>() : nullptr;
}

NetProbe* Node::localProbe() {
    for (auto* p : probes())
        if (p->isLocalPlayer()) return p;
    return nullptr;
}

void NetTest::SetUp() { realTime_ = GetParam() == Backend::Enet; }

Node& NetTest::add(const std::string& name, LinkConditions conditions) {
    nodes_.push_back(std::make_unique<Node>(name, GetParam(), hub_, conditions));
    // The first node's time drives the loopback clock, so pausing that node stops the clock too.
    // The pointer stays valid as the vector grows because nodes are held by unique_ptr.
    if (nodes_.size() == 1) {
        Engine* e = &nodes_[0]->engine;
        hub_.setClock([e] { return e->time().unscaledTime(); });
    }
    return *nodes_.back();
}

Node& NetTest::host() {
    Node& n = add("host");
    n.manager().networkPort = 0;  // any free port
    EXPECT_TRUE(n.manager().startHost());
    port_ = n.world().boundPort();
    EXPECT_NE(port_, 0);
    step(2);
    return n;
}

Node& NetTest::join(const std::string& name) {
    Node& n = add(name);
    n.manager().networkPort = port_;
    EXPECT_TRUE(n.manager().startClient());
    return n;
}

void NetTest::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        for (auto& n : nodes_)
            if (std::find(paused_.begin(), paused_.end(), n.get()) == paused_.end()) n->engine.frame(1.0 / 60.0, false);
        // One sleep per round, not per node: 600 frames are 10 s of engine time but at least 0.12
        // s of real time.
        if (realTime_) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool NetTest::stepUntil(const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        step();
    }
    // Checks once more, so a condition met by the last frame counts; `done` can run `frames` + 1
    // times.
    return done();
}

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Enet ? "Enet" : "Loopback";
}

}  // namespace ic::nettest
