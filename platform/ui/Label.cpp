/*
 * Measures a string or paints it in the element's rect, both through the font library's layout.
 * Measuring works in reference units and needs a UiService, while drawing works in window pixels,
 * so sizes and shadow offsets are multiplied by the painter's scale.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Painter.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

namespace ic::ui {

Vec2 Label::preferredSize(float maxWidth) const {
    UiService* ui = this->ui();
    if (!ui) return {};
    // Advances are unrounded, so measuring at one pixel per unit gives reference units.
    TextLayout l = ui->fonts().layout(text, font, fontSize, maxWidth);
    float lines = static_cast<float>(l.lines.size());
    // Spacing counts only between lines, as in Painter::text: 3 lines of height 30 at spacing 1.5
    // take 30 * 1.5 * 2 + 30 = 120.
    float h = lines > 0 ? (l.lineHeight * lineSpacing * (lines - 1) + l.lineHeight) : 0;
    return {l.width, h};
}

void Label::draw(Painter& p) const {
    if (text.empty()) return;
    Rect r = screenRect();
    TextStyle style;
    style.pixelSize = fontSize * p.scale;
    style.font = font;
    style.color = color;
    style.hAlign = hAlign;
    style.vAlign = vAlign;
    style.wrap = wrap;
    style.lineSpacing = lineSpacing;
    style.shadow = shadowColor;
    style.shadowOffset = {shadowOffset.x * p.scale, shadowOffset.y * p.scale};
    TextLayout layout = p.fonts().layout(text, font, style.pixelSize, wrap ? r.w : 0);
    if (shrinkToFit && !layout.lines.empty()) {
        float h = layout.lineHeight * lineSpacing * static_cast<float>(layout.lines.size() - 1) + layout.lineHeight;
        // The tighter axis decides: text 400 wide in a rect of 300 gives 0.75 if its height fits.
        // At 800 wide the 0.375 is held at 0.5, so the text still overruns.
        float fit = std::min(layout.width > r.w ? r.w / layout.width : 1.0f, h > r.h ? r.h / h : 1.0f);
        if (fit < 1) {
            style.pixelSize *= std::max(fit, 0.5f);
            layout = p.fonts().layout(text, font, style.pixelSize, wrap ? r.w : 0);
        }
    }
    p.text(r, layout, style);
}

void Label::inspect(nlohmann::json& out) const {
    out["text"] = text;
    out["fontSize"] = fontSize;
}

void Label::stage(const nlohmann::json& request) {
    if (auto it = request.find("text"); it != request.end() && it->is_string()) text = it->get<std::string>();
    if (auto it = request.find("fontSize"); it != request.end() && it->is_number()) fontSize = it->get<float>();
}

}  // namespace ic::ui
