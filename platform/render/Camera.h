#pragma once
// A camera looks along its object's +Z with +Y up. Every active camera renders each frame,
// lowest depth first, into its viewport: a rectangle of the window in 0..1 units from the
// bottom-left corner, so a second camera can draw a minimap in a corner over the main view.

#include "platform/core/Component.h"
#include "platform/core/Color.h"
#include "platform/render/Mat4.h"

#include <cstdint>

namespace ic {

enum class CameraClear {
    Sky,         // depth cleared, the sky drawn behind everything
    SolidColor,  // colour and depth cleared to `background`
    DepthOnly,   // draws over what lower cameras left
    Nothing,
};

struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
    bool fullScreen() const { return x <= 0 && y <= 0 && x + width >= 1 && y + height >= 1; }
};

class Camera : public Component {
    IC_COMPONENT(Camera)
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    float depth = 0;  // higher draws later, on top
    ViewportRect viewport;
    CameraClear clear = CameraClear::Sky;
    Color background = Color::hex(0x202830);
    uint32_t cullingMask = ~0u;  // draws renderers whose layer bits meet these bits
    bool orthographic = false;
    float orthographicSize = 50;  // half the view height in world units
    bool fog = true;              // a top-down map usually wants none

    // The projection for a viewport of the given width / height.
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;

    void onEnable() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
};

}  // namespace ic
