#pragma once
// A smooth chase camera: stays `distance` behind and `height` above its target, follows the
// target's heading and height with damping, and always looks at it.

#include "platform/core/Component.h"

namespace ic {

class CameraFollow : public Component {
    IC_COMPONENT(CameraFollow)
public:
    GameObject* target = nullptr;
    float distance = 10;
    float height = 5;
    float rotationDamping = 0;  // per second; 0 never turns towards the target's heading
    float heightDamping = 0;    // per second; 0 never rises towards the wanted height

    // After every frame update, so the target has its final pose of the frame.
    void lateUpdate() override;
};

}  // namespace ic
