/*
 * Turns pointer drags into yaw and pitch speeds and integrates them into the object's local
 * rotation. A drag sets the speeds directly; after release they decay, so the view glides to a
 * stop.
 */
#include "platform/vehicle/FreeLookRotator.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"

#include <algorithm>
#include <cmath>

namespace ic {

void FreeLookRotator::onEnable() {
    // Starts from where the anchor points now, with no drag carried over from last time.
    yaw_ = pitch_ = yawSpeed_ = pitchSpeed_ = 0;
    dragging_ = -1;
}

void FreeLookRotator::update() {
    Input* input = engine().service<Input>();
    float dt = static_cast<float>(engine().time().unscaledDeltaTime());
    if (!input || dt <= 0) return;
    const Pointer* held = nullptr;
    for (const Pointer& p : input->pointers()) {
        // The first press takes the drag and later pointers are ignored until it ends. Starting
        // last_ at the press point makes the first delta zero.
        if (dragging_ < 0 && p.pressedThisFrame) {
            dragging_ = p.id;
            last_ = p.position;
        }
        if (p.id == dragging_) held = &p;
    }
    if (held && held->down) {
        Vec2 d{held->position.x - last_.x, held->position.y - last_.y};
        last_ = held->position;
        // Dividing by dt cancels the multiplication below: 40 pixels turn 10 degrees at any frame
        // rate.
        yawSpeed_ = d.x * degreesPerPixel / dt;
        pitchSpeed_ = d.y * degreesPerPixel / dt;
    } else {
        dragging_ = -1;
        // Exponential decay is independent of frame rate; at damping 8, about 37% remains after
        // 0.125 s.
        float keep = std::exp(-damping * dt);
        yawSpeed_ *= keep;
        pitchSpeed_ *= keep;
    }
    yaw_ = std::fmod(yaw_ + yawSpeed_ * dt, 360.0f);
    pitch_ = std::clamp(pitch_ + pitchSpeed_ * dt, minPitch, maxPitch);
    transform().setLocalRotation(Quat::angleAxis(yaw_, Vec3::up()) * Quat::angleAxis(pitch_, Vec3::right()));
}

const Fields* FreeLookRotator::fields() const {
    static const Fields f = Fields::of<FreeLookRotator>()
                                .computed("yaw", [](const FreeLookRotator& r) { return r.yaw(); })
                                .computed("pitch", [](const FreeLookRotator& r) { return r.pitch(); });
    return &f;
}

}  // namespace ic
