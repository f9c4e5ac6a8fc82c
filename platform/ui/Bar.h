#pragma once
// A bar filled to a value 0..1: the countdown, a fuel or nitrous gauge. It turns to its
// warning colour below a threshold. Made interactable it is a slider: a press or a drag sets
// the value and fires onValueChanged.

#include "platform/ui/Widget.h"

#include <functional>

namespace ic::ui {

enum class FillDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Bar : public Widget {
    IC_COMPONENT(Bar)
public:
    FillDirection direction = FillDirection::LeftToRight;
    Color fillColor = Color::hex(0x34C759);
    Color backgroundColor = Color(0, 0, 0, 0.45f);
    Color warningColor = Color::hex(0xFF3B30);
    float warningBelow = 0;     // the fill takes the warning colour under this value
    float cornerRadius = 8;     // reference units
    float inset = 3;            // gap between the frame and the fill, reference units
    bool interactable = false;  // a slider when true
    std::function<void(float)> onValueChanged;

    float value() const { return value_; }
    void setValue(float v);

    bool interactive() const override { return interactable; }
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

protected:
    void draw(Painter& p) const override;
    void pointerDown(const PointerInfo& e) override { slideTo(e.position); }
    void pointerMove(const PointerInfo& e) override { slideTo(e.position); }

private:
    void slideTo(Vec2 windowPoint);
    float value_ = 1;
};

}  // namespace ic::ui
