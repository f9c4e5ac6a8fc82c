#pragma once
// What the three level panels' lock displays share: when the display starts it reads the
// mode's highest open level N from the store, logs it, and hides the lock images of levels
// 2 to N. It never shows a lock again: the menu scene is built afresh after every game.

#include "platform/core/Component.h"

#include <vector>

namespace ic {

class LevelLockImages : public Component {
public:
    // The lock images of the panel's level buttons in level order; element k - 1 is level k's.
    // Level 1 is always open, so element 0 is never touched.
    std::vector<GameObject*> levels;

    void start() override;
    // Hides the locks of the open levels for a highest open level `a`.
    void unlock(int a);

protected:
    // The store key of the mode's highest open level.
    virtual const char* storeKey() const = 0;
};

}  // namespace ic
