#pragma once
// Settings that every car of the game shares and that outlive scene loads: whether the cars
// shift by themselves, and the largest angular velocity a car body may reach (the menu writes 2
// for the city modes, 0.6 for parking, so a parking car cannot be flicked round). Each car
// controller reads the gearbox flag every step and applies the angular cap to its body when the
// car is created.
//
// A settings object is a component on a root object that survives scene loads; shared() finds
// it by name or makes it, so every scene reaches the same one without any global state.

#include "platform/core/Component.h"

#include <string_view>

namespace ic {

class VehicleSettings : public Component {
    IC_COMPONENT(VehicleSettings)
public:
    static constexpr std::string_view kDefaultName = "VehicleSettings";

    bool automaticGear = true;
    float maxAngularVelocity = 2;  // rad/s

    // The settings object of this name in the engine, made (and kept across loads) on first use.
    // It lives as long as the engine, so cars may keep a pointer to it.
    static VehicleSettings& shared(Engine& engine, std::string_view name = kDefaultName);

    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;
};

}  // namespace ic
