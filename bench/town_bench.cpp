// The cost of a town frame on a host, drawing off: the town with its traffic driving (each car
// casting three rays and sending its wheel inputs every physics step) against the same town
// without traffic, and against the physics step alone.
//
// And a dedicated server's frame at 16 and 64 players, which no real town can hold (it has 20
// start positions, and a bot is a process of ~185 MB): the town as the server runs it, its 32
// traffic cars and one more driving car for each player (a traffic car: a player's car is as
// much physics to the server, and its driver's sensors make it dearer), beside the wire of as
// many simulated players (bench/SimulatedPlayers.h: their messages at the game's rates, the
// server's fan-out to all of them). A frame's cost is the two summed, frame by frame.

#include "bench/SimulatedPlayers.h"
#include "common/Names.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"
#include "scenes/city/CityLayout.h"
#include "scenes/multiplayer/MultiplayerScenes.h"
#include "scenes/traffic/TrafficGraph.h"
#include "traffic/Server_TrafficManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace ic;
using namespace ic::bench;

// What a town world runs on without drawing, its game port one of its own (`slot`) for this process.
void addTownServices(Engine& engine, int slot) {
    engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
    engine.addService(std::make_unique<PhysicsWorld>(engine));
    engine.addService(std::make_unique<ui::UiService>(engine));
    NetworkSettings s;
    s.gamePortOverride = static_cast<uint16_t>(30000 + (::getpid() * 13 + slot) % 20000);
    engine.addService(std::make_unique<NetworkService>(engine, s));
}

struct Host {
    explicit Host(bool traffic) : engine(EngineConfig{"town_bench", false, 1}) {
        addTownServices(engine, traffic ? 1 : 2);
        engine.registerScene(kTownScene, 3, [traffic](Engine& e) {
            buildTownScene(e);
            if (!traffic)
                if (GameObject* m = e.find("Server_TrafficManager"))
                    m->getComponent<Server_TrafficManager>()->TrafficSpawns.clear();
        });
        ensureNetworkManager(engine).startHost();
        for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60, false);  // settle: cars spawned and rolling
    }
    Engine engine;
};

void BM_TownHostFrame(benchmark::State& state) {
    Host host(state.range(0) != 0);
    for (auto _ : state) host.engine.frame(1.0 / 60, false);
    state.counters["traffic"] = static_cast<double>(host.engine.findAllWithTag("TrafficVehicle").size());
}
BENCHMARK(BM_TownHostFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The town on a dedicated server with no one connected, and `extraCars` more traffic cars.
struct DedicatedTown {
    explicit DedicatedTown(int extraCars)
        : engine(EngineConfig{.logName = "town_server_bench", .logToStderr = false, .presented = false}) {
        addTownServices(engine, 3);
        engine.registerScene(kTownScene, 3, [extraCars](Engine& e) {
            buildTownScene(e);
            auto* traffic = e.find("Server_TrafficManager")->getComponent<Server_TrafficManager>();
            traffic::GraphSettings more;
            more.spawnPoints = static_cast<int>(traffic->TrafficSpawns.size()) + extraCars;
            for (GameObject* start : e.find("start_positions")->children())
                more.keepClear.push_back(start->transform().position());
            traffic->TrafficSpawns =
                traffic::placeTrafficGraph(e, traffic::buildTrafficGraph(city::defaultCityLayout(), more),
                                           e.createObject("MoreTraffic"));
        });
        engine.loadSceneNow(kTownScene);
        ensureNetworkManager(engine).startServer();
        for (int i = 0; i < 300; ++i) frame();  // cars spawned, rolling and spread out
    }
    [[gnu::noinline]] double frame() {
        auto t0 = std::chrono::steady_clock::now();
        engine.frame(1.0 / 60, false);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Engine engine;
};

void BM_ServerFrameAtPlayers(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    DedicatedTown town(players);
    SimulatedTown wire(players, 32);
    std::vector<double> frames, games, nets;
    for (auto _ : state) {
        const double g = town.frame(), w = wire.frame();
        state.SetIterationTime(g + w);
        frames.push_back(g + w);
        games.push_back(g);
        nets.push_back(w);
    }
    auto at = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return 1000 * v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
    };
    state.counters["frame_ms_median"] = at(frames, 0.5);
    state.counters["frame_ms_p99"] = at(frames, 0.99);
    state.counters["frame_ms_max"] = at(frames, 1);
    state.counters["town_ms_median"] = at(games, 0.5);
    state.counters["town_ms_p99"] = at(games, 0.99);
    state.counters["wire_ms_median"] = at(nets, 0.5);
    state.counters["wire_ms_p99"] = at(nets, 0.99);
    state.counters["cars"] = static_cast<double>(town.engine.findAllWithTag("TrafficVehicle").size());
}
BENCHMARK(BM_ServerFrameAtPlayers)
    ->Arg(0)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1800);

}  // namespace
