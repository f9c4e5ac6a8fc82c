#pragma once
// Gear button behaviour: hides the drive indicator `d` and shows the reverse indicator `r`.

#include "platform/core/Component.h"

namespace ic {

class down : public Component {
    IC_COMPONENT(down)
public:
    GameObject* d = nullptr;
    GameObject* r = nullptr;

    void rev();
    const Operations* operations() const override;
};

}  // namespace ic
