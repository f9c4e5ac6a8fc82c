/*
 * Holds the helpers that the level builders share for naming objects and laying out panels.
 * dialog() makes a dimmed full-screen object with a centred card, and outcomePanel() stacks a
 * title and buttons on it. completePanel() and failPanel() both go through bandPanel(), which
 * draws a low band instead and adds the reward lines for a win. Labels and buttons hang off the
 * full-screen object rather than the card, so inCard() and the band's own helper convert card
 * positions into screen ones.
 */
#include "scenes/gameplay/LevelBuild.h"

#include "menu/levellock.h"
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

// Offsets run downwards from the screen's middle to the element's middle. For a 340-high card, top
// 40 and height 70 give -170 + 40 + 35 = -95.
ui::Place inCard(Vec2 cardSize, float top, Vec2 size) {
    return ui::Place::at(ui::Anchor::Center, {0, -cardSize.y * 0.5f + top + size.y * 0.5f}, size);
}

GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title,
                         std::initializer_list<PanelButton> buttons) {
    // Each button adds its 85 step, so the space under the last one stays 55. Three buttons make
    // the card 425 high, and the last ends at 130 + 170 + 70 = 370.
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

namespace {
// The win panel is a band along the bottom of the screen, so the car the win camera frames and
// the big word over it stay in view above it.
constexpr Vec2 kWinCard{1040, 236};
constexpr float kWinCardLift = 20;  // from the bottom edge
constexpr float kWinDim = 0.18f;
}  // namespace

namespace {
// Declared ahead of its body because the two public wrappers below call it first.
GameObject& bandPanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons,
                      bool reward);
}  // namespace

GameObject& completePanel(LevelBuild& b, const char* name, const char* title,
                          std::initializer_list<PanelButton> buttons) {
    return bandPanel(b, name, title, buttons, true);
}

GameObject& failPanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons) {
    return bandPanel(b, name, title, buttons, false);
}

namespace {
GameObject& bandPanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons,
                      bool reward) {
    auto& backdrop = ui::addImage(b.dialogs, name, ui::Color(0, 0, 0, kWinDim), ui::Place::fillParent());
    GameObject& panel = backdrop.gameObject();
    ui::addPanel(panel, "card", ui::Place::at(ui::Anchor::Bottom, {0, -kWinCardLift}, kWinCard));
    // Positions in the card, from its top-left corner, turned into places on the full-screen panel.
    auto inBand = [](float x, float y, Vec2 size) {
        // A bottom anchor places the element's bottom edge and horizontal middle. The title at
        // (40, 24), sized 460 by 60, lands at x 40 + 230 - 520 = -250 and y -20 - 236 + 24 + 60 =
        // -172.
        return ui::Place::at(ui::Anchor::Bottom,
                             {x + size.x * 0.5f - kWinCard.x * 0.5f, -kWinCardLift - kWinCard.y + y + size.y}, size);
    };
    auto& t = ui::addLabel(panel, "title", title, 44, inBand(40, 24, {460, 60}));
    t.hAlign = ui::HAlign::Left;
    if (reward) {
        // Both reward texts are worked out once, while the panel is built, so the session's mode
        // and level must be set by then.
        auto& coins = ui::addLabel(panel, "reward_coins", rewardCoinsText(), 40, inBand(540, 20, {460, 50}));
        coins.font = ui::FontStyle::Bold;
        coins.color = ui::Color::hex(0xFFD84A);
        coins.hAlign = ui::HAlign::Right;
        auto& opened = ui::addLabel(panel, "reward_level", rewardLevelText(), 26, inBand(540, 70, {460, 34}));
        opened.color = ui::Color::hex(0x8FE3A8);
        opened.hAlign = ui::HAlign::Right;
    }
    const float width = 300, gap = 30;
    // Centres the row and needs at least one button, as size() - 1 is unsigned. Three buttons take
    // 960 of the 1040 units and start at 40; two take 630 and start at 205. A fourth would overrun
    // the card.
    float x = (kWinCard.x -
               (width * static_cast<float>(buttons.size()) + gap * static_cast<float>(buttons.size() - 1))) *
              0.5f;
    for (const PanelButton& button : buttons) {
        auto& widget = ui::addButton(panel, button.operation, button.caption, inBand(x, 132, {width, 76}));
        widget.bind(b.chosen, "gameplay", button.operation);
        x += width + gap;
    }
    panel.setActive(false);
    return panel;
}
}  // namespace

std::string rewardCoinsText() { return "+" + std::to_string(levellock::kReward) + " COINS"; }

std::string rewardLevelText() {
    int level = 0, last = 0;
    switch (modeFromLevelNumbers()) {
        case Mode::Pursuit: level = Session::p_levelno, last = kPursuitLevels; break;
        case Mode::Checkpoint: level = Session::c_levelno, last = kCheckpointLevels; break;
        case Mode::Parking: level = Session::pr_levelno, last = kParkingLevels; break;
        case Mode::None: return {};
    }
    // Level numbers count from 1. Winning level 2 announces "LEVEL 3 OPEN", while the mode's last
    // level has no next one to name.
    if (level >= last) return "EVERY LEVEL OF THE MODE WON";
    return "LEVEL " + std::to_string(level + 1) + " OPEN";
}

}  // namespace ic
