#pragma once
// Keeps an object at a fixed place in a car's frame without turning with it: the checkpoint
// arrows ride over the chosen car's roof while they aim at the current checkpoint themselves.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ic {

class RideAlong : public Component {
    IC_COMPONENT(RideAlong)
public:
    GameObject* car = nullptr;
    Vec3 offset{};  // in the car's frame

    // After the cars have moved this frame and before anything is drawn.
    void lateUpdate() override;
};

}  // namespace ic
