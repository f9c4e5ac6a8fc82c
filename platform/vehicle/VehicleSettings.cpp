/*
 * Looks up or creates the named settings component and exposes its two values as JSON, where stage
 * skips absent keys and, for a bad value, logs an error and keeps the current setting.
 */
#include "platform/vehicle/VehicleSettings.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

namespace ic {

VehicleSettings& VehicleSettings::shared(Engine& engine, std::string_view name) {
    if (GameObject* o = engine.find(name))
        if (auto* s = o->getComponent<VehicleSettings>()) return *s;
    // Something else may carry the name; the settings object is then found by its component.
    for (GameObject* o : engine.findAllWithComponent(kTypeName))
        if (o->name() == name) return *o->getComponent<VehicleSettings>();
    // An object that has the name but lacks the component is left as it is, so two objects may
    // then share the name.
    GameObject& o = engine.createObject(std::string(name));
    auto& s = o.addComponent<VehicleSettings>();
    o.dontDestroyOnLoad();
    return s;
}

void VehicleSettings::inspect(nlohmann::json& out) const {
    out["automaticGear"] = automaticGear;
    out["maxAngularVelocity"] = maxAngularVelocity;
}

void VehicleSettings::stage(const nlohmann::json& request) {
    if (auto it = request.find("automaticGear"); it != request.end()) {
        if (it->is_boolean())
            automaticGear = it->get<bool>();
        else
            engine().log().error("VehicleSettings: automaticGear must be true or false");
    }
    // Zero and negative numbers are refused too, so a request cannot stop the cars from turning.
    if (auto it = request.find("maxAngularVelocity"); it != request.end()) {
        if (it->is_number() && it->get<double>() > 0)
            maxAngularVelocity = it->get<float>();
        else
            engine().log().error("VehicleSettings: maxAngularVelocity must be a number above 0");
    }
}

}  // namespace ic
