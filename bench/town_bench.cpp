// The cost of a town frame on a host, drawing off: the town with its traffic driving (each car
// casting three rays and sending its wheel inputs every physics step) against the same town
// without traffic, and against the physics step alone.

#include "game/Session.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Ui.h"
#include "scenes/multiplayer/MultiplayerScenes.h"
#include "traffic/Server_TrafficManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

namespace {

using namespace ic;

struct Host {
    explicit Host(bool traffic) : engine(EngineConfig{"town_bench", false, 1}) {
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        engine.addService(std::make_unique<ui::UiService>(engine));
        NetworkSettings s;
        s.gamePortOverride = static_cast<uint16_t>(30000 + (::getpid() * 13 + (traffic ? 1 : 2)) % 20000);
        engine.addService(std::make_unique<NetworkService>(engine, s));
        engine.registerScene(kTownScene, 3, [traffic](Engine& e) {
            buildTownScene(e);
            if (!traffic)
                if (GameObject* m = e.find("Server_TrafficManager")) m->getComponent<Server_TrafficManager>()->TrafficSpawns.clear();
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

}  // namespace
