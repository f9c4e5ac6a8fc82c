#pragma once
// A coloured, optionally textured rectangle with rounded corners, an outline and a soft
// shadow. It catches taps by default, so an image laid over a button shields it.

#include "platform/ui/Widget.h"

#include <optional>
#include <string>

namespace ic::ui {

class Image : public Widget {
    IC_COMPONENT(Image)
public:
    Image() { raycastTarget = true; }

    Color color = Color::white();
    // Bottom colour of a vertical gradient from `color`; none: flat.
    std::optional<Color> gradientTo;
    // A texture in the UI's texture store by name; empty or unknown: the colour alone.
    std::string texture;
    Rect uv{0, 0, 1, 1};
    bool preserveAspect = false;  // fit the texture inside the rect instead of stretching it
    float cornerRadius = 0;       // reference units
    float outlineWidth = 0;       // reference units; 0: none
    Color outlineColor = Color::black();
    float shadowSize = 0;  // blur in reference units; 0: none
    Color shadowColor{0, 0, 0, 0.45f};
    Vec2 shadowOffset{0, 4};

    void inspect(nlohmann::json& out) const override;

protected:
    void draw(Painter& p) const override;
};

}  // namespace ic::ui
