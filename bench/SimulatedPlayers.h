#pragma once
// Players and traffic cars that stream at the game's rates and nothing else, over real ENet
// sockets on 127.0.0.1: a server and N client worlds without the game around them (no town, no
// physics), for the cost and bytes of the wire itself.
//   every physics step (50 Hz) each owner sends CmdMove (4 floats), CmdProvideVelocityToServer
//   (2 vectors), CmdProvidePositionToServer (a vector) and CmdProvideRotationToServer (a
//   rotation) while it drives; the server relays RpcMove to every client for each CmdMove;
//   each traffic car sends RpcRemoteVehicleMove (2 floats) to every client per physics step;
//   the motion components send their updates on channel 1 at most every 0.1 s (position,
//   rotation) and 0.02 s (velocities).

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkWorld.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ic::bench {

class BenchCar : public NetworkBehaviour {
    IC_COMPONENT(BenchCar)
    using Self = BenchCar;

public:
    Command<float, float, float, float> CmdMove{this, "CmdMove", &Self::DoCmdMove};
    ClientRpc<float, float, float, float> RpcMove{this, "RpcMove", &Self::DoRpcMove};
    uint8_t networkChannel() const override { return 1; }
    void DoCmdMove(float s, float a, float f, float h) { RpcMove(s, a, f, h); }
    void DoRpcMove(float, float, float, float) { ++moves; }
    void fixedUpdate() override {
        if (!isLocalPlayer()) return;
        float t = static_cast<float>(engine().time().time());
        CmdMove(std::sin(t), 1, 0, 0);
    }
    int moves = 0;
};

class BenchTransformSync : public NetworkBehaviour {
    IC_COMPONENT(BenchTransformSync)
    using Self = BenchTransformSync;

public:
    SyncVar<Vec3> syncPos{this};
    SyncVar<Quat> syncRot{this, Quat{0, 0, 0, 0}};
    Command<Vec3> CmdProvidePositionToServer{this, "CmdProvidePositionToServer", &Self::DoPos};
    Command<Quat> CmdProvideRotationToServer{this, "CmdProvideRotationToServer", &Self::DoRot};
    uint8_t networkChannel() const override { return 1; }
    void DoPos(Vec3 p) { syncPos = p; }
    void DoRot(Quat r) { syncRot = r; }
    void fixedUpdate() override {
        if (!isLocalPlayer()) return;
        float t = static_cast<float>(engine().time().time());
        CmdProvidePositionToServer(Vec3{10 * t, 0, std::sin(t)});
        CmdProvideRotationToServer(Quat::euler(0, 30 * t, 0));
    }
};

class BenchRigidbodySync : public NetworkBehaviour {
    IC_COMPONENT(BenchRigidbodySync)
    using Self = BenchRigidbodySync;

public:
    SyncVar<Vec3> syncVelocity{this};
    SyncVar<Vec3> syncAngularVelocity{this};
    Command<Vec3, Vec3> CmdProvideVelocityToServer{this, "CmdProvideVelocityToServer", &Self::DoVel};
    uint8_t networkChannel() const override { return 1; }
    float networkSendInterval() const override { return 0.02f; }
    void DoVel(Vec3 v, Vec3 av) {
        syncVelocity = v;
        syncAngularVelocity = av;
    }
    void fixedUpdate() override {
        if (!isLocalPlayer()) return;
        float t = static_cast<float>(engine().time().time());
        CmdProvideVelocityToServer(Vec3{10, 0, std::cos(t)}, Vec3{0, std::sin(t), 0});
    }
};

class BenchTraffic : public NetworkBehaviour {
    IC_COMPONENT(BenchTraffic)
    using Self = BenchTraffic;

public:
    ClientRpc<float, float> RpcRemoteVehicleMove{this, "RpcRemoteVehicleMove", &Self::DoMove};
    void DoMove(float, float) {}
    void fixedUpdate() override {
        if (!isServer()) return;
        float t = static_cast<float>(engine().time().time());
        RpcRemoteVehicleMove(800, 10 * std::sin(t));
    }
};

struct Node {
    Engine engine;
    NetworkManager* manager = nullptr;
    explicit Node(const char* name, NetworkSettings settings = {})
        : engine(EngineConfig{.logName = name, .logToStderr = false, .seed = 1}) {
        engine.addService(std::make_unique<NetworkService>(engine, settings));
        engine.registerScene("bench_town", 0, [](Engine& e) {
            for (int i = 0; i < 64; ++i) {
                auto& s = e.createObject("start" + std::to_string(i));
                s.transform().setPosition({static_cast<float>(i) * 5, 0, 0});
                s.addComponent<NetworkStartPosition>();
            }
        });
        engine.registerTemplate("BenchCar", [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<BenchCar>();
            root.addComponent<BenchTransformSync>();
            root.addComponent<BenchRigidbodySync>();
        });
        engine.registerTemplate("BenchTraffic", [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<BenchTraffic>();
        });
        auto& o = engine.createObject("NetworkManager");
        manager = &o.addComponent<NetworkManager>();
        manager->networkAddress = "127.0.0.1";
        manager->maxConnections = 64;
        manager->onlineScene = "bench_town";
        manager->playerPrefab = "BenchCar";
        manager->spawnPrefabs = {"BenchCar", "BenchTraffic"};
    }
    NetworkWorld& world() { return engine.service<NetworkService>()->world(); }
};

// Every player of the benchmark connects from this machine.
inline NetworkSettings simulatedServerSettings() {
    NetworkSettings s;
    s.connectionsPerAddress = 64;
    return s;
}

struct SimulatedTown {
    Node server{"server", simulatedServerSettings()};
    std::vector<std::unique_ptr<Node>> clients;
    int players;

    SimulatedTown(int players_, int trafficCars) : players(players_) {
        server.manager->networkPort = 0;
        server.manager->startServer();
        server.engine.frame(1.0 / 60, false);
        for (int i = 0; i < trafficCars; ++i) {
            GameObject* car = server.manager->instantiate("BenchTraffic", {static_cast<float>(i), 0, 50}, {});
            server.manager->spawn(*car);
        }
        for (int i = 0; i < players; ++i) {
            auto n = std::make_unique<Node>("client");
            n->manager->networkPort = server.world().boundPort();
            n->manager->startClient();
            clients.push_back(std::move(n));
        }
        size_t everyone = static_cast<size_t>(players + trafficCars);
        for (int f = 0; f < 600; ++f) {
            frame();
            bool all = server.world().objects().size() == everyone;
            for (auto& c : clients) all = all && c->world().objects().size() == everyone;
            if (all) break;
        }
        for (int f = 0; f < 60; ++f) frame();  // let the start-up traffic settle
    }
    // One frame of everybody; returns the server's share in seconds.
    double frame() {
        for (auto& c : clients) c->engine.frame(1.0 / 60, false);
        return serverFrame();
    }
    // Apart, so that a profiler can single out the server's share.
    [[gnu::noinline]] double serverFrame() {
        auto t0 = std::chrono::steady_clock::now();
        server.engine.frame(1.0 / 60, false);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

}  // namespace ic::bench
