#pragma once
// Text in the element's rect: font size in reference units (the em size), colour, alignment,
// word wrap, an optional drop shadow for text over the 3D view, and optional shrinking so a
// long string stays inside its box. Labels let taps through to what lies beneath by default.

#include "platform/ui/Widget.h"

#include <string>

namespace ic::ui {

class Label : public Widget {
    IC_COMPONENT(Label)
public:
    std::string text;
    float fontSize = 28;
    FontStyle font = FontStyle::Regular;
    Color color = Color::white();
    HAlign hAlign = HAlign::Center;
    VAlign vAlign = VAlign::Middle;
    bool wrap = false;
    bool shrinkToFit = false;  // down to half the size, rather than spilling out of the rect
    float lineSpacing = 1;
    Color shadowColor = Color::clear();
    Vec2 shadowOffset{1, 2};  // reference units

    // The text's size in reference units at this font size (wrapped at `maxWidth` if > 0).
    Vec2 preferredSize(float maxWidth = 0) const;

    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

protected:
    void draw(Painter& p) const override;
};

}  // namespace ic::ui
