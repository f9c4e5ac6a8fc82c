#pragma once
// Turns widgets' drawing calls into one vertex stream of quads, split where the texture
// changes. Shapes are rounded rectangles drawn by their distance field in the shader, so
// corners, rings and soft shadows are smooth at any size. All sizes here are window pixels.

#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

#include <string_view>
#include <vector>

namespace ic::ui {

class TextureStore;
struct Texture;

struct UiVertex {
    float x, y;  // window pixels
    float u, v;
    uint8_t rgba[4];     // fill (or tint, or glyph colour)
    uint8_t outline[4];  // colour of the ring inside the edge
    float lx, ly;        // position from the shape's centre, pixels
    float hw, hh;        // shape half size
    float radius;        // corner radius
    float border;        // width of the outline ring; 0: none
    float softness;      // edge blur in pixels (1: just anti-aliased)
    float pad;
};

// A run of quads drawn in one call, each kind with its own shader: shapes (rounded edges
// from a distance field), plain fills (the flat middles of shapes), images and glyphs.
enum class BatchKind { Shape, Plain, Image, Glyph };

struct UiBatch {
    BatchKind kind = BatchKind::Shape;
    Texture* texture = nullptr;  // images and glyphs
    // Glyphs at their baked size, each texel on one pixel: read without filtering, which gives
    // the same pixels for a quarter of the texture reads.
    bool texelPerPixel = false;
    uint32_t firstQuad = 0;
    uint32_t quadCount = 0;
};

struct TextStyle {
    float pixelSize = 24;
    FontStyle font = FontStyle::Regular;
    Color color = Color::white();
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Middle;
    bool wrap = false;
    float lineSpacing = 1;
    Color shadow = Color::clear();  // drop shadow, for text over the 3D view
    Vec2 shadowOffset{1, 2};
};

class Painter {
public:
    Painter(FontLibrary& fonts, TextureStore& textures) : fonts_(fonts), textures_(textures) {}

    void begin();
    // Opacity of the element being drawn: multiplies every colour's alpha.
    float opacity = 1;
    // Window pixels per reference unit of the element's canvas.
    float scale = 1;
    // Unscaled seconds, for blinking carets.
    double time = 0;

    // A rounded box: fill (a vertical gradient from top to bottom), an outline ring inside its
    // edge, a blur, and a hole where something opaque will cover it (no pixels drawn there).
    struct Shape {
        Rect rect;
        float radius = 0;
        Color top = Color::clear(), bottom = Color::clear();
        Color outline = Color::clear();
        float outlineWidth = 0;
        float softness = 1;
        Rect hole{};  // empty: none
    };
    void shape(const Shape& s);
    // Whether a colour drawn now hides what lies under it completely.
    bool opaque(Color c) const { return c.a * opacity >= 0.999f; }

    void rect(const Rect& r, Color c, float radius = 0);
    void gradient(const Rect& r, Color top, Color bottom, float radius = 0);
    // Fill and outline in one pass.
    void framed(const Rect& r, Color top, Color bottom, Color outline, float width, float radius);
    // Only the outline; the middle is left alone (and costs nothing).
    void ring(const Rect& r, Color c, float radius, float width);
    // A soft shadow; `under` is the opaque face that will lie on it, whose middle is skipped.
    void shadow(const Rect& r, Color c, float radius, float blur, const Rect& under = {});
    void rotated(Vec2 center, Vec2 halfSize, float degrees, Color c, float radius = 0);
    // A texture by name; a missing name draws the tint alone.
    void image(const Rect& r, std::string_view texture, Color tint, Rect uv = {0, 0, 1, 1}, float radius = 0);
    void image(const Rect& r, Texture& texture, Color tint, Rect uv = {0, 0, 1, 1}, float radius = 0);

    // Lays out and draws text in a box; returns the laid-out block's size.
    Vec2 text(const Rect& box, std::string_view text, const TextStyle& style);
    void text(const Rect& box, const TextLayout& layout, const TextStyle& style);
    FontLibrary& fonts() { return fonts_; }

    const std::vector<UiVertex>& vertices() const { return vertices_; }
    const std::vector<UiBatch>& batches() const { return batches_; }
    size_t quadCount() const { return vertices_.size() / 4; }

private:
    struct Corner {
        float x, y, u, v;
        Color c;
        float lx, ly;
    };
    struct QuadStyle {
        Color outline = Color::clear();
        float hw = 0, hh = 0, radius = 0, border = 0, softness = 1;
    };
    void quad(BatchKind kind, Texture* tex, const Corner (&corners)[4], const QuadStyle& style,
              bool texelPerPixel = false);
    void region(const Shape& s, const QuadStyle& style, const Rect& part, bool flat);
    bool flatInside(const Shape& s, const QuadStyle& style, const Rect& quad);

    FontLibrary& fonts_;
    TextureStore& textures_;
    std::vector<UiVertex> vertices_;
    std::vector<UiBatch> batches_;
};

}  // namespace ic::ui
