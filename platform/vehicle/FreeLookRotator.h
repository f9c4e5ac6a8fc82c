#pragma once
// Free look: turns its object (a camera anchor on the car) by mouse or touch drag, about the
// car's up axis and the anchor's right axis, within a pitch range, easing out after the drag
// ends. Switched on and off by whoever owns the camera; while off it leaves the object alone.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>

namespace ic {

class FreeLookRotator : public Component {
    IC_COMPONENT(FreeLookRotator)
public:
    float degreesPerPixel = 0.25f;
    float minPitch = -20, maxPitch = 45;  // degrees, positive looks down on the car
    float damping = 8;                    // 1/s: how fast the turn eases out after a release

    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }

    void onEnable() override;
    void update() override;
    const Fields* fields() const override;

private:
    float yaw_ = 0, pitch_ = 0;
    float yawSpeed_ = 0, pitchSpeed_ = 0;  // degrees per second, carried on after a release
    int64_t dragging_ = -1;                // the pointer that holds the drag
    Vec2 last_{};
};

}  // namespace ic
