/*
 * Polls SDL's queue and passes each event to the sinks subscribed under the window it names, or to
 * all of them when it names no subscribed window. One recursive mutex guards the list during the
 * whole drain, so sinks run with the lock held and may call back in on the same thread.
 */
#include "platform/window/EventPump.h"

#include <SDL.h>

#include <algorithm>

namespace ic {

EventPump& EventPump::process() {
    static EventPump pump;
    return pump;
}

int EventPump::subscribe(uint32_t windowId, Sink sink) {
    std::lock_guard lock(mutex_);
    // Tokens start at 1, which leaves 0 free for a holder to mean "not subscribed".
    int token = nextToken_++;
    entries_.push_back({token, windowId, std::move(sink)});
    return token;
}

void EventPump::unsubscribe(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
}

size_t EventPump::subscribers() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

uint32_t EventPump::windowOf(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return e.tfinger.windowID;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: return e.drop.windowID;
        // Events such as SDL_QUIT carry no window id and so reach every sink.
        default: return e.type >= SDL_USEREVENT ? e.user.windowID : 0;
    }
}

void EventPump::pump() {
    std::lock_guard lock(mutex_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        uint32_t id = windowOf(e);
        // With windows 1 and 2 subscribed, an event for 2 reaches only that one, while an event
        // for 7 reaches both.
        bool named = id != 0 &&
                     std::any_of(entries_.begin(), entries_.end(), [&](const Entry& s) { return s.windowId == id; });
        // A sink may subscribe or leave; hand out over a copy of this moment's list.
        auto entries = entries_;
        for (auto& s : entries)
            if (!named || s.windowId == id) s.sink(e);
    }
}

}  // namespace ic
