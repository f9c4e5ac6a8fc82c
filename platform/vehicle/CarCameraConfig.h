#pragma once
// How a car wants to be filmed from behind: a chase camera that takes this car as its target
// adopts these values, and adopts them again whenever they change (the parking set-up writes
// them).

#include "platform/core/Component.h"

namespace ic {

class CarCameraConfig : public Component {
    IC_COMPONENT(CarCameraConfig)
public:
    float distance = 6.5f;  // m behind the car
    float height = 2.3f;    // m above it

    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;
};

}  // namespace ic
