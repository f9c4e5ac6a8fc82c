// UI costs per frame: a game HUD plus a 30-level menu laid out, hit-tested and drawn through
// the offscreen GL driver, against the same frame with the UI hidden.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace ic;
using ui::Anchor;
using ui::Place;

namespace {

// Each benchmark builds its own World before its timed loop, so construction is not measured. The
// engine is declared first, so it exists before the constructor body adds services to it, and the
// raw pointers below point at objects made through it.
struct World {
    Engine engine{EngineConfig{"bench", false, 1}};
    Window* window;
    ui::UiService* ui;
    GameObject* hud;
    GameObject* menu;
    World() {
        window = &engine.addService(std::make_unique<Window>(engine, WindowConfig{true, 1280, 720, "bench", false}));
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        ui = &engine.addService(std::make_unique<ui::UiService>(engine));
        hud = &ui::addCanvas(engine, "HUD");
        ui::addSteeringWheel(*hud, "Wheel", Place::at(Anchor::BottomLeft, {40, -30}, {230, 230}));
        ui::addPedal(*hud, "Brake", -1, Place::at(Anchor::BottomRight, {-170, -30}, {110, 150}), "BRAKE");
        ui::addPedal(*hud, "Gas", 1, Place::at(Anchor::BottomRight, {-40, -30}, {110, 190}), "GAS");
        for (int i = 0; i < 3; ++i)
            ui::addTouchButton(*hud, "T" + std::to_string(i), "N",
                               Place::at(Anchor::Right, {-40, -120.0f + 120 * i}, {90, 90}));
        ui::addLabel(*hud, "Timer", "0:47", 44, Place::at(Anchor::Top, {0, 16}, {240, 56}));
        ui::addBar(*hud, "Countdown", Place::at(Anchor::Top, {0, 76}, {420, 18}), 0.4f);
        // Rows are 30 apart and 28 high, so the six labels stack from y = 20 to y = 170 without
        // overlapping.
        for (int i = 0; i < 6; ++i)
            ui::addLabel(*hud, "Info" + std::to_string(i), "Speed 123 km/h", 22,
                         Place::at(Anchor::TopLeft, {20, 20.0f + 30 * i}, {260, 28}));
        menu = &ui::addCanvas(engine, "Menu", {1280, 720}, 5);
        auto& panel = ui::addPanel(*menu, "Panel", Place::at(Anchor::Center, {0, 0}, {1000, 600}));
        for (int i = 0; i < 30; ++i) {
            // Six columns by five rows, with i / 6 as integer division. For i = 16 (Level17), the
            // column is 4 and the row 2, giving x = -400 + 640 = 240 and y = -200 + 200 = 0.
            float x = -400.0f + 160 * (i % 6), y = -200.0f + 100 * (i / 6);
            ui::addButton(panel.gameObject(), "Level" + std::to_string(i + 1), std::to_string(i + 1) + " ★★☆",
                          Place::at(Anchor::Center, {x, y}, {140, 80}), 24);
        }
        // One frame runs here so that first-frame work stays out of the timings. BM_LayoutAndTap
        // runs no frame of its own, so this is the only one it gets.
        engine.frame(1.0 / 60);
    }
};

// The baseline for the two frame benchmarks below. They read the pixels back in the same way, so
// subtracting this time leaves the cost of the visible UI.
void BM_FrameUiHidden(benchmark::State& state) {
    World w;
    w.hud->setActive(false);
    w.menu->setActive(false);
    for (auto _ : state) {
        w.engine.frame(1.0 / 60);
        benchmark::DoNotOptimize(w.window->readPixels().size());  // waits for the GPU work
    }
}
BENCHMARK(BM_FrameUiHidden)->Unit(benchmark::kMillisecond);

void BM_FrameHudAndMenu(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.engine.frame(1.0 / 60);
        benchmark::DoNotOptimize(w.window->readPixels().size());
    }
    // Read after the loop, so the counters describe the last frame and are not totals over the
    // iterations.
    state.counters["quads"] = static_cast<double>(w.ui->lastQuadCount());
    state.counters["drawCalls"] = w.ui->lastDrawCalls();
}
BENCHMARK(BM_FrameHudAndMenu)->Unit(benchmark::kMillisecond);

// The menu is switched off and the HUD stays, so the difference from BM_FrameHudAndMenu is what
// the 30 buttons and their panel cost.
void BM_FrameHudOnly(benchmark::State& state) {
    World w;
    w.menu->setActive(false);
    for (auto _ : state) {
        w.engine.frame(1.0 / 60);
        benchmark::DoNotOptimize(w.window->readPixels().size());
    }
    state.counters["quads"] = static_cast<double>(w.ui->lastQuadCount());
    state.counters["drawCalls"] = w.ui->lastDrawCalls();
}
BENCHMARK(BM_FrameHudOnly)->Unit(benchmark::kMillisecond);

void BM_LayoutAndTap(benchmark::State& state) {
    World w;
    // Looked up once, outside the loop, so the search by name is not timed. The name has to match
    // one built in World, because the result is dereferenced unchecked.
    GameObject& level = *w.engine.find("Level17");
    // Each pass asks for the button's rectangle and casts at its centre, without running a frame.
    // DoNotOptimize keeps the otherwise unused result from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(w.ui->raycast(w.ui->elementRect(level)->center()));
}
BENCHMARK(BM_LayoutAndTap)->Unit(benchmark::kMicrosecond);

}  // namespace
