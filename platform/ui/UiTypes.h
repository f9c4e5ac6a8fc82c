#pragma once
// Plain value types of the UI: colours, rectangles, alignment and anchor presets.
// UI space is y-down: (0, 0) is the top-left corner of the parent rect, like the pointer.

#include "platform/core/Color.h"
#include "platform/core/Math.h"

#include <cstdint>

namespace ic::ui {

// The UI's colours are the engine's.
using Color = ic::Color;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    constexpr float right() const { return x + w; }
    constexpr float bottom() const { return y + h; }
    constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    constexpr Rect inset(float d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    constexpr bool operator==(const Rect&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// Where an element hangs in its parent: the anchors and the pivot both sit on this point.
enum class Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

constexpr Vec2 anchorPoint(Anchor a) {
    switch (a) {
        case Anchor::TopLeft: return {0, 0};
        case Anchor::Top: return {0.5f, 0};
        case Anchor::TopRight: return {1, 0};
        case Anchor::Left: return {0, 0.5f};
        case Anchor::Center: return {0.5f, 0.5f};
        case Anchor::Right: return {1, 0.5f};
        case Anchor::BottomLeft: return {0, 1};
        case Anchor::Bottom: return {0.5f, 1};
        case Anchor::BottomRight: return {1, 1};
    }
    return {0.5f, 0.5f};
}

enum class FontStyle { Regular, Bold };

}  // namespace ic::ui
