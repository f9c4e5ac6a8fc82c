/*
 * Swaps which of two objects is active when the operation "rev" is called.
 */
#include "game/up.h"

#include "platform/core/GameObject.h"

namespace ic {

void up::rev() {
    d->setActive(true);
    r->setActive(false);
}

const Operations* up::operations() const {
    static const Operations ops = Operations::of<up>({{"rev", &up::rev}});
    return &ops;
}

}  // namespace ic
