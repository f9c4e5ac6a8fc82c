// Cost of the frame machinery: routines resumed per frame, against plain per-frame updates.

#include "platform/core/Engine.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ic;

class Ticker : public Component {
    IC_COMPONENT(Ticker)
public:
    int ticks = 0;
    void update() override { ++ticks; }
    Routine everyFrame() {
        for (;;) {
            co_await NextFrame{};
            ++ticks;
        }
    }
    Routine everyFewSeconds() {
        for (;;) {
            co_await WaitSeconds{2.5};
            ++ticks;
        }
    }
};

EngineConfig quiet() { return {"bench", false, 1}; }

// 10,000 routines, each resumed and suspended again once per frame.
void BM_RoutinesResumedPerFrame(benchmark::State& state) {
    Engine engine(quiet());
    const int n = static_cast<int>(state.range(0));
    auto& t = engine.createObject("owner").addComponent<Ticker>();
    t.setEnabled(false);  // only the routines count
    for (int i = 0; i < n; ++i) t.startRoutine(t.everyFrame());
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutinesResumedPerFrame)->Arg(10000);

// 10,000 routines that are waiting and not yet due: the cost of checking them.
void BM_RoutinesWaitingPerFrame(benchmark::State& state) {
    Engine engine(quiet());
    const int n = static_cast<int>(state.range(0));
    auto& t = engine.createObject("owner").addComponent<Ticker>();
    t.setEnabled(false);
    for (int i = 0; i < n; ++i) t.startRoutine(t.everyFewSeconds());
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutinesWaitingPerFrame)->Arg(10000);

// Baseline: 10,000 components whose update() runs once per frame.
void BM_ComponentUpdatesPerFrame(benchmark::State& state) {
    Engine engine(quiet());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine.createObject("o").addComponent<Ticker>();
    engine.frame(1.0 / 60);
    for (auto _ : state) engine.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ComponentUpdatesPerFrame)->Arg(10000);

}  // namespace
