/*
 * Swaps two indicator objects through one named operation, whose table is built once and shared.
 */
#include "game/down.h"

#include "platform/core/GameObject.h"

namespace ic {

void down::rev() {
    d->setActive(false);
    r->setActive(true);
}

const Operations* down::operations() const {
    static const Operations ops = Operations::of<down>({{"rev", &down::rev}});
    return &ops;
}

}  // namespace ic
