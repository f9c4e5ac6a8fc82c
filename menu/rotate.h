#pragma once
// A display turntable: turns its object a fixed number of degrees every frame about one of its
// own axes (x before y before z when several are ticked). The step is per frame on purpose, so
// the spin follows the frame rate.

#include "platform/core/Component.h"

namespace ic {

class rotate : public Component {
    IC_COMPONENT(rotate)
public:
    float rotateSpeed = 2;  // degrees per frame
    bool rotateX = false;
    bool rotateY = false;
    bool rotateZ = false;

    void update() override;
    const Operations* operations() const override;

    void rotateMethod();
};

}  // namespace ic
