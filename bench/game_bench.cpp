// What a frame of the gameplay scene costs without drawing (input, physics at its fixed step,
// every component, routines): the city with only the player's car, against pursuit levels
// where the getaways drive themselves and each carries a bust meter.
//
//   build/ci/bench/game_bench --benchmark_counters_tabular=true
//
// Figures are per frame of 1/60 s; compare the pursuits with the checkpoint level (the same
// city and car, no other traffic) measured in the same run, and the fourth pursuit's frame with
// its physics step alone (per step; "perFrame" is that step's share of one frame, in seconds).
// The HeadlessAudio run has the offline mixer that a headless game opens.

#include "ads/AdsManager.h"
#include "game/Session.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UiService.h"
#include "scenes/Scenes.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ic;

struct Game {
    // loopbackAudio: the sound as a headless run of the game has it (the offline mixer)
    // instead of no mixer at all.
    explicit Game(int pursuitLevel, int checkpointLevel, bool loopbackAudio = false) {
        Session::reset();
        AdsManager::resetForTests();
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        engine.addService(std::make_unique<PhysicsWorld>(engine));
        AudioConfig audio;
        audio.forceSilent = !loopbackAudio;
        audio.forceLoopback = loopbackAudio;
        engine.addService(std::make_unique<AudioService>(engine, audio));
        engine.addService(std::make_unique<ui::UiService>(engine));
        engine.addService(std::make_unique<ads::AdService>(engine));
        registerScenes(engine);
        Session::forcars = 1;
        Session::formode = pursuitLevel ? 1 : 2;
        Session::p_levelno = pursuitLevel;
        Session::c_levelno = checkpointLevel;
        engine.loadSceneNow(kGameplayScene);
        // Past the pursuit intro, with the getaways well under way.
        for (int i = 0; i < 8 * 60; ++i) engine.frame(1.0 / 60, false);
    }
    ~Game() {
        Session::reset();
        AdsManager::resetForTests();
    }
    Engine engine{EngineConfig{"bench", false, 1}};
};

void frames(benchmark::State& state, int pursuitLevel, int checkpointLevel, bool loopbackAudio = false) {
    Game game(pursuitLevel, checkpointLevel, loopbackAudio);
    for (auto _ : state) game.engine.frame(1.0 / 60, false);
    state.counters["objects"] = static_cast<double>(game.engine.activeScene().objectCount());
}

// The physics service's own step on the same pursuit, with nothing else of the frame: the
// floor under the undrawn frame. A frame of 1/60 s runs 5/6 of a step on average, so the
// "perFrame" counter scales the step to a frame for a side-by-side reading.
void physicsSteps(benchmark::State& state, int pursuitLevel) {
    Game game(pursuitLevel, 0);
    auto* physics = game.engine.service<PhysicsWorld>();
    for (auto _ : state) physics->step(Time::kFixedStep);
    state.counters["perFrame"] = benchmark::Counter(static_cast<double>(state.iterations()) * Time::kFixedStep * 60,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["objects"] = static_cast<double>(game.engine.activeScene().objectCount());
}

void BM_Frame_CheckpointLevel1_Baseline(benchmark::State& s) { frames(s, 0, 1); }
void BM_Frame_PursuitLevel1_OneGetaway(benchmark::State& s) { frames(s, 1, 0); }
void BM_Frame_PursuitLevel4_FourGetaways(benchmark::State& s) { frames(s, 4, 0); }
void BM_Frame_PursuitLevel4_HeadlessAudio(benchmark::State& s) { frames(s, 4, 0, true); }
void BM_PhysicsStepOnly_PursuitLevel4(benchmark::State& s) { physicsSteps(s, 4); }

BENCHMARK(BM_Frame_CheckpointLevel1_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_Frame_PursuitLevel1_OneGetaway)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_Frame_PursuitLevel4_FourGetaways)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_Frame_PursuitLevel4_HeadlessAudio)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_PhysicsStepOnly_PursuitLevel4)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
