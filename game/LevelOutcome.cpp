/*
 * Settles competing level endings through one stored kind, which claim() writes at most once and
 * fields() exposes by name.
 */
#include "game/LevelOutcome.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"

namespace ic {

namespace {
const char* nameOf(LevelOutcome::Kind kind) {
    switch (kind) {
        case LevelOutcome::Kind::None: return "none";
        case LevelOutcome::Kind::Won: return "won";
        case LevelOutcome::Kind::Crashed: return "crashed";
        case LevelOutcome::Kind::FellOut: return "fell out";
        case LevelOutcome::Kind::TimedOut: return "timed out";
        case LevelOutcome::Kind::Parked: return "parked";
    }
    return "?";
}
}  // namespace

bool LevelOutcome::claim(Kind kind) {
    // Accepting None would report success yet leave the level undecided, so a second claimant
    // could succeed too.
    if (kind == Kind::None) return false;
    // A repeat of the same kind is refused as well: after Won, another Won returns false and is
    // logged.
    if (kind_ != Kind::None) {
        engine().log().info("level outcome '{}' ignored: the level has already ended ({})", nameOf(kind),
                            nameOf(kind_));
        return false;
    }
    kind_ = kind;
    return true;
}

const Fields* LevelOutcome::fields() const {
    static const Fields f = Fields::of<LevelOutcome>()
                                .computed("outcome",
                                          [](const LevelOutcome& o) { return std::string(nameOf(o.kind())); })
                                .computed("decided", [](const LevelOutcome& o) { return o.decided(); });
    return &f;
}

}  // namespace ic
