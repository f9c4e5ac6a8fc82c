/*
 * Attaches the component to the Renderer service on enable and detaches it on disable, if that
 * service exists; inspect() reports a missing mesh or material as an empty name.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

namespace ic {

void MeshRenderer::onEnable() {
    if (auto* r = engine().service<Renderer>()) r->attach(this);
}

void MeshRenderer::onDisable() {
    if (auto* r = engine().service<Renderer>()) r->detach(this);
}

void MeshRenderer::inspect(nlohmann::json& out) const {
    out["mesh"] = mesh ? mesh->name() : "";
    out["material"] = material ? material->name : "";
    out["castShadows"] = castShadows;
    out["isStatic"] = isStatic;
    out["groundShadow"] = groundShadow;
}

}  // namespace ic
