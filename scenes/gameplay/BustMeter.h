#pragma once
// Keeps a criminal car's bust meter floating over the car: a row of seven stops with the
// marker that rams move along it. The meter turns with nothing, so the marker and the stops
// keep exact positions relative to one another wherever the car drives.

#include "platform/core/Component.h"

namespace ic {

class BustMeter : public Component {
    IC_COMPONENT(BustMeter)
public:
    GameObject* car = nullptr;
    float height = 3.1f;  // m above the car's origin

    void lateUpdate() override;
};

}  // namespace ic
