#pragma once
// A host and a client world over the loopback, in the test scenes, for the fuzz targets: the
// bytes under test go straight into a decoder that reads what a peer sent.

#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/net/NetworkWorld.h"
#include "scenes/nettest/NetTestScene.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ic::fuzz {

struct Worlds {
    LoopbackHub hub;
    std::unique_ptr<Engine> host, client;

    Worlds() {
        host = make("host", hub);
        client = make("client", hub);
        Engine* h = host.get();
        hub.setClock([h] { return h->time().unscaledTime(); });
        manager(*host).networkPort = 7000;
        manager(*host).startHost();
        step(2);
        join();
        // A harness that never got connected would fuzz nothing but the first checks.
        if (world(*client).objects().size() < 2 || !remote()) {
            std::fprintf(stderr, "fuzz worlds did not connect\n");
            std::abort();
        }
    }
    static std::unique_ptr<Engine> make(const char* name, LoopbackHub& hub) {
        auto e = std::make_unique<Engine>(EngineConfig{.logName = name, .logToStderr = false, .seed = 1});
        NetworkSettings s;
        s.makeTransport = [&hub](Log&) { return makeLoopbackTransport(hub); };
        e->addService(std::make_unique<NetworkService>(*e, s));
        registerNetTestScenes(*e);
        e->loadSceneNow(kNetTestScene);
        return e;
    }
    static NetworkManager& manager(Engine& e) { return *e.find("NetworkManager")->getComponent<NetworkManager>(); }
    static NetworkWorld& world(Engine& e) { return e.service<NetworkService>()->world(); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            host->frame(1.0 / 60.0, false);
            client->frame(1.0 / 60.0, false);
        }
    }
    // (Re)connects the client and lets it get its player object.
    void join() {
        NetworkManager& m = manager(*client);
        if (!m.clientActive()) {
            m.networkPort = 7000;
            m.startClient();
        }
        for (int i = 0; i < 20 && world(*client).objects().size() < 2; ++i) step(1);
    }
    // The host's connection to the client, which owns one object.
    NetworkConnection* remote() {
        for (auto* c : world(*host).connections())
            if (!c->isLocal()) return c;
        return nullptr;
    }
};

}  // namespace ic::fuzz
