#include "scenes/gameplay/LevelBuild.h"

#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

namespace ic {

std::string numbered(const char* stem, size_t index, const char* tail) {
    return std::string(stem) + std::to_string(index + 1) + tail;
}

GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons) {
    using ui::Anchor;
    using ui::Place;
    const float height = 170 + 85 * static_cast<float>(buttons.size());
    auto& panel = ui::addPanel(b.hud, name, Place::at(Anchor::Center, {0, 0}, {560, height}));
    ui::addLabel(panel.gameObject(), "title", title, 48, Place::at(Anchor::Top, {0, 36}, {500, 70}));
    float y = 130;
    for (const PanelButton& button : buttons) {
        auto& widget = ui::addButton(panel.gameObject(), button.operation, button.caption, Place::at(Anchor::Top, {0, y}, {320, 70}));
        widget.bind(b.chosen, "gameplay", button.operation);
        y += 85;
    }
    panel.gameObject().setActive(false);
    return panel.gameObject();
}

}  // namespace ic
