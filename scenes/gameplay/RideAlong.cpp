/*
 * Each late update places this object at the car's position plus the offset rotated with the car.
 */
#include "scenes/gameplay/RideAlong.h"

#include "platform/core/GameObject.h"

namespace ic {

void RideAlong::lateUpdate() {
    if (!car || car->destroyed()) return;
    const Transform& t = car->transform();
    transform().setPosition(t.position() + t.rotation() * offset);
}

}  // namespace ic
