#pragma once
// Delayed routines: C++20 coroutines owned by a component. They wait in game time (the time
// scale applies: at 0.001 a 3-second wait takes 3,000 s, at 0 it never ends), or for one frame,
// and they die with their owner: when its object is destroyed or deactivated, or its scene unloads.
//
//   Routine gameplay::loadlast() {
//       co_await WaitSeconds{5};
//       ...
//   }
//   startRoutine(loadlast());

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace ic {

class Component;
class RoutineScheduler;

enum class WaitKind { None, GameSeconds, RealSeconds, Frames };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double amount = 0;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_{};
};

namespace detail {
template <WaitKind K> struct WaitAwaiter {
    double amount;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = {K, amount}; }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits this many seconds of game time (scaled by the time scale).
struct WaitSeconds {
    double seconds;
    auto operator co_await() const noexcept { return detail::WaitAwaiter<WaitKind::GameSeconds>{seconds}; }
};

// Waits this many seconds of unscaled time (ads keep counting while the game is frozen).
struct WaitRealSeconds {
    double seconds;
    auto operator co_await() const noexcept { return detail::WaitAwaiter<WaitKind::RealSeconds>{seconds}; }
};

// Waits until the next frame's routine point.
struct NextFrame {
    auto operator co_await() const noexcept { return detail::WaitAwaiter<WaitKind::Frames>{1}; }
};

// An id that can stop one routine early.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

}  // namespace ic
