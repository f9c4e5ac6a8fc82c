#pragma once
// A car that moves about the car park on its own: it drives from one end of its lane to the
// other, waits, backs to where it started, waits, and again, in game time. Its body is
// kinematic and tagged like every obstacle, so touching it is a crash like any other.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ic {

class CarParkShuttle : public Component {
    IC_COMPONENT(CarParkShuttle)
public:
    Vec3 from{}, to{};   // world, on the ground; the car faces from -> to all the way
    float speed = 2.5f;  // m/s
    float wait = 1.5f;   // s at each end

    void start() override;
    void fixedUpdate() override;

    // Where the car is after `t` seconds of its cycle (from, drive, wait, back, wait).
    Vec3 positionAt(float t) const;

private:
    float t_ = 0;
};

}  // namespace ic
