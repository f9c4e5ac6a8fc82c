/*
 * Draws a pedal plate back to front (shadow, framed face, ridges, caption), all laid out from one
 * face rectangle so a press moves them together.
 */
#include "platform/ui/Pedal.h"

#include "platform/ui/Painter.h"

namespace ic::ui {

Pedal::Pedal() {
    axis = "Vertical";
    axisValue = 1;
    shape = TouchShape::Rounded;
    cornerRadius = 14;
    color = Color::hex(0x3A4150, 0.85f);
    pressedColor = Color::hex(0x5B6578, 0.95f);
    captionSize = 22;
}

void Pedal::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    bool down = pressed();
    // Pressed, the pedal tips away from the driver: shorter, lower, its shadow tighter.
    Rect face = r;
    if (down) {
        // A 100 by 200 rect at the origin gives a 92 by 180 face at (4, 16), its bottom at 196.
        face = {r.x + r.w * 0.04f, r.y + r.h * 0.08f, r.w * 0.92f, r.h * 0.90f};
    }
    float radius = cornerRadius * s;
    Color base = down ? pressedColor : color;
    // The shadow's middle is skipped only under an opaque face; the default colours are
    // translucent, so it shows through.
    p.shadow({face.x, face.y + (down ? 2 : 6) * s, face.w, face.h}, Color(0, 0, 0, 0.45f), radius, (down ? 6 : 14) * s,
             p.opaque(base) ? face : Rect{});
    p.framed(face, base.lighter(0.18f), base.lighter(-0.15f), Color(1, 1, 1, interactable ? 0.35f : 0.15f), 2 * s,
             radius);
    // Rubber ridges across the plate.
    int ridges = 5;
    float margin = face.w * 0.16f;
    float band = face.h * 0.62f;
    // With a caption, the ridges span 11% to 73% of the face, clear of the caption strip starting
    // at 78%.
    float top = face.y + (face.h - band) * 0.5f - (caption.empty() ? 0 : face.h * 0.08f);
    // Each ridge fills 1/2.2 of its pitch, leaving room for the highlight below.
    float ridgeH = std::max(2.0f, band / (ridges * 2.2f));
    for (int i = 0; i < ridges; ++i) {
        float y = top + band * (static_cast<float>(i) + 0.5f) / ridges - ridgeH * 0.5f;
        p.rect({face.x + margin, y, face.w - 2 * margin, ridgeH}, Color(0, 0, 0, 0.35f), ridgeH * 0.5f);
        p.rect({face.x + margin, y + ridgeH, face.w - 2 * margin, std::max(1.0f, ridgeH * 0.35f)},
               Color(1, 1, 1, 0.12f), ridgeH * 0.2f);
    }
    if (!caption.empty()) drawCaption(p, {face.x, face.bottom() - face.h * 0.22f, face.w, face.h * 0.18f});
}

}  // namespace ic::ui
