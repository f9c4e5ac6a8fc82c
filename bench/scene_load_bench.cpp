// What loading the gameplay scene costs, in time and in memory kept: the whole game's services
// with a real (offscreen) GL window.
//
//   SDL_VIDEODRIVER=offscreen build/release/bench/scene_load_bench --benchmark_counters_tabular=true
//
// BM_GameplaySceneLoad: the level loaded again and again as restart and next level do, each
// load drawn once; the time is a repeat load's.
// BM_MenuLevelRound/drawn:1|0: 500 rounds of menu, level, menu as a player plays them, every
// frame drawn or only each scene's first. Memory is read after the 10th round and after every
// round from then on: heap (what malloc has handed out and not had back) and resident memory.
// A load must leave nothing of itself behind, so *_growth_mb (the most above the 10th round's
// figure at any later round) should stay within a few MiB; a figure that keeps climbing is a
// leak, one that climbs and then holds is a cache or pool that grows to a bound.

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
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Bytes malloc has handed out and not had back, both from its arenas and mapped on their own.
double heapMb() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The game's services as the binary installs them, silent and offscreen.
struct GameWorld {
    Engine engine{EngineConfig{"bench", false, 1}};
    GameWorld() {
        Session::reset();
        AdsManager::resetForTests();
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        engine.addService(
            std::make_unique<Window>(engine, WindowConfig{.headless = true, .width = 640, .height = 360}));
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        AudioConfig silent;
        silent.forceSilent = true;
        engine.addService(std::make_unique<AudioService>(engine, silent));
        engine.addService(std::make_unique<Renderer>(engine));
        engine.addService(std::make_unique<ui::UiService>(engine));
        engine.addService(std::make_unique<ads::AdService>(engine));
        registerScenes(engine);
    }
    ~GameWorld() {
        engine.shutdown();
        Session::reset();
        AdsManager::resetForTests();
    }
    static void choosePursuit1() {
        Session::forcars = 1;
        Session::formode = 1;
        Session::p_levelno = 1;
    }
};

void BM_GameplaySceneLoad(benchmark::State& state) {
    GameWorld world;
    GameWorld::choosePursuit1();
    constexpr int kWarmUp = 10;
    auto load = [&] {
        world.engine.loadSceneNow(kGameplayScene);
        world.engine.frame(1.0 / 60, true);
    };
    for (int i = 0; i < kWarmUp; ++i) load();
    const double before = residentMb();
    for (auto _ : state) load();
    const double after = residentMb();
    state.counters["rss_after_warm_up_mb"] = before;
    state.counters["rss_at_end_mb"] = after;
    state.counters["rss_growth_kb_per_load"] = (after - before) * 1024.0 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_GameplaySceneLoad)->Unit(benchmark::kMillisecond)->Iterations(100);

// The level's first load in this process, from the menu a player has just seen to the level's
// first frame on screen: what a player waits for after choosing a level. Once per process, so
// run the binary several times for a spread (--benchmark_filter=First). The argument is how
// long the menu was shown first, in frames: 3, or a second (no player chooses a level faster:
// three taps, then the loading panel's three seconds).
[[gnu::noinline]] void showMenu(Engine& e, int frames) {
    e.loadSceneNow(kMenuScene);
    for (int f = 0; f < frames; ++f) e.frame(1.0 / 60, true);
    GameWorld::choosePursuit1();
}

void BM_FirstGameplayLoad(benchmark::State& state) {
    GameWorld world;
    Engine& e = world.engine;
    showMenu(e, static_cast<int>(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double buildMs = 0, frameMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        e.loadSceneNow(kGameplayScene);
        const auto built = Clock::now();
        e.frame(1.0 / 60, true);
        (void)e.service<Window>()->readPixels();  // the frame is on screen once the rasteriser is done
        const auto shown = Clock::now();
        buildMs += std::chrono::duration<double, std::milli>(built - start).count();
        frameMs += std::chrono::duration<double, std::milli>(shown - built).count();
    }
    // The scene's build, and its first frame (uploads, the driver's first use of each shader).
    state.counters["build_ms"] = buildMs / static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = frameMs / static_cast<double>(state.iterations());
}

BENCHMARK(BM_FirstGameplayLoad)->ArgName("menu_frames")->Arg(3)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kRounds = 500;
constexpr int kReferenceRound = 10;

// One round as a player plays it: the menu for a few frames, the level for a few, back to the
// menu. Each load takes effect in a frame that draws the new scene, as a driven run's `load`
// does; the frames after it are drawn or not.
void BM_MenuLevelRound(benchmark::State& state) {
    const bool draw = state.range(0) != 0;
    constexpr int kFramesEach = 3;
    GameWorld world;
    Engine& e = world.engine;
    auto play = [&](const char* scene) {
        e.loadScene(scene);
        e.frame(1.0 / 60, true);
        for (int f = 1; f < kFramesEach; ++f) e.frame(1.0 / 60, draw);
    };
    auto round = [&] {
        play(kMenuScene);
        // The menu's start clears the level numbers: choose after it has run, as its buttons do.
        GameWorld::choosePursuit1();
        play(kGameplayScene);
    };
    // The software rasteriser may still be drawing the last frame, in memory of its own: read
    // the frame back first, which waits for it, so that only what the loads kept is counted.
    auto settle = [&] { (void)e.service<Window>()->readPixels(); };
    for (int i = 0; i < kReferenceRound; ++i) round();
    settle();
    const double heap10 = heapMb(), rss10 = residentMb();
    double heapMax = heap10, rssMax = rss10;
    int done = kReferenceRound;
    for (auto _ : state) {
        round();
        ++done;
        settle();
        heapMax = std::max(heapMax, heapMb());
        rssMax = std::max(rssMax, residentMb());
        if (done % 50 == 0)
            std::fprintf(stderr, "%s round %d: heap %.1f MiB, RSS %.1f MiB\n", draw ? "drawn" : "undrawn", done,
                         heapMb(), residentMb());
    }
    state.counters["heap_at_10th_mb"] = heap10;
    state.counters["heap_at_end_mb"] = heapMb();
    state.counters["heap_growth_mb"] = heapMax - heap10;
    state.counters["rss_at_10th_mb"] = rss10;
    state.counters["rss_at_end_mb"] = residentMb();
    state.counters["rss_growth_mb"] = rssMax - rss10;
}

BENCHMARK(BM_MenuLevelRound)
    ->ArgName("drawn")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds - kReferenceRound);

}  // namespace
