#pragma once
// How the level in play has ended, if it has. A level ends once: the first outcome to start
// (a win, a crash, a fall-out, a time-out, the car parked) takes the level, and every later
// one is turned away, so no fail panel opens over a paid win, no time-out over a crash, and a
// win's routine runs only the first time its condition is met.
//
// One sits in the gameplay scene; the controllers on the three cars, the checkpoint
// components and the countdown all ask the same one. A fresh scene has a fresh one.

#include "platform/core/Component.h"

namespace ic {

class LevelOutcome : public Component {
    IC_COMPONENT(LevelOutcome)
public:
    enum class Kind { None = 0, Won = 1, Crashed = 2, FellOut = 3, TimedOut = 4, Parked = 5 };

    // True for the level's first outcome, which is kept; false for every later one.
    bool claim(Kind kind);
    Kind kind() const { return kind_; }
    bool decided() const { return kind_ != Kind::None; }

    const Fields* fields() const override;

private:
    Kind kind_ = Kind::None;
};

// For components that may stand without one (small test stages): no arbiter, no refusal.
inline bool claimOutcome(LevelOutcome* outcome, LevelOutcome::Kind kind) { return !outcome || outcome->claim(kind); }

}  // namespace ic
