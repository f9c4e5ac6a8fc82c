// What a frame of the city costs: a 6 × 6-block demo town (over 2,000 mesh renderers) at
// 1280×720 under the offscreen GL driver, drawn with instancing on and off in the same run,
// by day and by night (lamps and headlights), with and without sun shadows.
//
// Run: LP_NUM_THREADS=4 render_bench --benchmark_counters_tabular=true
// Counters: fps (wall clock), main_cpu_ms (the game thread, which also runs the GL driver's
// vertex stage), all_cpu_ms (every thread, rasteriser threads included), and what was drawn.

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace ic;

namespace {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Town {
    Engine engine{EngineConfig{"render-bench", false, 1}};
    Window* window;
    Renderer* renderer;
    explicit Town(bool night) {
        window = &engine.addService(
            std::make_unique<Window>(engine, WindowConfig{.headless = true, .width = 1280, .height = 720}));
        renderer = &engine.addService(std::make_unique<Renderer>(engine));
        kit::buildDemoCity(engine, {.blocksX = 6, .blocksZ = 6, .night = night});
        if (night) renderer->setSky(Sky::night());
        // A few police cars on the street in view, lit up at night.
        for (int i = 0; i < 3; ++i) {
            GameObject& p = kit::spawnPoliceCar(engine, i);
            p.transform().setPosition({-70.5f, 0, -150.0f + static_cast<float>(i) * 10});
            if (night) {
                kit::setHeadlights(p, true);
                p.addComponent<kit::LightBarFlasher>();
            }
        }
        // Above a north-south street, looking along it into the town.
        auto& cam = engine.createObject("camera");
        cam.transform().setPosition({-68, 7, -175});
        cam.transform().lookAt({-72, 2, -100});
        cam.addComponent<Camera>().farClip = 800;
        engine.frame(1.0 / 60);  // uploads and shader builds out of the timing
    }
};

// One town at a time: a window's GL context is current only from its creation on, so a second
// live engine would take the first one's context away.
Town& town(bool night) {
    static std::unique_ptr<Town> current;
    static bool currentNight = false;
    if (!current || currentNight != night) {
        current.reset();
        current = std::make_unique<Town>(night);
        currentNight = night;
    }
    return *current;
}

void BM_CityFrame(benchmark::State& state) {
    bool instancing = state.range(0) != 0, shadows = state.range(1) != 0, night = state.range(2) != 0;
    Town& t = town(night);
    t.renderer->setInstancing(instancing);
    t.renderer->setShadows(shadows);
    t.engine.frame(1.0 / 60);
    double main0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) t.engine.frame(1.0 / 60);
    // Wait for the rasteriser to finish the last frame so that its work is counted.
    benchmark::DoNotOptimize(t.window->readPixels());
    auto frames = static_cast<double>(state.iterations());
    const RenderStats& s = t.renderer->stats();
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["main_cpu_ms"] = (cpuMs(CLOCK_THREAD_CPUTIME_ID) - main0) / frames;
    state.counters["all_cpu_ms"] = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0) / frames;
    state.counters["renderers"] = static_cast<double>(t.renderer->meshRendererCount());
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["drawn"] = s.objectsDrawn;
    state.counters["triangles"] = s.triangles;
    state.counters["lights"] = s.lights;
    state.SetLabel(std::string(night ? "night" : "day") + (shadows ? ", shadows" : "") +
                   (instancing ? ", instanced" : ", one call per object"));
}

}  // namespace

BENCHMARK(BM_CityFrame)
    ->ArgNames({"instancing", "shadows", "night"})
    ->ArgsProduct({{1, 0}, {1, 0}, {0, 1}})  // the first argument changes fastest: the town is built twice
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
