#pragma once
// Point and spot lights (street lamps, headlights). The sun is part of the sky settings.
// Only the lights nearest the camera are used each frame (Renderer::kMaxLights).

#include "platform/core/Component.h"
#include "platform/core/Color.h"

namespace ic {

enum class LightType { Point, Spot };

class Light : public Component {
    IC_COMPONENT(Light)
public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;           // no light beyond this distance
    float spotAngle = 60;       // full cone angle, degrees; spot lights shine along the object's +Z
    float spotSoftness = 0.3f;  // fraction of the cone that fades out at its edge

    void onEnable() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
};

}  // namespace ic
