// What sound costs per frame: the service's bookkeeping for many moving 3D sources, and the
// offline mixer rendering a frame's worth of them, against an engine frame with no sources.

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

class Orbit : public ic::Component {
    IC_COMPONENT(Orbit)
public:
    float radius = 20, phase = 0;
    void update() override {
        phase += engine().time().deltaTime();
        transform().setPosition({radius * std::cos(phase), 0, radius * std::sin(phase)});
    }
};

// state.range(0) sources, all 3D, looping and moving; state.range(1) = 1 renders the mix.
void BM_AudioFrame(benchmark::State& state) {
    ic::EngineConfig ec;
    ec.logToStderr = false;
    ic::Engine engine(ec);
    ic::AudioConfig ac;
    ac.forceLoopback = state.range(1) != 0;
    ac.forceSilent = state.range(1) == 0;
    auto& audio = engine.addService(std::make_unique<ic::AudioService>(engine, ac));
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * std::sin(2 * 3.14159265f * 440 * static_cast<float>(i) / 44100);
    auto clip = audio.createClip("tone", tone, 44100);
    auto& camera = engine.createObject("camera");
    audio.setListener(&camera);
    for (int i = 0; i < state.range(0); ++i) {
        auto& o = engine.createObject("car");
        auto& orbit = o.addComponent<Orbit>();
        orbit.radius = 5.0f + static_cast<float>(i);
        orbit.phase = static_cast<float>(i);
        auto& s = o.addComponent<ic::AudioSource>();
        s.setClip(clip);
        s.loop = true;
        s.spatialBlend = 1;
        s.play();
    }
    for (auto _ : state) engine.frame(1.0 / 60);
    state.counters["sources"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AudioFrame)
    ->ArgNames({"sources", "mix"})
    ->Args({0, 0})
    ->Args({32, 0})
    ->Args({200, 0})
    ->Args({0, 1})
    ->Args({32, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
