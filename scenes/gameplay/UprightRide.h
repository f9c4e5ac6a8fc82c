#pragma once
// Keeps an object over a car, upright and facing the way the car faces, whatever the car's
// roll and pitch: the reset points, so that a reset puts a car that lies on its roof or side
// back on its wheels where it lay.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ic {

class UprightRide : public Component {
    IC_COMPONENT(UprightRide)
public:
    GameObject* car = nullptr;
    float height = 0;  // m over the car's origin, straight up

    // The car's heading about the vertical in degrees, also for a car on its roof, its side or
    // its nose.
    static float headingOf(const Quat& carRotation);

    void start() override { follow(); }
    // After the cars have moved this frame, so a reset between frames finds it current.
    void lateUpdate() override { follow(); }

private:
    void follow();
};

}  // namespace ic
