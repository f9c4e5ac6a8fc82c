/*
 * Keeps a fraction between 0 and 1, paints it as a partly filled rectangle and lets a pointer
 * position set it. slideTo and draw both switch on direction, so the end the fill grows from is
 * also the end where a press reads 0. Writes to value_ go through setValue, those from stage
 * included, but onValueChanged fires from slideTo alone.
 */
#include "platform/ui/Bar.h"

#include "platform/ui/Painter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic::ui {

// std::clamp would let a NaN through, so non-finite input is caught first; an infinity gives 0 as
// well.
void Bar::setValue(float v) { value_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void Bar::slideTo(Vec2 p) {
    Rect r = screenRect();
    float v = value_;
    switch (direction) {
        case FillDirection::LeftToRight: v = r.w > 0 ? (p.x - r.x) / r.w : 0; break;
        case FillDirection::RightToLeft: v = r.w > 0 ? (r.right() - p.x) / r.w : 0; break;
        case FillDirection::TopToBottom: v = r.h > 0 ? (p.y - r.y) / r.h : 0; break;
        case FillDirection::BottomToTop: v = r.h > 0 ? (r.bottom() - p.y) / r.h : 0; break;
    }
    float before = value_;
    setValue(v);
    // Compared after clamping, so a drag that goes on past an end does not fire again.
    if (value_ != before && onValueChanged) onValueChanged(value_);
}

void Bar::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    float radius = cornerRadius * s;
    p.rect(r, backgroundColor, radius);
    Rect in = r.inset(inset * s);
    if (value_ <= 0 || in.w <= 0 || in.h <= 0) return;
    Rect fill = in;
    switch (direction) {
        case FillDirection::LeftToRight: fill.w = in.w * value_; break;
        case FillDirection::RightToLeft: fill.w = in.w * value_, fill.x = in.right() - fill.w; break;
        case FillDirection::TopToBottom: fill.h = in.h * value_; break;
        case FillDirection::BottomToTop: fill.h = in.h * value_, fill.y = in.bottom() - fill.h; break;
    }
    Color c = value_ < warningBelow ? warningColor : fillColor;
    // Less the gap, so both corners share a centre: 8 - 3 = 5 units by default.
    float innerRadius = std::max(0.0f, radius - inset * s);
    p.gradient(fill, c.lighter(0.15f), c.lighter(-0.1f), innerRadius);
}

void Bar::inspect(nlohmann::json& out) const { out["value"] = value_; }

void Bar::stage(const nlohmann::json& request) {
    if (auto it = request.find("value"); it != request.end() && it->is_number()) setValue(it->get<float>());
}

}  // namespace ic::ui
