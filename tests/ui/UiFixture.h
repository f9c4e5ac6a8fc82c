#pragma once
// A headless engine with a real offscreen window, input and the UI service.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace ic::test {

// Stands in for a game component whose public operation a button is bound to.
struct PauseMenu : Component {
    IC_COMPONENT(PauseMenu)
public:
    int pauses = 0;
    void pause() { ++pauses; }
    const Operations* operations() const override {
        static const Operations ops = Operations::of<PauseMenu>({{"pause", &PauseMenu::pause}});
        return &ops;
    }
};

struct UiWorld {
    explicit UiWorld(int width = 1280, int height = 720, ui::UiConfig config = {})
        : engine(EngineConfig{"ui", false, 1}) {
        window = &engine.addService(
            std::make_unique<Window>(engine, WindowConfig{true, width, height, "ui test", false}));
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        ui = &engine.addService(std::make_unique<ui::UiService>(engine, std::move(config)));
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
    // A finger's press and release as real touches arrive: through the input queue.
    void touch(int64_t finger, Vec2 at, bool down) {
        input->pointerEvent(1000 + finger, at, down);
        frame();
    }

    Engine engine;
    Window* window = nullptr;
    Input* input = nullptr;
    ui::UiService* ui = nullptr;
};

class UiTest : public ::testing::Test {
protected:
    UiWorld world;
    Engine& engine = world.engine;
    ui::UiService& ui = *world.ui;
    Input& input = *world.input;
    void frame(int n = 1) { world.frame(n); }
};

}  // namespace ic::test
