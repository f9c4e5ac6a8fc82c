/*
 * Turns the object one step per update and offers the same step as a named operation.
 */
#include "menu/rotate.h"

#include "platform/core/Transform.h"

namespace ic {

const Operations* rotate::operations() const {
    static const Operations ops = Operations::of<rotate>({{"rotateMethod", &rotate::rotateMethod}});
    return &ops;
}

void rotate::update() { rotateMethod(); }

// At the default speed of 2, 180 calls make one full turn.
void rotate::rotateMethod() {
    if (rotateX)
        transform().rotate(Vec3::right(), rotateSpeed);
    else if (rotateY)
        transform().rotate(Vec3::up(), rotateSpeed);
    else if (rotateZ)
        transform().rotate(Vec3::forward(), rotateSpeed);
}

}  // namespace ic
