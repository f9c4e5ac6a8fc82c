/*
 * Gives the inherited start() the key under which levellock records pursuit progress.
 */
#include "menu/levelimglock.h"

#include "game/Session.h"

namespace ic {

const char* levelimglock::storeKey() const { return keys::levels; }

}  // namespace ic
