/*
 * Puts a light on the Renderer service's books while it is enabled and takes it off when disabled;
 * without that service both steps are skipped.
 */
#include "platform/render/Light.h"

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

namespace ic {

void Light::onEnable() {
    if (auto* r = engine().service<Renderer>()) r->attach(this);
}

void Light::onDisable() {
    if (auto* r = engine().service<Renderer>()) r->detach(this);
}

void Light::inspect(nlohmann::json& out) const {
    out["type"] = type == LightType::Spot ? "spot" : "point";
    out["intensity"] = intensity;
    out["range"] = range;
}

}  // namespace ic
