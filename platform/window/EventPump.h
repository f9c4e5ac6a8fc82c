#pragma once
// SDL's event queue belongs to the process, not to an engine: whichever engine's window polls it
// first would take every event, the other engines' keys and taps included. So the queue is
// drained in one place, and each event goes to the windows it concerns (the one it names, or
// every window when it names none or one that is not ours), which handle them in their own frame.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

union SDL_Event;

namespace ic {

class EventPump {
public:
    using Sink = std::function<void(const SDL_Event&)>;

    // The process's one pump (SDL's queue is process-wide too).
    static EventPump& process();

    // A window's share of the events; windowId is SDL's id of the window (0: takes only the
    // events that name no window of the process). Returns a token for unsubscribe.
    int subscribe(uint32_t windowId, Sink sink);
    void unsubscribe(int token);
    size_t subscribers() const;

    // Drains SDL's queue, handing each event to its sinks in the order SDL gave them.
    void pump();

    // The window an event names, 0 when it names none.
    static uint32_t windowOf(const SDL_Event& e);

private:
    struct Entry {
        int token;
        uint32_t windowId;
        Sink sink;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
    int nextToken_ = 1;
};

}  // namespace ic
