#pragma once
// The window and its OpenGL ES 3.0 context. Headless runs use SDL's offscreen video driver,
// so rendering and screenshots work without a display.

#include "platform/core/Service.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace ic {

class Engine;

struct WindowConfig {
    bool headless = false;
    int width = 1280;
    int height = 720;
    std::string title = "Interceptor";
    bool vsync = true;
};

class Window : public Service {
public:
    Window(Engine& engine, WindowConfig config);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False when no GL context could be made; the game still runs, but draws nothing.
    bool hasGl() const { return gl_ != nullptr; }
    bool headless() const { return config_.headless; }
    int width() const { return width_; }
    int height() const { return height_; }

    int order() const override { return -100; }  // events first, the buffer swap last
    void frameBegin() override;
    void render() override;  // clears the frame; renderers draw after it
    void frameEnd() override;

    // Draws the current state again and writes it as a PNG.
    bool screenshot(const std::filesystem::path& path);
    // Reads the back buffer as RGBA rows from the top.
    std::vector<uint8_t> readPixels() const;

    SDL_Window* sdlWindow() const { return window_; }
    void setClearColor(float r, float g, float b) { clear_[0] = r, clear_[1] = g, clear_[2] = b; }
    const float* clearColor() const { return clear_; }

    // What the last drawn frame cost in wall seconds, from the start of the frame to the end
    // of its swap (headless: with the wait for the frame before it, which is the rasteriser's
    // share). With the display's vsync on, the wait inside the swap is not counted: it is
    // time to spare, not work. drawnFrames() counts the frames measured so far.
    double lastFrameSeconds() const { return lastFrameSeconds_; }
    uint64_t drawnFrames() const { return drawnFrames_; }

private:
    void subscribe();
    Engine& engine_;
    WindowConfig config_;
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    int width_ = 0, height_ = 0;
    float clear_[3] = {0.35f, 0.55f, 0.8f};
    bool drewThisFrame_ = false;
    bool vsync_ = false;  // the swap waits for the display
    std::chrono::steady_clock::time_point frameStart_{};
    double lastFrameSeconds_ = 0;
    uint64_t drawnFrames_ = 0;
    // This window's events from the process's pump, handled at the start of our own frame.
    std::vector<SDL_Event> inbox_;
    int pumpToken_ = 0;
    bool sdlStarted_ = false;
    // Headless: the swap never waits for the software rasteriser, so each frame's work queues
    // behind the last without bound. A fence per swap keeps at most one frame in flight.
    void* lastFrameFence_ = nullptr;
};

}  // namespace ic
