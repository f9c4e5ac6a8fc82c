#pragma once
// A traffic car's visible wheel: every frame it takes the pose of the physics wheel it
// follows, on a host and on every client alike (a dedicated server, which shows nothing,
// leaves it where it was built).

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ic {

class PhysicsWheel;

class Traffic_WheelMovement : public Component {
    IC_COMPONENT(Traffic_WheelMovement)
public:
    PhysicsWheel* TargetCollider = nullptr;
    Vec3 WheelPos{};
    Quat WheelRot{0, 0, 0, 0};  // zero until the first frame reads the wheel

    void update() override;
    const Fields* fields() const override;
};

}  // namespace ic
