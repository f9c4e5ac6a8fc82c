/*
 * Counts a level's time limit down and fails the level at zero. start() takes the limit from the
 * level numbers in Session, and update() then draws the bar, tests for the end and subtracts the
 * frame's time, in that order. The shared level_outcome keeps a timeout from overriding a level
 * that has already ended.
 */
#include "game/timer.h"

#include "game/LevelOutcome.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/ui/Ui.h"

#include <nlohmann/json.hpp>

namespace ic {

namespace {
// Element 0 is level 1 in both tables.
constexpr std::array<float, kPursuitLevels> kPursuitLimits = {timer::timemax1, timer::timemax2, timer::timemax3,
                                                              timer::timemax4, timer::timemax5};
constexpr std::array<float, kCheckpointLevels> kCheckpointLimits = {timer::timemax6,  timer::timemax7,
                                                                    timer::timemax8,  timer::timemax9,
                                                                    timer::timemax10, timer::timemax11,
                                                                    timer::timemax12, timer::timemax13,
                                                                    timer::timemax14, timer::timemax15};

bool pursuitLevel() { return Session::p_levelno >= 1 && Session::p_levelno <= kPursuitLevels; }
bool checkpointLevel() { return Session::c_levelno >= 1 && Session::c_levelno <= kCheckpointLevels; }
}  // namespace

// Checkpoint level 3 reads element 2, timemax8, which is 100 seconds. Parking falls through to 0.
float timer::limitForSession() {
    if (pursuitLevel()) return kPursuitLimits[static_cast<size_t>(Session::p_levelno - 1)];
    if (checkpointLevel()) return kCheckpointLimits[static_cast<size_t>(Session::c_levelno - 1)];
    return 0;
}

void timer::start() {
    // A timeout leaves the time scale at 0, so a restarted level would stand still without this.
    engine().time().setTimeScale(1);
    timeremaining = limitForSession();
}

// The bar is set before the subtraction: with 35 of 140 seconds left it shows 0.25. A zero limit
// skips it, avoiding a division by zero.
void timer::update() {
    // 1. The bar shows last frame's share.
    if (float limit = limitForSession(); limit > 0) slider->setValue(timeremaining / limit);

    // 2. Time up: the same result every frame until a button loads a scene.
    if (timeremaining <= 0) {
        GameObject* panel = checkpointLevel() ? c_fail_panel : pursuitLevel() ? p_fail_panel : nullptr;
        if (!panel) return;  // parking: no countdown
        // A level that has already ended another way is not timed out as well.
        if (level_outcome && level_outcome->kind() != LevelOutcome::Kind::TimedOut) {
            // Won, crashed, fallen or parked: leave that ending alone.
            if (level_outcome->decided()) return;
            level_outcome->claim(LevelOutcome::Kind::TimedOut);
        }
        // The last subtraction can overshoot, say to -0.01; this brings it back to zero for the
        // bar.
        timeremaining = 0;
        for (GameObject* c : can) c->setActive(false);
        engine().time().setTimeScale(0);
        engine().setGlobalVolume(0);
        panel->setActive(true);
        return;
    }

    // 3. The last seconds sound different.
    if (timeremaining <= kWarningSeconds) {
        // Repeats each frame from 20 seconds down, which is harmless because the states stay the
        // same.
        game_sound->setActive(false);
        timer_sound->setActive(true);
    }
    timeremaining -= engine().time().deltaTime();
}

void timer::inspect(nlohmann::json& out) const { out["timeremaining"] = timeremaining; }

const Fields* timer::fields() const {
    static const Fields f = Fields::of<timer>().field("timeremaining", &timer::timeremaining);
    return &f;
}

}  // namespace ic
