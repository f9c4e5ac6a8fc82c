#include "platform/ui/Painter.h"

#include "platform/ui/Texture.h"

#include <cmath>

namespace ic::ui {

namespace {
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

void Painter::begin() {
    vertices_.clear();
    batches_.clear();
    opacity = 1;
    scale = 1;
}

void Painter::quad(BatchKind kind, Texture* tex, const Corner (&corners)[4], const QuadStyle& st, bool texelPerPixel) {
    // Each switch of shader or texture costs a draw call. A quad may join an earlier batch of
    // its kind when it overlaps nothing drawn since: with no shared pixels, the order in which
    // they are blended makes no difference.
    constexpr size_t kLookBack = 6;
    constexpr uint32_t kMaxChecked = 256;
    auto same = [&](const UiBatch& b) {
        return b.kind == kind && b.texture == tex && b.texelPerPixel == texelPerPixel;
    };
    size_t at = vertices_.size();
    if (batches_.empty() || !same(batches_.back())) {
        float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
        for (const Corner& k : corners) {
            x0 = std::min(x0, k.x), y0 = std::min(y0, k.y);
            x1 = std::max(x1, k.x), y1 = std::max(y1, k.y);
        }
        auto overlapsBatch = [&](const UiBatch& b) {
            for (uint32_t q = b.firstQuad; q < b.firstQuad + b.quadCount; ++q) {
                const UiVertex* v = &vertices_[static_cast<size_t>(q) * 4];
                float qx0 = v[0].x, qy0 = v[0].y, qx1 = qx0, qy1 = qy0;
                for (int i = 1; i < 4; ++i) {
                    qx0 = std::min(qx0, v[i].x), qy0 = std::min(qy0, v[i].y);
                    qx1 = std::max(qx1, v[i].x), qy1 = std::max(qy1, v[i].y);
                }
                if (x0 < qx1 && qx0 < x1 && y0 < qy1 && qy0 < y1) return true;
            }
            return false;
        };
        size_t target = batches_.size();
        uint32_t checked = 0;
        for (size_t back = 1; back <= kLookBack && back <= batches_.size(); ++back) {
            size_t i = batches_.size() - back;
            if (same(batches_[i])) {
                target = i;
                break;
            }
            checked += batches_[i].quadCount;
            if (checked > kMaxChecked || overlapsBatch(batches_[i])) break;
        }
        if (target < batches_.size()) {
            at = static_cast<size_t>(batches_[target].firstQuad + batches_[target].quadCount) * 4;
            ++batches_[target].quadCount;
            for (size_t i = target + 1; i < batches_.size(); ++i) ++batches_[i].firstQuad;
        } else {
            batches_.push_back({kind, tex, texelPerPixel, static_cast<uint32_t>(vertices_.size() / 4), 0});
        }
    }
    if (at == vertices_.size()) ++batches_.back().quadCount;
    UiVertex made[4];
    int n = 0;
    for (const Corner& k : corners) {
        UiVertex v{};
        v.x = k.x;
        v.y = k.y;
        v.u = k.u;
        v.v = k.v;
        v.rgba[0] = toByte(k.c.r);
        v.rgba[1] = toByte(k.c.g);
        v.rgba[2] = toByte(k.c.b);
        v.rgba[3] = toByte(k.c.a * opacity);
        v.outline[0] = toByte(st.outline.r);
        v.outline[1] = toByte(st.outline.g);
        v.outline[2] = toByte(st.outline.b);
        v.outline[3] = toByte(st.outline.a * opacity);
        v.lx = k.lx;
        v.ly = k.ly;
        v.hw = st.hw;
        v.hh = st.hh;
        v.radius = st.radius;
        v.border = st.border;
        v.softness = st.softness;
        made[n++] = v;
    }
    vertices_.insert(vertices_.begin() + static_cast<ptrdiff_t>(at), made, made + 4);
}

// One axis-aligned piece of a shape's quad; corners carry their place in the shape. A flat
// piece lies wholly inside the shape, away from its edge and outline: plain colour, no
// distance field, which the software rasteriser draws at a fraction of the cost.
void Painter::region(const Shape& s, const QuadStyle& st, const Rect& part, bool flat) {
    if (part.w <= 0 || part.h <= 0) return;
    const Rect& r = s.rect;
    Vec2 c = r.center();
    auto colorAt = [&](float y) {
        float t = std::clamp((y - r.y) / r.h, 0.0f, 1.0f);
        return Color{s.top.r + (s.bottom.r - s.top.r) * t, s.top.g + (s.bottom.g - s.top.g) * t,
                     s.top.b + (s.bottom.b - s.top.b) * t, s.top.a + (s.bottom.a - s.top.a) * t};
    };
    Color ct = colorAt(part.y), cb = colorAt(part.bottom());
    Corner k[4] = {{part.x, part.y, 0, 0, ct, part.x - c.x, part.y - c.y},
                   {part.right(), part.y, 0, 0, ct, part.right() - c.x, part.y - c.y},
                   {part.right(), part.bottom(), 0, 0, cb, part.right() - c.x, part.bottom() - c.y},
                   {part.x, part.bottom(), 0, 0, cb, part.x - c.x, part.bottom() - c.y}};
    quad(flat ? BatchKind::Plain : BatchKind::Shape, nullptr, k, st);
}

// Deep enough inside a shape the coverage is whole and the outline is not reached: plain
// fill, which costs the software rasteriser a fraction of the distance field. That inner part
// is the shape inset by the fringe's depth: a rounded box with a smaller radius. Two boxes whose
// corners sit on its rounded corners (at 30° and 60°) cover most of it, circles included. The
// quad is cut on their edges into a grid; cells inside either box are drawn plain, the rest
// with the distance field. Returns false when the plain part is too small to be worth it.
bool Painter::flatInside(const Shape& s, const QuadStyle& st, const Rect& q) {
    const Rect& r = s.rect;
    const float e = std::max(st.softness * 0.5f, st.border + 0.5f) + 1;
    const float hw = st.hw - e, hh = st.hh - e;
    if (hw <= 4 || hh <= 4) return false;
    const float ri = std::clamp(st.radius - e, 0.0f, std::min(hw, hh));
    constexpr float kCos30 = 0.8660254f, kSin30 = 0.5f;
    // Half sizes of the wide box and the tall box.
    const float ax = hw - ri + ri * kCos30, ay = hh - ri + ri * kSin30;
    const float bx = hw - ri + ri * kSin30, by = hh - ri + ri * kCos30;
    if (4 * ax * ay + 4 * bx * by - 4 * std::min(ax, bx) * std::min(ay, by) < 1500) return false;
    const Vec2 c = r.center();
    float xs[6] = {q.x, c.x - ax, c.x - bx, c.x + bx, c.x + ax, q.right()};
    float ys[6] = {q.y, c.y - by, c.y - ay, c.y + ay, c.y + by, q.bottom()};
    std::sort(xs + 1, xs + 5);
    std::sort(ys + 1, ys + 5);
    auto inside = [&](float x, float y) {
        float dx = std::fabs(x - c.x), dy = std::fabs(y - c.y);
        return (dx <= ax && dy <= ay) || (dx <= bx && dy <= by);
    };
    for (int j = 0; j < 5; ++j) {
        // Neighbouring cells of a kind in one row become one quad.
        int i = 0;
        while (i < 5) {
            const float y0 = ys[j], y1 = ys[j + 1];
            if (y1 - y0 <= 0) break;
            const bool flat = inside((xs[i] + xs[i + 1]) * 0.5f, (y0 + y1) * 0.5f);
            int k = i + 1;
            while (k < 5 && inside((xs[k] + xs[k + 1]) * 0.5f, (y0 + y1) * 0.5f) == flat) ++k;
            region(s, st, {xs[i], y0, xs[k] - xs[i], y1 - y0}, flat);
            i = k;
        }
    }
    return true;
}

void Painter::shape(const Shape& s) {
    const Rect& r = s.rect;
    bool hasFill = s.top.a > 0 || s.bottom.a > 0;
    bool hasOutline = s.outline.a > 0 && s.outlineWidth > 0;
    if (r.w <= 0 || r.h <= 0 || (!hasFill && !hasOutline) || opacity <= 0) return;
    QuadStyle st;
    st.hw = r.w * 0.5f;
    st.hh = r.h * 0.5f;
    st.radius = std::clamp(s.radius, 0.0f, std::min(st.hw, st.hh));
    st.outline = hasOutline ? s.outline : Color::clear();
    st.border = hasOutline ? s.outlineWidth : 0;
    st.softness = std::max(1.0f, s.softness);
    // Grow the quad past the edge so the anti-aliased fringe and the blur have pixels to land on.
    float pad = st.softness;
    Rect q{r.x - pad, r.y - pad, r.w + 2 * pad, r.h + 2 * pad};
    // The software rasteriser pays for every pixel a quad covers: leave out the hole as a
    // frame of four strips around it.
    Rect h = s.hole;
    if ((h.w <= 0 || h.h <= 0) && hasFill && flatInside(s, st, q)) return;
    float hx0 = std::max(h.x, q.x), hy0 = std::max(h.y, q.y);
    float hx1 = std::min(h.right(), q.right()), hy1 = std::min(h.bottom(), q.bottom());
    if (h.w <= 0 || h.h <= 0 || hx1 <= hx0 || hy1 <= hy0) {
        region(s, st, q, false);
        return;
    }
    region(s, st, {q.x, q.y, q.w, hy0 - q.y}, false);
    region(s, st, {q.x, hy1, q.w, q.bottom() - hy1}, false);
    region(s, st, {q.x, hy0, hx0 - q.x, hy1 - hy0}, false);
    region(s, st, {hx1, hy0, q.right() - hx1, hy1 - hy0}, false);
}

void Painter::rect(const Rect& r, Color c, float radius) {
    Shape s;
    s.rect = r;
    s.radius = radius;
    s.top = s.bottom = c;
    shape(s);
}

void Painter::gradient(const Rect& r, Color top, Color bottom, float radius) {
    Shape s;
    s.rect = r;
    s.radius = radius;
    s.top = top;
    s.bottom = bottom;
    shape(s);
}

void Painter::framed(const Rect& r, Color top, Color bottom, Color outline, float width, float radius) {
    Shape s;
    s.rect = r;
    s.radius = radius;
    s.top = top;
    s.bottom = bottom;
    s.outline = outline;
    s.outlineWidth = width;
    shape(s);
}

void Painter::ring(const Rect& r, Color c, float radius, float width) {
    Shape s;
    s.rect = r;
    s.radius = radius;
    s.outline = c;
    s.outlineWidth = width;
    // Deeper inside than the ring and the rounded corners reach, nothing shows.
    s.hole = r.inset(width + std::min(radius, std::min(r.w, r.h) * 0.5f) + 1);
    shape(s);
}

void Painter::shadow(const Rect& r, Color c, float radius, float blur, const Rect& under) {
    Shape s;
    s.rect = r;
    s.radius = radius;
    s.top = s.bottom = c;
    s.softness = std::max(1.0f, blur);
    if (under.w > 0 && under.h > 0) s.hole = under.inset(std::min(radius, std::min(under.w, under.h) * 0.5f) + 1);
    shape(s);
}

void Painter::rotated(Vec2 center, Vec2 half, float degrees, Color col, float radius) {
    if (half.x <= 0 || half.y <= 0 || col.a <= 0 || opacity <= 0) return;
    QuadStyle st;
    st.hw = half.x;
    st.hh = half.y;
    st.radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    float a = degrees * kDegToRad, cs = std::cos(a), sn = std::sin(a);
    float px = half.x + 1, py = half.y + 1;
    // y is down, so a positive angle turns clockwise on screen.
    auto at = [&](float lx, float ly) {
        return Corner{center.x + lx * cs - ly * sn, center.y + lx * sn + ly * cs, 0, 0, col, lx, ly};
    };
    Corner c[4] = {at(-px, -py), at(px, -py), at(px, py), at(-px, py)};
    quad(BatchKind::Shape, nullptr, c, st);
}

void Painter::image(const Rect& r, std::string_view texture, Color tint, Rect uv, float radius) {
    Texture* t = texture.empty() ? nullptr : textures_.find(texture);
    if (!t) {
        rect(r, tint, radius);
        return;
    }
    image(r, *t, tint, uv, radius);
}

void Painter::image(const Rect& r, Texture& t, Color tint, Rect uv, float radius) {
    if (r.w <= 0 || r.h <= 0 || tint.a <= 0 || opacity <= 0) return;
    QuadStyle st;
    st.hw = r.w * 0.5f;
    st.hh = r.h * 0.5f;
    st.radius = std::clamp(radius, 0.0f, std::min(st.hw, st.hh));
    Corner c[4] = {{r.x, r.y, uv.x, uv.y, tint, -st.hw, -st.hh},
                   {r.right(), r.y, uv.right(), uv.y, tint, st.hw, -st.hh},
                   {r.right(), r.bottom(), uv.right(), uv.bottom(), tint, st.hw, st.hh},
                   {r.x, r.bottom(), uv.x, uv.bottom(), tint, -st.hw, st.hh}};
    quad(BatchKind::Image, &t, c, st);
}

Vec2 Painter::text(const Rect& box, std::string_view str, const TextStyle& style) {
    TextLayout layout = fonts_.layout(str, style.font, style.pixelSize, style.wrap ? box.w : 0);
    text(box, layout, style);
    return {layout.width, layout.height() * style.lineSpacing};
}

void Painter::text(const Rect& box, const TextLayout& layout, const TextStyle& style) {
    if (!layout.atlas || layout.lines.empty() || opacity <= 0) return;
    FontAtlas& atlas = *layout.atlas;
    float lineStep = layout.lineHeight * style.lineSpacing;
    float blockH = lineStep * static_cast<float>(layout.lines.size() - 1) + layout.lineHeight;
    float top = style.vAlign == VAlign::Top      ? box.y
                : style.vAlign == VAlign::Bottom ? box.bottom() - blockH
                                                 : box.y + (box.h - blockH) * 0.5f;
    auto pass = [&](Color color, Vec2 offset) {
        for (size_t li = 0; li < layout.lines.size(); ++li) {
            const auto& line = layout.lines[li];
            float x = style.hAlign == HAlign::Left    ? box.x
                      : style.hAlign == HAlign::Right ? box.right() - line.width
                                                      : box.x + (box.w - line.width) * 0.5f;
            x += offset.x;
            float baseline = top + lineStep * static_cast<float>(li) + layout.ascent + offset.y;
            for (size_t i = 0; i < line.codepoints.size(); ++i) {
                uint32_t cp = line.codepoints[i];
                GlyphQuad q;
                if (atlas.quad(cp, x, baseline, layout.scale, q)) {
                    Corner c[4] = {{q.x0, q.y0, q.s0, q.t0, color, 0, 0},
                                   {q.x1, q.y0, q.s1, q.t0, color, 0, 0},
                                   {q.x1, q.y1, q.s1, q.t1, color, 0, 0},
                                   {q.x0, q.y1, q.s0, q.t1, color, 0, 0}};
                    quad(BatchKind::Glyph, &atlas.texture(), c, QuadStyle{}, layout.scale == 1.0f);
                }
                x += atlas.advance(cp) * layout.scale;
                if (i + 1 < line.codepoints.size())
                    x += layout.font->kerning(cp, line.codepoints[i + 1], layout.pixelSize);
            }
        }
    };
    if (style.shadow.a > 0) pass(style.shadow, style.shadowOffset);
    pass(style.color, {0, 0});
}

}  // namespace ic::ui
