/*
 * Owns the SDL window and its GL context, and does the first and last work of a frame.
 * frameBegin() drains the process's pump, whose sink fills inbox_, and then handles those events;
 * render() clears the buffers; frameEnd() swaps and measures. Only render() sets drewThisFrame_,
 * so a frame that skips it is neither swapped nor counted. A failed setup step returns early and
 * leaves its handle null, which the later methods test.
 */
#include "platform/window/Window.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/window/EventPump.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <utility>

namespace ic {

Window::Window(Engine& engine, WindowConfig config) : engine_(engine), config_(std::move(config)) {
    // SDL picks its drivers while it initialises, so the hints must be set before that.
    if (config_.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // Touches arrive as finger events; mouse events made up from them would count twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        engine_.log().error("SDL video could not start: {}", SDL_GetError());
        return;
    }
    sdlStarted_ = true;
    // There is no window id yet, so this registers under 0. If window creation fails, the
    // subscription stays and a quit event still arrives.
    subscribe();
    // SDL uses these attributes when it creates the window and the context, so they have to come
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // ground shadows darken each pixel once
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL |
                   (config_.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config_.width,
                               config_.height, flags);
    if (!window_) {
        engine_.log().error("Window could not be created: {}", SDL_GetError());
        return;
    }
    subscribe();  // again, now under the window's own id
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        engine_.log().error("OpenGL ES 3.0 context could not be created: {}", SDL_GetError());
        return;
    }
    const bool vsync = config_.vsync && !config_.headless;
    // vsync_ turns true only if the interval was accepted. After a failure frameEnd() counts the
    // swap as work.
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0)
        engine_.log().info("Swap interval not set: {}", SDL_GetError());
    else
        vsync_ = vsync;
    // The drawable size is in pixels and can exceed the window size on high-density screens. The
    // viewport and readPixels() need pixels.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    engine_.log().info("Window {}x{}, {} ({})", width_, height_, reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                       SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
}

Window::~Window() {
    // The sink holds this object's pointer, so it has to leave the pump before anything is torn
    // down.
    if (pumpToken_) EventPump::process().unsubscribe(pumpToken_);
    // The fence belongs to the context and must be deleted while that still exists and is current.
    if (gl_ && lastFrameFence_) {
        SDL_GL_MakeCurrent(window_, gl_);
        glDeleteSync(static_cast<GLsync>(lastFrameFence_));
    }
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    // SDL counts subsystem starts, so only a successful start is paired with a quit here.
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void Window::subscribe() {
    EventPump& pump = EventPump::process();
    // Dropping the old token first avoids two subscriptions, which would deliver some events
    // twice.
    if (pumpToken_) pump.unsubscribe(pumpToken_);
    // Another engine's frame may be the one draining the queue, so the sink only stores a copy of
    // the event.
    pumpToken_ = pump.subscribe(window_ ? SDL_GetWindowID(window_) : 0,
                                [this](const SDL_Event& e) { inbox_.push_back(e); });
}

void Window::frameBegin() {
    frameStart_ = std::chrono::steady_clock::now();
    Input* input = engine_.service<Input>();
    EventPump::process().pump();
    // The loop runs over a list of its own: an event that arrives during handling goes to the
    // emptied inbox_ and waits for the next frame.
    auto events = std::exchange(inbox_, {});
    for (const SDL_Event& e : events) {
        if (e.type == SDL_QUIT) engine_.requestQuit();
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && window_)
            SDL_GL_GetDrawableSize(window_, &width_, &height_);
        // In headless runs only the automation interface gives input.
        if (input && !config_.headless) input->handleSdlEvent(e);
    }
}

void Window::render() {
    if (!gl_) return;
    // Several engines in one process (tests, benchmarks) each own a context: claim ours first.
    SDL_GL_MakeCurrent(window_, gl_);
    drewThisFrame_ = true;
    glViewport(0, 0, width_, height_);
    glClearColor(clear_[0], clear_[1], clear_[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Window::frameEnd() {
    if (gl_ && drewThisFrame_) {
        using clock = std::chrono::steady_clock;
        SDL_GL_MakeCurrent(window_, gl_);
        const auto swapStart = clock::now();
        SDL_GL_SwapWindow(window_);
        if (config_.headless) {
            // Wait for the frame before this one, then mark this one: the rasteriser finishes a
            // frame while the game works out the next, and memory stays flat.
            if (lastFrameFence_) {
                auto fence = static_cast<GLsync>(lastFrameFence_);
                // The wait gives up after ten seconds (the timeout is in nanoseconds), so a
                // stalled rasteriser cannot block the frame forever.
                glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
                glDeleteSync(fence);
            }
            lastFrameFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            // Sends the fence on its way now, so it can complete while the next frame is being
            // worked out.
            glFlush();
        }
        // With vsync the swap waits for the display: time to spare, not work.
        const auto end = vsync_ ? swapStart : clock::now();
        // The time starts in frameBegin(), so the game's own work in the frame is included.
        lastFrameSeconds_ = std::chrono::duration<double>(end - frameStart_).count();
        ++drawnFrames_;
    }
    drewThisFrame_ = false;
}

std::vector<uint8_t> Window::readPixels() const {
    std::vector<uint8_t> rgba;
    if (!gl_) return rgba;
    SDL_GL_MakeCurrent(window_, gl_);
    // The cast comes first so the product is worked out in size_t; 1280 x 720 needs 3,686,400
    // bytes.
    rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows start at the bottom; images start at the top.
    size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> tmp(row);
    // Rows are swapped in pairs from the outside in. With five rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = rgba.data() + y * row;
        uint8_t* b = rgba.data() + (height_ - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return rgba;
}

bool Window::screenshot(const std::filesystem::path& path) {
    if (!gl_) {
        engine_.log().error("Screenshot '{}' not taken: no GL context", path.string());
        return false;
    }
    // A swap leaves the back buffer's contents undefined, so the picture is drawn again before it
    // is read.
    engine_.renderOnly();
    auto rgba = readPixels();
    // Blending can leave partial alpha in the frame, which would make the PNG see-through.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    if (!stbi_write_png(path.string().c_str(), width_, height_, 4, rgba.data(), width_ * 4)) {
        engine_.log().error("Screenshot '{}' could not be written", path.string());
        return false;
    }
    return true;
}

}  // namespace ic
