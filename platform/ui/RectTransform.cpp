#include "platform/ui/RectTransform.h"

#include "platform/core/Transform.h"

#include <nlohmann/json.hpp>

namespace ic::ui {

RectTransform& RectTransform::place(Anchor anchor, Vec2 offset, Vec2 elementSize) {
    Vec2 p = anchorPoint(anchor);
    anchorMin = anchorMax = pivot = p;
    position = offset;
    size = elementSize;
    return *this;
}

RectTransform& RectTransform::stretch(float left, float top, float right, float bottom) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // The pivot sits mid-box, so uneven margins shift it by half their difference.
    position = {(left - right) * 0.5f, (top - bottom) * 0.5f};
    size = {-(left + right), -(top + bottom)};
    return *this;
}

Rect RectTransform::computeRect(const Rect& parent) const {
    float ax0 = parent.x + anchorMin.x * parent.w, ay0 = parent.y + anchorMin.y * parent.h;
    float ax1 = parent.x + anchorMax.x * parent.w, ay1 = parent.y + anchorMax.y * parent.h;
    float w = (ax1 - ax0) + size.x;
    float h = (ay1 - ay0) + size.y;
    // The object's own scale grows or shrinks it about the pivot (a button's press "pop").
    Vec3 s = transform().localScale();
    w *= s.x;
    h *= s.y;
    float px = ax0 + (ax1 - ax0) * pivot.x + position.x;
    float py = ay0 + (ay1 - ay0) * pivot.y + position.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

void RectTransform::inspect(nlohmann::json& out) const {
    out["screenRect"] = {screenRect_.x, screenRect_.y, screenRect_.w, screenRect_.h};
}

}  // namespace ic::ui
