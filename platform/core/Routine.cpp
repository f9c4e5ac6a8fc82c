/*
 * Runs component-owned coroutines from a list of entries. A routine runs until it suspends; the
 * wait it left in its promise becomes a deadline, which resumeRoutines() checks on each pass.
 * Finished entries stay in place with a null handle until a later cleanup, so indices in use stay
 * valid.
 */
#include "platform/core/Engine.h"

namespace ic {

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
    // The handle is now owned here, so the refusal below must destroy it.
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (owner.destroyed_ || !owner.object_->activeInHierarchy()) {
        log_.warning("Routine not started: '{}' on '{}' is inactive", owner.typeName(), owner.gameObject().name());
        h.destroy();
        return {};
    }
    uint64_t id = nextRoutineId_++;
    routines_.push_back({id, &owner, h});
    ++owner.routines_;
    ++liveRoutines_;
    // The first stretch runs before this returns, so a routine that never waits is already
    // finished when the caller gets its id.
    resumeEntry(routines_.size() - 1);
    return {id};
}

void Engine::resumeEntry(size_t index) {
    Routine::Handle h = routines_[index].h;
    // While this is set, a stop only marks the entry killed, because destroying a coroutine that
    // is not suspended is undefined behaviour.
    routines_[index].running = true;
    h.resume();
    RoutineEntry& e = routines_[index];  // the list may have grown during the resume
    e.running = false;
    if (e.killed || h.done()) {
        finishRoutine(e);
        return;
    }
    WaitState w = h.promise().wait;
    e.kind = w.kind;
    switch (w.kind) {
        // Deadlines count from the moment of suspension: a 5-second wait begun at 10 s ends at 15
        // s.
        case WaitKind::GameSeconds: e.until = time_.time() + w.amount; break;
        case WaitKind::RealSeconds: e.until = time_.unscaledTime() + w.amount; break;
        case WaitKind::Frames: e.until = static_cast<double>(time_.frameCount()) + w.amount; break;
        case WaitKind::None: e.until = 0; break;
    }
}

void Engine::finishRoutine(RoutineEntry& e) {
    e.h.destroy();
    e.h = {};
    --e.owner->routines_;
    --liveRoutines_;
}

void Engine::stopRoutine(RoutineId id) {
    for (auto& e : routines_) {
        // A finished routine has a null handle, so stopping it again does nothing.
        if (e.id != id.value || !e.h) continue;
        if (e.running)
            e.killed = true;
        else
            finishRoutine(e);
        return;
    }
}

void Engine::stopRoutines(Component& owner) {
    if (owner.routines_ == 0) return;
    for (auto& e : routines_) {
        if (e.owner != &owner || !e.h) continue;
        if (e.running)
            e.killed = true;
        else
            finishRoutine(e);
    }
}

size_t Engine::routineCount() const { return liveRoutines_; }

void Engine::resumeRoutines() {
    constexpr double eps = 1e-9;
    // Routines started during this pass have already had their first run, so they are left for the
    // next one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = routines_[i];
        if (!e.h || e.running || e.killed) continue;
        bool due = false;
        switch (e.kind) {
            // The tolerance accepts a clock that lands a hair short of the deadline through
            // rounding.
            case WaitKind::GameSeconds: due = time_.time() + eps >= e.until; break;
            case WaitKind::RealSeconds: due = time_.unscaledTime() + eps >= e.until; break;
            case WaitKind::Frames: due = static_cast<double>(time_.frameCount()) >= e.until; break;
            case WaitKind::None: due = true; break;
        }
        if (due) resumeEntry(i);
    }
    // Compact only after the loop, when more than half the entries are dead: 65 entries with 32
    // live qualify, with 33 they do not.
    if (routines_.size() > 64 && liveRoutines_ * 2 < routines_.size())
        std::erase_if(routines_, [](const RoutineEntry& e) { return !e.h; });
}

}  // namespace ic
