#include "menu/levellock.h"

#include "game/Session.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/store/PrefStore.h"

namespace ic {

void levellock::onEnable() {
    PrefStore* store = engine().prefs();
    if (!store) {
        engine().log().error("levellock: no store attached; the level's reward is lost");
        return;
    }
    // Coins and level in one transaction: a crash between them must neither pay without
    // opening the level nor open it without paying.
    store->batch([&] { reward(*store); });
}

void levellock::reward(PrefStore& store) {
    // 1. The coins, whatever the mode; a balance at the top of the range stays there.
    store.setInt(keys::coins, saturatingAdd(store.getInt(keys::coins, 0), kReward));

    // 2. The mode the player chose, not whichever level number happens to be set.
    const char* key = nullptr;
    int32_t level = 0;
    switch (Session::formode) {
        case 1:
            key = keys::levels;
            level = Session::p_levelno;
            break;
        case 2:
            key = keys::levelss;
            level = Session::c_levelno;
            break;
        case 3:
            key = keys::levelsss;
            level = Session::pr_levelno;
            break;
        default: return;
    }
    // 3. Open the next level; a replayed earlier level never closes anything.
    if (store.getInt(key, 0) < level + 1) store.setInt(key, level + 1);
}

}  // namespace ic
