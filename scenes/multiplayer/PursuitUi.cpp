/*
 * Builds the screen and world objects an online pursuit shows, and hands pointers to them to the
 * components that drive them. On the canvas go a HUD block and a round-end panel; over the car
 * goes a separate world object holding a row of stops and a marker. The view components sit on the
 * canvas or on the meter's root, while the pieces they show start inactive, so hiding a piece does
 * not switch off the component that has to show it again. No text or progress is worked out here.
 */
#include "scenes/multiplayer/PursuitUi.h"

#include "common/BustMeter.h"
#include "multiplayer/Client_PursuitHud.h"
#include "multiplayer/Client_PursuitMeter.h"
#include "multiplayer/Client_RoundEndPanel.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "scenes/BannerStrip.h"
#include "scenes/BustMeterLook.h"

#include <string>

namespace ic {

using ui::Anchor;
using ui::Place;

namespace {

// Under the town's speed and health, on the left, where nothing else of the town's UI lies on
// any screen shape.
constexpr float kHudTop = kBelowBanners + 150;
constexpr float kHudWidth = 250;
constexpr int kStops = kBustStops;  // as in the single-player pursuits
constexpr float kPanelWidth = 660;
// Both the headings and the score rows are placed from these two values, so the columns stay lined
// up when either changes.
constexpr float kRowsTop = 170, kRowsLeft = 24;

// Hands back the label it was given, so it can wrap an addLabel call and the result can still be
// styled.
ui::Label& shadowed(ui::Label& label) {
    label.shadowColor = Color(0, 0, 0, 0.75f);
    return label;
}

// Stacks the pieces from the top of a block 176 high: role to 30, clock 28 to 84, meter 90 to 110,
// target 118 to 148, phase 148 to 176. Moving or growing one means shifting those below it and the
// block's height.
void buildHud(GameObject& canvas, Client_Vehicle_UI& clientUi) {
    auto& hud = canvas.addComponent<Client_PursuitHud>();
    hud.Client_UI = &clientUi;
    GameObject& root = ui::addElement(canvas, "PursuitHud",
                                      Place::at(Anchor::TopLeft, {24, kHudTop}, {kHudWidth, 176}));
    hud.PursuitHud = &root;
    auto& role = shadowed(ui::addLabel(root, "RoleText", "", 24, Place::at(Anchor::TopLeft, {4, 0}, {kHudWidth, 30})));
    role.font = ui::FontStyle::Bold;
    role.hAlign = ui::HAlign::Left;
    hud.RoleText = &role;
    auto& clock = shadowed(
        ui::addLabel(root, "RoundClock", "-:--", 48, Place::at(Anchor::TopLeft, {0, 28}, {kHudWidth, 56})));
    clock.font = ui::FontStyle::Bold;
    clock.hAlign = ui::HAlign::Left;
    hud.RoundClock = &clock;
    // The meter's bar with a tick at each of its seven stops; the last one red, as over the car.
    auto& meter = ui::addBar(root, "BustMeter", Place::at(Anchor::TopLeft, {4, 90}, {226, 20}), 0);
    meter.fillColor = Color::hex(0x2F7BFF);
    meter.cornerRadius = 10;
    hud.BustMeter = &meter;
    for (int k = 1; k <= kStops; ++k) {
        // The bar starts at x 4 and is 226 wide; taking off 3 centres the 6-wide tick on its stop.
        // With seven stops the first tick lies at about 33.3 and the last at 227, straddling the
        // bar's right end at 230.
        const float x = 4 + 226.0f * static_cast<float>(k) / kStops - 3;
        auto& tick = ui::addImage(root, "Stop" + std::to_string(k),
                                  k == kStops ? Color::hex(0xFF3B30) : Color(1, 1, 1, 0.8f),
                                  Place::at(Anchor::TopLeft, {x, 86}, {6, 28}));
        // Rounded by half its width, the tick has fully round ends, and it sticks out 4 above and
        // below the bar.
        tick.cornerRadius = 3;
        tick.raycastTarget = false;
    }
    auto& target = shadowed(
        ui::addLabel(root, "TargetText", "", 24, Place::at(Anchor::TopLeft, {4, 118}, {kHudWidth, 30})));
    target.hAlign = ui::HAlign::Left;
    target.shrinkToFit = true;
    hud.TargetText = &target;
    auto& phase = shadowed(
        ui::addLabel(root, "PhaseText", "", 20, Place::at(Anchor::TopLeft, {4, 148}, {kHudWidth, 28})));
    phase.hAlign = ui::HAlign::Left;
    phase.shrinkToFit = true;
    phase.color = Color::hex(0xF2C94C);
    hud.PhaseText = &phase;
    root.setActive(false);
}

// The panel is 440 high: the headings end at 160, 10 above the rows, and the bottom inset of 60
// keeps the rows off the next-round line, which takes up 14 to 48 from the bottom edge.
void buildRoundEndPanel(GameObject& canvas) {
    auto& panelView = canvas.addComponent<Client_RoundEndPanel>();
    auto& panel = ui::addPanel(canvas, "RoundEndPanel", Place::at(Anchor::Center, {0, -10}, {kPanelWidth, 440}));
    // Nothing to tap: the controls under it stay the player's.
    panel.raycastTarget = false;
    panel.color = Color(0.02f, 0.03f, 0.06f, 0.82f);
    panel.cornerRadius = 16;
    GameObject& p = panel.gameObject();
    panelView.RoundEndPanel = &p;
    auto& winner = ui::addLabel(p, "WinnerText", "", 44, Place::at(Anchor::Top, {0, 14}, {kPanelWidth - 40, 60}));
    winner.font = ui::FontStyle::Bold;
    winner.color = Color::hex(0xF2C94C);
    panelView.WinnerText = &winner;
    auto& how = ui::addLabel(p, "HowText", "", 24, Place::at(Anchor::Top, {0, 76}, {kPanelWidth - 40, 34}));
    how.shrinkToFit = true;
    panelView.HowText = &how;
    for (const Client_RoundEndPanel::Column& c : Client_RoundEndPanel::columns()) {
        // c.x counts from the rows' left edge, hence the added inset.
        auto& l = ui::addLabel(p, std::string(c.name) + "Heading", c.heading, 17,
                               Place::at(Anchor::TopLeft, {kRowsLeft + c.x, kRowsTop - 40}, {c.width, 30}));
        l.font = ui::FontStyle::Bold;
        l.hAlign = c.alignRight ? ui::HAlign::Right : ui::HAlign::Left;
        l.color = Color(1, 1, 1, 0.7f);
    }
    panelView.ScoreRows = &ui::addElement(p, "ScoreRows", Place::fillParent(kRowsLeft, kRowsTop, 24, 60));
    auto& next = ui::addLabel(p, "NextRoundText", "", 22, Place::at(Anchor::Bottom, {0, -14}, {kPanelWidth - 40, 34}));
    next.color = Color(1, 1, 1, 0.8f);
    panelView.NextRoundText = &next;
    p.setActive(false);
}

}  // namespace

void buildPursuitUi(GameObject& canvas, Client_Vehicle_UI& clientUi) {
    buildHud(canvas, clientUi);
    buildRoundEndPanel(canvas);
}

// The root stays active and carries the component; only the stops and the marker are hidden.
void buildPursuitMeter(Engine& e) {
    GameObject& root = e.createObject("PursuitMeter");
    auto& meter = root.addComponent<Client_PursuitMeter>();
    const BustMeterLook look = bustMeterLook(e);
    for (int k = 0; k < kStops; ++k) {
        GameObject& stop = e.createObject("Stop" + std::to_string(k + 1), &root);
        // The spacing comes from the component's own fields, so the component has to be added
        // before the stops are laid out.
        stop.transform().setLocalPosition({meter.FirstStopX + meter.StopSpacing * static_cast<float>(k), 0, 0});
        showAsBustStop(stop, look, k + 1 == kStops);
        stop.setActive(false);
        // Pushed in order from the first stop to the last: Stops[0] is "Stop1", and the last entry
        // is the one given the final stop's look.
        meter.Stops.push_back(&stop);
    }
    GameObject& marker = e.createObject("Marker", &root);
    showAsBustMarker(marker, look);
    marker.setActive(false);
    meter.Marker = &marker;
}

}  // namespace ic
