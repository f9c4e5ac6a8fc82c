/*
 * Gives the inherited start() the key under which levellock records parking progress.
 */
#include "menu/levelimglockpr.h"

#include "game/Session.h"

namespace ic {

const char* levelimglockpr::storeKey() const { return keys::levelsss; }

}  // namespace ic
