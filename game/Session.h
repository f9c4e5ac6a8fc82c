#pragma once
// What ties the single-player scenes together: the player's choices of this run (sound, car,
// mode, level), kept in memory across scene loads. The store's keys and the scenes' names,
// which the multiplayer mode and the ads share, are in common/Names.h.
//
// The choices are the static fields of the menu controller; `mainmanu` inherits them from
// here so that the gameplay code can read them without the menu.

#include "common/BustMeter.h"
#include "common/Names.h"

#include <cstdint>

namespace ic {

struct Session {
    static inline bool forsound = false;   // true: the player muted the game
    static inline int32_t forcars = 0;     // chosen player car, 1..3
    static inline int32_t formode = 0;     // 1 pursuit, 2 checkpoint, 3 parking; 0 before any choice
    static inline int32_t p_levelno = 0;   // chosen pursuit level 1..5, else 0
    static inline int32_t c_levelno = 0;   // chosen checkpoint level 1..10, else 0
    static inline int32_t pr_levelno = 0;  // chosen parking level 1..15, else 0

    // Back to the values of a fresh process.
    static void reset() {
        forsound = false;
        forcars = formode = p_levelno = c_levelno = pr_levelno = 0;
    }
};

enum class Mode { None = 0, Pursuit = 1, Checkpoint = 2, Parking = 3 };

inline constexpr int kPursuitLevels = 5;
inline constexpr int kCheckpointLevels = 10;
inline constexpr int kParkingLevels = 15;
inline constexpr int kCriminalCars = 12;  // over the five pursuit levels

// The mode the level numbers select: pursuit first, then checkpoint, then parking.
inline Mode modeFromLevelNumbers() {
    if (Session::p_levelno >= 1 && Session::p_levelno <= kPursuitLevels) return Mode::Pursuit;
    if (Session::c_levelno >= 1 && Session::c_levelno <= kCheckpointLevels) return Mode::Checkpoint;
    if (Session::pr_levelno >= 1 && Session::pr_levelno <= kParkingLevels) return Mode::Parking;
    return Mode::None;
}

// The mode the mode buttons chose.
inline Mode modeFromChoice() {
    switch (Session::formode) {
        case 1: return Mode::Pursuit;
        case 2: return Mode::Checkpoint;
        case 3: return Mode::Parking;
        default: return Mode::None;
    }
}

}  // namespace ic
