#pragma once
// The layout of one UI element inside its parent's rect, in the canvas's reference units.
//
// The anchors mark a box in the parent (0..1 of its width and height, y down); the element's
// size is that box's size plus `size`, and its pivot sits at the anchor box's matching point
// moved by `position`. Equal anchors make a fixed-size element pinned to a point of the
// parent; spread anchors make it stretch with the parent.
//
// An object under a canvas with no RectTransform fills its parent.

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

namespace ic::ui {

class RectTransform : public Component {
    IC_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{};      // of the pivot from the anchor point, reference units
    Vec2 size{100, 100};  // added to the anchor box's size
    float alpha = 1;      // multiplies the opacity of the element and everything below it

    // Pins a fixed-size element to a point of the parent, the pivot on the same point.
    RectTransform& place(Anchor anchor, Vec2 offset, Vec2 elementSize);
    // Stretches across the parent, keeping these margins from its edges.
    RectTransform& stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);

    // Where the last layout put the element: in the canvas's reference units, and in window pixels.
    const Rect& rect() const { return rect_; }
    const Rect& screenRect() const { return screenRect_; }

    // The element's rect for a given parent rect (the layout rule itself).
    Rect computeRect(const Rect& parent) const;

    void inspect(nlohmann::json& out) const override;

private:
    friend class UiService;
    Rect rect_{};
    Rect screenRect_{};
};

}  // namespace ic::ui
