#pragma once
// The root of a UI: lays its elements out in reference units scaled to the window.
// Canvases draw in sort order (ties in the order they came to life); a later one lies on top
// and catches taps first. A canvas inside another canvas is laid out as a plain element.

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

namespace ic::ui {

enum class CanvasScale {
    ConstantPixels,  // one reference unit is `pixelScale` window pixels
    WithScreenSize,  // blends the width and height ratios, see `match`
};

class Canvas : public Component {
    IC_COMPONENT(Canvas)
public:
    Vec2 referenceSize{1280, 720};
    CanvasScale scaleMode = CanvasScale::WithScreenSize;
    // 0 follows the width ratio, 1 the height ratio; between them a geometric blend, so a
    // wide phone and a square tablet both keep the HUD readable.
    float match = 1;
    float pixelScale = 1;
    int sortOrder = 0;

    // Window pixels per reference unit for a window of this size.
    float scaleFor(float screenWidth, float screenHeight) const;
    // From the last layout.
    float scale() const { return scale_; }
    // The canvas's own rect in reference units (the whole window).
    Rect rect() const { return rect_; }

    void awake() override;
    void onDestroy() override;

private:
    friend class UiService;
    float scale_ = 1;
    Rect rect_{};
    uint64_t serial_ = 0;  // order of arrival, breaks sort-order ties
};

}  // namespace ic::ui
