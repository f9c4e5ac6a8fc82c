#pragma once
// Linear RGBA colour, for the 3D view and the UI alike. Values above 1 are allowed for
// emissive colours that should glow.

#include <cstdint>

namespace ic {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    // 0xRRGGBB as artists and designers write it.
    static constexpr Color hex(uint32_t rgb, float alpha = 1) {
        return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, alpha};
    }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // Brighter or darker, keeping alpha.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a}; }
    // A tint: channel by channel, alpha too.
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Color&) const = default;
    // Towards white (amount > 0) or black (amount < 0), keeping alpha.
    constexpr Color lighter(float amount) const {
        if (amount >= 0) return {r + (1 - r) * amount, g + (1 - g) * amount, b + (1 - b) * amount, a};
        const float k = 1 + amount;
        return {r * k, g * k, b * k, a};
    }
};

constexpr Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace ic
