#pragma once
// Gear button behaviour: shows the drive indicator `d` and hides the reverse indicator `r`.

#include "platform/core/Component.h"

namespace ic {

class up : public Component {
    IC_COMPONENT(up)
public:
    GameObject* d = nullptr;
    GameObject* r = nullptr;

    void rev();
    const Operations* operations() const override;
};

}  // namespace ic
