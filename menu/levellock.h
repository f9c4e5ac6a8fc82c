#pragma once
// The level-complete reward, on each mode's level-complete panel of the gameplay scene: every
// time the panel is shown it pays 500 coins and opens the next level of the mode the menu
// chose. Hiding the panel does nothing; showing it again pays again.

#include "platform/core/Component.h"

#include <cstdint>

namespace ic {

class PrefStore;

class levellock : public Component {
    IC_COMPONENT(levellock)
public:
    static constexpr int32_t kReward = 500;

    void onEnable() override;

private:
    void reward(PrefStore& store);
};

}  // namespace ic
