#pragma once
// On a car's pursuit-mode object: the car's light bar flashes while the object is active.

#include "platform/core/Component.h"

namespace ic {

class PursuitLights : public Component {
    IC_COMPONENT(PursuitLights)
public:
    GameObject* car = nullptr;

    void onEnable() override;
    void onDisable() override;
};

}  // namespace ic
