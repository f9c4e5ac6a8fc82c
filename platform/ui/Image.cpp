/*
 * Paints the shadow first, then either the texture, found by name on each draw, with a ring for
 * its outline, or a framed fill of one or two colours.
 */
#include "platform/ui/Image.h"

#include "platform/ui/Painter.h"
#include "platform/ui/Texture.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

namespace ic::ui {

void Image::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    float radius = cornerRadius * s;
    Texture* tex = nullptr;
    if (!texture.empty())
        if (UiService* ui = this->ui()) tex = ui->textures().find(texture);
    if (shadowSize > 0) {
        // An opaque face hides the shadow's middle, which is then not drawn at all.
        bool opaque = !tex && p.opaque(color) && p.opaque(gradientTo.value_or(color));
        p.shadow({r.x + shadowOffset.x * s, r.y + shadowOffset.y * s, r.w, r.h}, shadowColor,
                 radius + shadowSize * s * 0.5f, shadowSize * s, opaque ? r : Rect{});
    }
    Color outline = outlineWidth > 0 ? outlineColor : Color::clear();
    if (tex) {
        Rect dst = r;
        if (preserveAspect && tex->width > 0 && tex->height > 0) {
            // The aspect of the part that uv selects, not of the whole texture: 200 x 100 with a
            // uv width of 0.5 counts as square.
            float texAspect = (tex->width * uv.w) / (tex->height * uv.h);
            // In a rect of 300 x 100 a square part is limited by the height: 100 wide, starting
            // 100 in from the left.
            if (r.w / r.h > texAspect) {
                dst.w = r.h * texAspect;
                dst.x = r.x + (r.w - dst.w) * 0.5f;
            } else {
                dst.h = r.w / texAspect;
                dst.y = r.y + (r.h - dst.h) * 0.5f;
            }
        }
        p.image(dst, *tex, color, uv, radius);
        // Drawn around r, not dst, so the outline keeps to the full rect even when the texture is
        // fitted inside it.
        if (outlineWidth > 0) p.ring(r, outline, radius, outlineWidth * s);
    } else {
        p.framed(r, color, gradientTo.value_or(color), outline, outlineWidth * s, radius);
    }
}

void Image::inspect(nlohmann::json& out) const {
    out["color"] = {color.r, color.g, color.b, color.a};
    if (!texture.empty()) out["texture"] = texture;
}

}  // namespace ic::ui
