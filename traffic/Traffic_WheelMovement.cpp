/*
 * Copies the pose of a physics wheel onto the visible wheel each frame and publishes the last pose
 * read.
 */
#include "traffic/Traffic_WheelMovement.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/Transform.h"
#include "platform/physics/PhysicsWheel.h"

namespace ic {

void Traffic_WheelMovement::update() {
    // A dedicated server shows no wheel to anyone.
    if (!TargetCollider || !engine().presented()) return;
    // worldPose fills both members, so the transform and the published fields show the same
    // reading; when update returns early they keep their old values.
    TargetCollider->worldPose(WheelPos, WheelRot);
    transform().setPositionAndRotation(WheelPos, WheelRot);
}

const Fields* Traffic_WheelMovement::fields() const {
    static const Fields f = Fields::of<Traffic_WheelMovement>()
                                .computed("WheelPos",
                                          [](const Traffic_WheelMovement& w) {
                                              return nlohmann::json{w.WheelPos.x, w.WheelPos.y, w.WheelPos.z};
                                          })
                                .computed("WheelRot", [](const Traffic_WheelMovement& w) {
                                    // The order is x, y, z, w, with the scalar part last.
                                    return nlohmann::json{w.WheelRot.x, w.WheelRot.y, w.WheelRot.z, w.WheelRot.w};
                                });
    return &f;
}

}  // namespace ic
