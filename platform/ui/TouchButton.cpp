/*
 * Combines two sources of a press, the set of pointers holding the button and a flag set from
 * code, into one pressed state. Each method that alters either source first notes the old state,
 * makes its change and passes the old state to changed, which runs a handler only on a real
 * transition. Drawing and the input axis read the combined state.
 */
#include "platform/ui/TouchButton.h"

#include "platform/ui/Painter.h"

#include <nlohmann/json.hpp>

namespace ic::ui {

void TouchButton::setPressed(bool on) {
    bool was = pressed();
    codePressed_ = on;
    // Letting go from code also forgets fingers still on the button, so their later release causes
    // no second onRelease.
    if (!on) holders_.clear();
    changed(was);
}

void TouchButton::changed(bool was) {
    bool now = pressed();
    if (now == was) return;
    // Copied, so a handler that reassigns onPress or onRelease does not destroy the function while
    // it runs.
    auto handler = now ? onPress : onRelease;
    if (handler) handler();
}

bool TouchButton::hitTest(Vec2 p) const {
    const Rect& r = screenRect();
    if (shape != TouchShape::Circle) return r.contains(p);
    // Avoids dividing by zero for a rect with no area.
    if (r.w <= 0 || r.h <= 0) return false;
    // Scaled by the half sizes, so the area is an ellipse when the rect is not square: in 200x100,
    // a point 50 right and 25 down of the centre gives 0.25 + 0.25 and hits.
    float dx = (p.x - r.center().x) / (r.w * 0.5f), dy = (p.y - r.center().y) / (r.h * 0.5f);
    return dx * dx + dy * dy <= 1;
}

void TouchButton::pointerDown(const PointerInfo& e) {
    bool was = pressed();
    holders_.insert(e.id);
    changed(was);
}

// A finger that slid off while holding still counts: the driver's thumb drifts.
void TouchButton::pointerUp(const PointerInfo& e, bool) {
    bool was = pressed();
    holders_.erase(e.id);
    // With two fingers down, lifting one changes nothing; lifting the last also ends a press made
    // from code.
    if (holders_.empty()) codePressed_ = false;
    changed(was);
}

void TouchButton::pointerCancel(int64_t id) {
    bool was = pressed();
    holders_.erase(id);
    if (holders_.empty()) codePressed_ = false;
    changed(was);
}

// Hiding a pressed button fires onRelease, so whatever the press started gets its end.
void TouchButton::hidden() {
    bool was = pressed();
    holders_.clear();
    codePressed_ = false;
    changed(was);
}

void TouchButton::feedAxes(AxisFeed& feed) const {
    if (!axis.empty()) feed.add(axis, pressed() ? axisValue : 0.0f);
}

void TouchButton::drawCaption(Painter& p, const Rect& r) const {
    if (caption.empty()) return;
    TextStyle style;
    style.pixelSize = captionSize * p.scale;
    style.font = FontStyle::Bold;
    style.color = interactable ? captionColor : captionColor.withAlpha(captionColor.a * 0.5f);
    style.hAlign = HAlign::Center;
    style.vAlign = VAlign::Middle;
    p.text(r, caption, style);
}

void TouchButton::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    bool down = pressed();
    float radius = shape == TouchShape::Circle ? std::min(r.w, r.h) * 0.5f : cornerRadius * s;
    // Held, the button shrinks a little under the thumb.
    Rect face = down ? r.inset(std::min(r.w, r.h) * 0.04f) : r;
    p.shadow({face.x, face.y + 3 * s, face.w, face.h}, Color(0, 0, 0, 0.35f), radius, 10 * s);
    Color fill = down ? pressedColor : color;
    p.framed(face, fill, fill, interactable ? rimColor : rimColor.withAlpha(rimColor.a * 0.4f), 2.5f * s, radius);
    drawCaption(p, face);
}

void TouchButton::inspect(nlohmann::json& out) const {
    out["pressed"] = pressed();
    out["value"] = value();
}

void TouchButton::stage(const nlohmann::json& request) {
    // A missing or non-boolean "pressed" leaves the state alone.
    if (auto it = request.find("pressed"); it != request.end() && it->is_boolean()) setPressed(it->get<bool>());
}

}  // namespace ic::ui
