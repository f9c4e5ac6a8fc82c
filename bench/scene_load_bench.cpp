// What loading the gameplay scene costs, in time and in memory kept: the whole game's services
// with a real (offscreen) GL window, the level loaded again and again as restart and next level
// do, each load drawn once. Resident memory is read after the warm-up loads and after the last.
//
//   SDL_VIDEODRIVER=offscreen build/ci/bench/scene_load_bench --benchmark_counters_tabular=true
//
// rss_growth_kb_per_load should stay near 0: a load must not leave anything of itself behind.

#include "ads/AdsManager.h"
#include "game/Session.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/ui/UiService.h"
#include "platform/window/Window.h"
#include "scenes/Scenes.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace ic;

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_GameplaySceneLoad(benchmark::State& state) {
    Session::reset();
    AdsManager::resetForTests();
    Engine engine{EngineConfig{"bench", false, 1}};
    engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
    engine.addService(std::make_unique<Window>(engine, WindowConfig{.headless = true, .width = 640, .height = 360}));
    engine.addService(std::make_unique<PhysicsWorld>(engine));
    AudioConfig silent;
    silent.forceSilent = true;
    engine.addService(std::make_unique<AudioService>(engine, silent));
    engine.addService(std::make_unique<Renderer>(engine));
    engine.addService(std::make_unique<ui::UiService>(engine));
    engine.addService(std::make_unique<ads::AdService>(engine));
    registerScenes(engine);
    Session::forcars = 1;
    Session::formode = 1;
    Session::p_levelno = 1;

    constexpr int kWarmUp = 10;
    auto load = [&] {
        engine.loadSceneNow(kGameplayScene);
        engine.frame(1.0 / 60, true);
    };
    for (int i = 0; i < kWarmUp; ++i) load();
    const double before = residentMb();
    for (auto _ : state) load();
    const double after = residentMb();
    state.counters["rss_after_warm_up_mb"] = before;
    state.counters["rss_at_end_mb"] = after;
    state.counters["rss_growth_kb_per_load"] = (after - before) * 1024.0 / static_cast<double>(state.iterations());
    Session::reset();
    AdsManager::resetForTests();
}

BENCHMARK(BM_GameplaySceneLoad)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
