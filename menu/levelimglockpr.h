#pragma once
// The parking level panel's lock display: hides the lock images of the open parking levels.

#include "menu/LevelLockImages.h"

namespace ic {

class levelimglockpr : public LevelLockImages {
    IC_COMPONENT(levelimglockpr)
protected:
    const char* storeKey() const override;
};

}  // namespace ic
