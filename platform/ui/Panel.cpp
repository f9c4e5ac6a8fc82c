/*
 * Sets the card's look by overwriting inherited fields in the constructor, so values assigned
 * later by callers win.
 */
#include "platform/ui/Panel.h"

namespace ic::ui {

Panel::Panel() {
    color = Color::hex(0x1E2A3A);
    gradientTo = Color::hex(0x141C28);
    cornerRadius = 18;
    outlineWidth = 1.5f;
    outlineColor = Color(1, 1, 1, 0.10f);
    shadowSize = 24;
    shadowColor = Color(0, 0, 0, 0.5f);
    shadowOffset = {0, 8};
}

}  // namespace ic::ui
