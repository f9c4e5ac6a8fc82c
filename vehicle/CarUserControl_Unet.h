#pragma once
// The input reader of a multiplayer car: the named axes drive the car's Move every physics
// step, and the R key puts the car back on its wheels. Off in the template; only the owner's
// copy switches it on.

#include "platform/core/Component.h"

namespace ic {

class CarController_Unet;

class CarUserControl_Unet : public Component {
    IC_COMPONENT(CarUserControl_Unet)
public:
    CarController_Unet* m_Car = nullptr;

    void awake() override;
    void fixedUpdate() override;
};

}  // namespace ic
