#pragma once
// The checkpoint level panel's lock display: hides the lock images of the open checkpoint levels.

#include "menu/LevelLockImages.h"

namespace ic {

class levelimglockc : public LevelLockImages {
    IC_COMPONENT(levelimglockc)
protected:
    const char* storeKey() const override;
};

}  // namespace ic
