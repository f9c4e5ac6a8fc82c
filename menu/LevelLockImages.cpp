#include "menu/LevelLockImages.h"

#include "platform/core/Engine.h"
#include "platform/store/PrefStore.h"

#include <cstddef>

namespace ic {

void LevelLockImages::start() {
    PrefStore* store = engine().prefs();
    if (!store) engine().log().error("{}: no store attached; only level 1 shows open", typeName());
    int n = store ? store->getInt(storeKey(), 0) : 0;
    engine().log().info("No: {}", n);
    unlock(n);
}

void LevelLockImages::unlock(int a) {
    if (a < 2) return;
    // After a mode's last level is won the value runs past the panel: hide what is there.
    for (size_t i = 1; i < static_cast<size_t>(a) && i < levels.size(); ++i) levels[i]->setActive(false);
}

}  // namespace ic
