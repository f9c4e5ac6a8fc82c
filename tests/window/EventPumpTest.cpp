// Several engines in one process (a server world and client worlds, or two players' windows)
// share SDL's one event queue: each event reaches the engines it concerns, whichever engine
// polls the queue first.

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

using namespace ic;

namespace {

struct World {
    explicit World(const char* name) : engine(EngineConfig{name, false, 1}) {
        // A window that takes SDL's input, drawn offscreen so that no display is needed.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        window = &engine.addService(
            std::make_unique<Window>(engine, WindowConfig{.headless = false, .width = 64, .height = 48}));
    }
    uint32_t windowId() const { return window->sdlWindow() ? SDL_GetWindowID(window->sdlWindow()) : 0; }
    Engine engine;
    Input* input = nullptr;
    Window* window = nullptr;
};

void pushKey(uint32_t windowId, SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(EventPump, EachEngineGetsTheEventsOfItsOwnWindowWhoeverPollsFirst) {
    World a("a"), b("b");
    ASSERT_NE(a.windowId(), 0u);
    ASSERT_NE(b.windowId(), 0u);
    for (World* w : {&a, &b}) w->engine.frame(1.0 / 60);  // whatever SDL queued at start-up

    // Both events are queued before either engine runs; a polls the queue for both.
    pushKey(b.windowId(), SDLK_r, true);
    pushKey(a.windowId(), SDLK_h, true);
    for (int i = 0; i < 2; ++i)
        for (World* w : {&a, &b}) w->engine.frame(1.0 / 60);
    EXPECT_TRUE(a.input->getKey("H"));
    EXPECT_FALSE(a.input->getKey("R"));
    EXPECT_TRUE(b.input->getKey("R")) << "b's key was not lost to a's poll";
    EXPECT_FALSE(b.input->getKey("H"));
}

TEST(EventPump, AnEventThatNamesNoWindowReachesEveryEngine) {
    World a("a"), b("b");
    for (World* w : {&a, &b}) w->engine.frame(1.0 / 60);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    pushKey(0, SDLK_g, true);  // a key for no window of ours: everyone hears it, as one window would
    for (int i = 0; i < 2; ++i)
        for (World* w : {&a, &b}) w->engine.frame(1.0 / 60);
    for (World* w : {&a, &b}) {
        EXPECT_TRUE(w->engine.quitRequested());
        EXPECT_TRUE(w->input->getKey("G"));
    }
}

TEST(EventPump, AWindowLeavesThePumpWithItsEngine) {
    size_t before = EventPump::process().subscribers();
    {
        World a("a");
        EXPECT_EQ(EventPump::process().subscribers(), before + 1);
    }
    EXPECT_EQ(EventPump::process().subscribers(), before);
}

}  // namespace
