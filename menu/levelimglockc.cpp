/*
 * Gives the inherited start() the key under which levellock records checkpoint progress.
 */
#include "menu/levelimglockc.h"

#include "game/Session.h"

namespace ic {

const char* levelimglockc::storeKey() const { return keys::levelss; }

}  // namespace ic
