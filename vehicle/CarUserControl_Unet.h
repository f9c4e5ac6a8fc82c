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
    // While set (the local player's pause panel is open) the axes and the reset key are not
    // read: the car gets no throttle or steering and stands on its brakes.
    bool m_HoldOnBrakes = false;
    // Whether the R key calls the car's ResetCar. A scene whose own reset answers that key (the
    // town's, with its limits and its replication) turns this off.
    bool m_ResetOnKey = true;

    void awake() override;
    void fixedUpdate() override;
};

}  // namespace ic
