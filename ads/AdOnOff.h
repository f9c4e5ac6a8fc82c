#pragma once
// Ties the two top banners to the visibility of the object that carries it: shown while the
// object is active, hidden when it is deactivated.

#include "platform/core/Component.h"

namespace ic {

class AdOnOff : public Component {
    IC_COMPONENT(AdOnOff)
public:
    void start() override;
    void onEnable() override;
    void onDisable() override;
};

}  // namespace ic
