#include "scenes/gameplay/LevelBuild.h"

#include "menu/levellock.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

namespace ic {

std::string numbered(const char* stem, size_t index, const char* tail) {
    return std::string(stem) + std::to_string(index + 1) + tail;
}

GameObject& dialog(GameObject& canvas, const std::string& name, Vec2 cardSize, float shiftX, float dim) {
    auto& backdrop = ui::addImage(canvas, name, ui::Color(0, 0, 0, dim), ui::Place::fillParent());
    ui::addPanel(backdrop.gameObject(), "card", ui::Place::at(ui::Anchor::Center, {shiftX, 0}, cardSize));
    return backdrop.gameObject();
}

ui::Place inCard(Vec2 cardSize, float top, Vec2 size, float shiftX) {
    return ui::Place::at(ui::Anchor::Center, {shiftX, -cardSize.y * 0.5f + top + size.y * 0.5f}, size);
}

namespace {

constexpr float kCompleteCardShift = -330;  // the card's middle left of the screen's
constexpr float kCompleteDim = 0.2f;        // light enough to see the car

GameObject& panelWithButtons(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons,
                             bool reward) {
    const float rewardSpace = reward ? 96 : 0;
    const float shift = reward ? kCompleteCardShift : 0;
    const Vec2 card{560, 170 + rewardSpace + 85 * static_cast<float>(buttons.size())};
    GameObject& panel = reward ? dialog(b.dialogs, name, card, shift, kCompleteDim) : dialog(b.dialogs, name, card);
    ui::addLabel(panel, "title", title, 48, inCard(card, 36, {500, 70}, shift));
    if (reward) {
        auto& coins = ui::addLabel(panel, "reward_coins", rewardCoinsText(), 40, inCard(card, 112, {500, 48}, shift));
        coins.font = ui::FontStyle::Bold;
        coins.color = ui::Color::hex(0xFFD84A);
        ui::addLabel(panel, "reward_level", rewardLevelText(), 26, inCard(card, 160, {500, 36}, shift)).color =
            ui::Color::hex(0x8FE3A8);
    }
    float y = 130 + rewardSpace;
    for (const PanelButton& button : buttons) {
        auto& widget = ui::addButton(panel, button.operation, button.caption, inCard(card, y, {320, 70}, shift));
        widget.bind(b.chosen, "gameplay", button.operation);
        y += 85;
    }
    panel.setActive(false);
    return panel;
}

}  // namespace

GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons) {
    return panelWithButtons(b, name, title, buttons, false);
}

GameObject& completePanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons) {
    return panelWithButtons(b, name, title, buttons, true);
}

std::string rewardCoinsText() { return "+" + std::to_string(levellock::kReward) + " COINS"; }

std::string rewardLevelText() {
    int level = 0, last = 0;
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: level = Session::p_levelno, last = kPursuitLevels; break;
        case Mode::Checkpoint: level = Session::c_levelno, last = kCheckpointLevels; break;
        case Mode::Parking: level = Session::pr_levelno, last = kParkingLevels; break;
        case Mode::None: return {};
    }
    if (level >= last) return "EVERY LEVEL OF THE MODE WON";
    return "LEVEL " + std::to_string(level + 1) + " OPEN";
}

}  // namespace ic
