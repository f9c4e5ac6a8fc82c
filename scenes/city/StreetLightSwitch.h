#pragma once
// On the night-light object: the city's street lamps shine while the object is active.

#include "platform/core/Component.h"

namespace ic {

class StreetLightSwitch : public Component {
    IC_COMPONENT(StreetLightSwitch)
public:
    GameObject* city = nullptr;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace ic
