#pragma once
// The pursuit level panel's lock display: hides the lock images of the open pursuit levels.

#include "menu/LevelLockImages.h"

namespace ic {

class levelimglock : public LevelLockImages {
    IC_COMPONENT(levelimglock)
protected:
    const char* storeKey() const override;
};

}  // namespace ic
