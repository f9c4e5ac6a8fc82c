#include "scenes/gameplay/LevelBuild.h"

#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

namespace ic {

std::string numbered(const char* stem, size_t index, const char* tail) {
    return std::string(stem) + std::to_string(index + 1) + tail;
}

GameObject& dialog(GameObject& canvas, const std::string& name, Vec2 cardSize) {
    auto& backdrop = ui::addImage(canvas, name, ui::Color(0, 0, 0, 0.45f), ui::Place::fillParent());
    ui::addPanel(backdrop.gameObject(), "card", ui::Place::at(ui::Anchor::Center, {0, 0}, cardSize));
    return backdrop.gameObject();
}

ui::Place inCard(Vec2 cardSize, float top, Vec2 size) {
    return ui::Place::at(ui::Anchor::Center, {0, -cardSize.y * 0.5f + top + size.y * 0.5f}, size);
}

GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons) {
    const Vec2 card{560, 170 + 85 * static_cast<float>(buttons.size())};
    GameObject& panel = dialog(b.dialogs, name, card);
    ui::addLabel(panel, "title", title, 48, inCard(card, 36, {500, 70}));
    float y = 130;
    for (const PanelButton& button : buttons) {
        auto& widget = ui::addButton(panel, button.operation, button.caption, inCard(card, y, {320, 70}));
        widget.bind(b.chosen, "gameplay", button.operation);
        y += 85;
    }
    panel.setActive(false);
    return panel;
}

}  // namespace ic
