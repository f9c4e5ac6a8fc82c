#include "platform/ui/Widget.h"

#include "platform/core/Engine.h"
#include "platform/ui/UiService.h"

namespace ic::ui {

UiService* Widget::ui() const { return engine().service<UiService>(); }

// Hidden or destroyed while a finger holds it: the service lets go first, so nothing stays
// pressed and no pointer points at a dead widget.
void Widget::onEnable() {
    live_ = true;
    shown();
}

void Widget::onDisable() {
    live_ = false;
    if (auto* s = ui()) s->widgetGone(*this);
    hidden();
}

}  // namespace ic::ui
