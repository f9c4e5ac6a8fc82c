#pragma once
// Draws a mesh with a material at its object's world pose.

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

#include <cstdint>
#include <memory>

namespace ic {

class MeshRenderer : public Component {
    IC_COMPONENT(MeshRenderer)
public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> mat)
        : mesh(std::move(m)), material(std::move(mat)) {}

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;  // none: the renderer's plain white material
    bool castShadows = true;
    // Never moves or changes while enabled (the city's streets, buildings, trees): its sun
    // shadow goes into a cached map that is redrawn only when the lit area shifts, so only
    // what moves is drawn into the shadows each frame. One that moves anyway is noticed, at the
    // cost of a redraw of the cached map.
    bool isStatic = false;
    // Moves over flat ground (a car): its sun shadow is drawn flat on the ground in the same pass
    // as the view, not into a shadow map each frame; it then falls on the ground only, not on
    // walls or other cars.
    bool groundShadow = false;
    uint32_t layer = 1;  // a bit that cameras' culling masks select

    // Level of detail: beyond `farDistance` from the camera `farMesh` is drawn instead (when
    // set), and beyond `maxDistance` nothing (when above 0). Software GL spends most of a city
    // frame on vertices, so distant cars, trees and buildings draw simpler shapes.
    std::shared_ptr<Mesh> farMesh;
    float farDistance = 0;
    float maxDistance = 0;

    // The mesh to draw at `distance` from the eye, or nullptr for none.
    const std::shared_ptr<Mesh>* meshAt(float distance) const {
        if (maxDistance > 0 && distance > maxDistance) return nullptr;
        if (farMesh && distance > farDistance) return &farMesh;
        return &mesh;
    }

    void onEnable() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
};

}  // namespace ic
