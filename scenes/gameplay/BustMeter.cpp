/*
 * Copies the car's position, raised by height, but never its rotation.
 */
#include "scenes/gameplay/BustMeter.h"

#include "platform/core/GameObject.h"

namespace ic {

void BustMeter::lateUpdate() {
    if (car) transform().setPosition(car->transform().position() + Vec3{0, height, 0});
}

}  // namespace ic
