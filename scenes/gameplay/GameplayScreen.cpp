/*
 * Builds the widgets of the driving screen in stages and hands back structs of plain pointers to
 * them. buildHud() makes the canvas that the other HUD builders add to, and buildDialogs() makes
 * the one that finishDialogs() later fills with buttons and time-out panels. addReadout() has to
 * follow the outcome builder, because it copies pointers out of GameplayReferences and looks up
 * HUD children by name. Most buttons reach the game through an operation name on the chosen car's
 * `gameplay` component, while the gear buttons call its CarController.
 */
#include "scenes/gameplay/GameplayScreen.h"

#include "scenes/BannerStrip.h"
#include "scenes/gameplay/LevelBuild.h"

#include "ads/AdOnOff.h"
#include "game/HudReadout.h"
#include "game/down.h"
#include "game/gameplay.h"
#include "game/timer.h"
#include "game/up.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <string>

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;

// The table below is sized by kPursuitLevels. Too many rows fail to compile, but too few would
// compile and leave null pointers, which addBriefingCard() joins to a std::string, so a new
// pursuit level needs a new row.
struct BriefingCard {
    const char* suspect;
    const char* vehicle;
    const char* area;
};

// The pursuit intro cards, one per pursuit level.
constexpr BriefingCard kBriefings[kPursuitLevels] = {
    {"Armed robbery suspect", "Red coupe", "Harbour road"},
    {"Two bank robbers", "Dark saloon and pickup", "Downtown, night"},
    {"Three car thieves", "Three stolen cars", "Ring road"},
    {"Smuggling crew", "Three vans and a pickup", "Docks, night"},
    {"Two most wanted", "Two getaway cars", "West side"},
};

// The rows under it are offsets from this value: the badge covers 8 to 52, the bar 60 to 80 and
// the counter 88 to 122. Changing it moves the whole stack.
constexpr float kHudTop = 8;  // the middle of the top row
const ui::Color kHudMuted = ui::Color::hex(0xB8C4D6);

// Starts with empty text, which the caller or the read-outs fill in. The dark shadow keeps the
// text legible over a bright 3D view.
ui::Label& hudLabel(GameObject& parent, const char* name, float size, Place place, ui::HAlign align) {
    auto& l = ui::addLabel(parent, name, "", size, place);
    l.hAlign = align;
    l.shadowColor = ui::Color(0, 0, 0, 0.7f);
    l.shadowOffset = {2, 2};
    return l;
}

// `at` is measured from the middle of the screen-wide panel, which is also the middle of its card.
// The operation is passed as a string, so the compiler does not catch a misspelt one.
GameObject& panelButton(GameObject& panel, const char* name, const char* caption, Vec2 at, GameObject& target,
                        const char* operation) {
    auto& b = ui::addButton(panel, name, caption, Place::at(Anchor::Center, at, {320, 70}));
    b.bind(target, "gameplay", operation);
    return b.gameObject();
}

// The mode and the level number, in the middle of the top row.
void addLevelBadge(GameObject& hud, HudParts& h) {
    // Inside the 360-wide badge the mode ends 8 units left of the middle and the number starts 8
    // units right of it. Right and left alignment make the two read as one phrase whatever the
    // length of the mode's name.
    GameObject& badge = ui::addElement(hud, "level_badge", Place::at(Anchor::Top, {0, kHudTop}, {360, 44}));
    h.levelMode = &hudLabel(badge, "level_mode", 30, Place::at(Anchor::Center, {-96, 0}, {176, 44}), ui::HAlign::Right);
    h.levelMode->color = kHudMuted;
    h.levelTxt = &hudLabel(badge, "level_txt", 34, Place::at(Anchor::Center, {56, 0}, {96, 44}), ui::HAlign::Left);
}

// The clock is 104 wide and its right edge lies 118 past the bar's, which leaves a gap of 14
// between them.
void addCountdownBar(GameObject& hud, HudParts& h) {
    h.slider = &ui::addBar(hud, "slider1", Place::at(Anchor::Top, {0, kHudTop + 52}, {360, 20}), 1);
    // The clock beside its bar hides with it.
    h.timeTxt = &hudLabel(h.slider->gameObject(), "time_txt", 28, Place::at(Anchor::Right, {118, 0}, {104, 36}),
                          ui::HAlign::Left);
}

// A caption and its count under the bar; a mode shows the one it counts.
ui::Label& addCounter(GameObject& hud, const char* group, const char* caption, const char* name) {
    // Both counters are built at this same place, so two groups active at once would draw over
    // each other.
    GameObject& g = ui::addElement(hud, group, Place::at(Anchor::Top, {0, kHudTop + 80}, {340, 34}));
    hudLabel(g, "caption", 22, Place::at(Anchor::Center, {-84, 0}, {190, 34}), ui::HAlign::Right).text = caption;
    // The caption was made by the line above, so the lookup is used without a null check. Renaming
    // the child there means renaming it here.
    g.findChild("caption")->getComponent<ui::Label>()->color = kHudMuted;
    return hudLabel(g, name, 28, Place::at(Anchor::Center, {88, 0}, {120, 34}), ui::HAlign::Left);
}

// The speedometer, bottom centre between the pedals and the steering.
ui::Label& addSpeedometer(GameObject& hud) {
    auto& speedCard = ui::addImage(hud, "speedometer", ui::Color::hex(0x0B1220, 0.72f),
                                   Place::at(Anchor::Bottom, {0, -18}, {190, 92}));
    speedCard.cornerRadius = 18;
    // The card is only a background and must not catch taps. The same holds for the ad wait's
    // card, where the veil behind it does the catching.
    speedCard.raycastTarget = false;
    auto& speedo = hudLabel(speedCard.gameObject(), "speedo", 50, Place::at(Anchor::Top, {0, 4}, {180, 58}),
                            ui::HAlign::Center);
    speedo.font = ui::FontStyle::Bold;
    hudLabel(speedCard.gameObject(), "unit", 20, Place::at(Anchor::Bottom, {0, -6}, {180, 26}), ui::HAlign::Center)
        .text = "km/h";
    return speedo;
}

// The ad wait: a veil that takes the taps, with a small card, so the view of the car stays.
ui::Panel& addAdWait(GameObject& dialogs) {
    auto& adsPanel = ui::addPanel(dialogs, "AdsPanel", Place::fillParent());
    // A panel comes styled as a card. Clearing the gradient, corners, outline and shadow turns it
    // into a flat veil over the whole screen.
    adsPanel.color = ui::Color(0, 0, 0, 0.3f);
    adsPanel.gradientTo.reset();
    adsPanel.cornerRadius = 0;
    adsPanel.outlineWidth = 0;
    adsPanel.shadowSize = 0;
    auto& waitCard = ui::addImage(adsPanel.gameObject(), "card", ui::Color::hex(0x0B1220, 0.85f),
                                  Place::at(Anchor::Top, {0, 86}, {300, 56}));
    waitCard.cornerRadius = 18;
    waitCard.raycastTarget = false;
    // The label is a sibling of the card, not its child, and repeats its place and size. Move or
    // resize both together.
    ui::addLabel(adsPanel.gameObject(), "Label", "Loading...", 32, Place::at(Anchor::Top, {0, 86}, {300, 56}));
    return adsPanel;
}

// `restart` serves as both the button's object name and the operation it calls, so each mode's
// panel restarts its own kind of level.
GameObject& addTimeOutPanel(GameObject& dialogs, const char* name, const char* restart, GameObject& chosen) {
    GameObject& panel = dialog(dialogs, name, {520, 340});
    ui::addLabel(panel, "title", "TIME'S UP", 48, inCard({520, 340}, 40, {440, 70}));
    panelButton(panel, restart, "RESTART", {0, 10}, chosen, restart);
    panelButton(panel, "gametomain", "MENU", {0, 95}, chosen, "gametomain");
    panel.setActive(false);
    return panel;
}

}  // namespace

HudParts buildHud(Engine& e) {
    // The top corners are the banner slots: the top row of the HUD keeps to the middle, and the
    // buttons in the corners start below the slots.
    HudParts h;
    // The canvas comes first because every part below is created under it. HudParts only points at
    // these objects and does not own them.
    GameObject& hud = ui::addCanvas(e, "HUD");
    h.root = &hud;
    addLevelBadge(hud, h);
    addCountdownBar(hud, h);
    h.suspectsTxt = &addCounter(hud, "suspects", "SUSPECTS", "suspects_txt");
    h.checkpointsTxt = &addCounter(hud, "checkpoints", "CHECKPOINTS", "checkpoints_txt");
    h.speedo = &addSpeedometer(hud);
    h.controls = &CarControls::build(hud, "canGroup");
    return h;
}

CameraButtons addGameButtons(GameObject& hud, GameObject& chosen) {
    // Buttons bind by object: every car carries a controller, and only the active one answers.
    auto button = [&](const char* name, const char* caption, Place place, const char* operation) -> GameObject& {
        auto& b = ui::addButton(hud, name, caption, place, 24);
        b.bind(chosen, "gameplay", operation);
        return b.gameObject();
    };
    CameraButtons c;
    c.cam1 = &button("cam1btn", "CAM 1", Place::at(Anchor::TopLeft, {24, kBelowBanners}, {120, 56}), "caam1");
    // Both camera buttons take the same place and cam1 starts hidden, so the player sees one at a
    // time. Code that switches cameras has to toggle the pair together.
    c.cam2 = &button("cam2btn", "CAM 2", Place::at(Anchor::TopLeft, {24, kBelowBanners}, {120, 56}), "caam2");
    c.cam1->setActive(false);
    button("controlchange", "CONTROLS", Place::at(Anchor::TopLeft, {156, kBelowBanners}, {150, 56}), "controlchange");
    button("reborn", "RESET", Place::at(Anchor::TopLeft, {318, kBelowBanners}, {120, 56}), "reborn");
    button("pause", "II", Place::at(Anchor::TopRight, {-24, kBelowBanners}, {64, 56}), "pause");
    return c;
}

Dialogs buildDialogs(Engine& e) {
    // Panels lie on a canvas of their own above the HUD and take every tap while they show.
    Dialogs d;
    d.canvas = &ui::addCanvas(e, "Dialogs", {1280, 720}, 10);
    d.pausePanel = &dialog(*d.canvas, "pause_panel", {520, 420});
    // Added while the panel is still active; finishDialogs() hides the panel later.
    d.pausePanel->addComponent<AdOnOff>();
    ui::addLabel(*d.pausePanel, "title", "PAUSED", 48, inCard({520, 420}, 30, {400, 70}));
    d.adsPanel = &addAdWait(*d.canvas);
    return d;
}

GameObject& addBriefingCard(GameObject& hud, size_t level) {
    // `level` is zero-based and not checked, so it must be below kPursuitLevels. Level 0 gives the
    // name "p_level1_start". The offset of 70 clears the 56-high button row above and leaves a gap
    // of 14.
    auto& card = ui::addPanel(hud, numbered("p_level", level, "_start"),
                              Place::at(Anchor::TopLeft, {24, kBelowBanners + 70}, {560, 200}));
    const BriefingCard& b = kBriefings[level];
    ui::addLabel(card.gameObject(), "suspect", std::string("SUSPECT: ") + b.suspect, 30,
                 Place::at(Anchor::Top, {0, 25}, {520, 50}));
    ui::addLabel(card.gameObject(), "vehicle", std::string("VEHICLE: ") + b.vehicle, 30,
                 Place::at(Anchor::Top, {0, 80}, {520, 50}));
    ui::addLabel(card.gameObject(), "area", std::string("AREA: ") + b.area, 30,
                 Place::at(Anchor::Top, {0, 135}, {520, 50}));
    card.gameObject().setActive(false);
    return card.gameObject();
}

// Call it once, after buildDialogs(): it uses the pointers in `d` unchecked, and a second call
// would add a second set of buttons.
void finishDialogs(const Dialogs& d, GameObject& chosen, timer& countdown) {
    // Buttons are 70 high and 85 apart, which leaves gaps of 15. The last one ends at 175, inside
    // the card's half height of 210.
    panelButton(*d.pausePanel, "resume", "RESUME", {0, -30}, chosen, "resume");
    panelButton(*d.pausePanel, "restartforpursute", "RESTART", {0, 55}, chosen, "restartforpursute");
    panelButton(*d.pausePanel, "gametomain", "MENU", {0, 140}, chosen, "gametomain");
    d.pausePanel->setActive(false);
    d.adsPanel->gameObject().setActive(false);
    // The timer receives one panel for each timed mode, p_ for pursuit and c_ for checkpoint. They
    // differ only in the restart operation.
    countdown.p_fail_panel = &addTimeOutPanel(*d.canvas, "p_fail_panel", "restartforpursute", chosen);
    countdown.c_fail_panel = &addTimeOutPanel(*d.canvas, "c_fail_panel", "restartforcheckpoint", chosen);
}

GearButtons addGearButtons(GameObject& hud, GameObject& chosen) {
    auto& upButton = ui::addButton(hud, "upbtn", "UP", Place::at(Anchor::Left, {40, -110}, {110, 70}));
    auto& downButton = ui::addButton(hud, "dwnbtn", "DOWN", Place::at(Anchor::Left, {40, -20}, {110, 70}));
    // The indicators sit beside their buttons and show only while the buttons do.
    auto& driveLabel = ui::addLabel(upButton.gameObject(), "d", "D", 40, Place::at(Anchor::Right, {70, 0}, {60, 60}));
    auto& reverseLabel = ui::addLabel(downButton.gameObject(), "r", "R", 40,
                                      Place::at(Anchor::Right, {70, 0}, {60, 60}));
    // Drive is the gear shown at the start, so only the D indicator is left on.
    reverseLabel.gameObject().setActive(false);
    auto& upBehaviour = upButton.gameObject().addComponent<up>();
    auto& downBehaviour = downButton.gameObject().addComponent<down>();
    // Both behaviours get both indicators, so either button can switch one on and the other off.
    upBehaviour.d = downBehaviour.d = &driveLabel.gameObject();
    upBehaviour.r = downBehaviour.r = &reverseLabel.gameObject();
    upButton.bind(upButton.gameObject(), "up", "rev");
    downButton.bind(downButton.gameObject(), "down", "rev");
    // The chosen car must already carry its CarController here. The handlers copy this raw
    // pointer, since the local variable is gone by the time of a tap, so the controller has to
    // outlive the buttons.
    CarController* chosenController = chosen.getComponent<CarController>();
    upButton.onClick = [chosenController] { chosenController->gearUp(); };
    downButton.onClick = [chosenController] { chosenController->gearDown(); };
    // Hiding a button also hides the indicator parented to it.
    upButton.gameObject().setActive(false);
    downButton.gameObject().setActive(false);
    return {&upButton.gameObject(), &downButton.gameObject()};
}

void addReadout(Engine& e, const HudParts& h, const std::array<GameObject*, 3>& cars, const GameplayReferences& refs) {
    GameObject& hud = *h.root;
    auto& readout = hud.addComponent<HudReadout>();
    readout.car = cars;
    readout.speed = refs.speed;
    readout.speedo = h.speedo;
    readout.level_mode = h.levelMode;
    readout.suspects_txt = h.suspectsTxt;
    readout.time_txt = h.timeTxt;
    readout.checkpoints_txt = h.checkpointsTxt;
    readout.slider = h.slider;
    // Only the first of the three crash lights is watched, so it has to be lit in every crash that
    // should show the crash display.
    readout.crash_light = refs.light1;
    // buildOutcomes() creates "crashed_txt" and "crash_flash" on the HUD, so the names here must
    // match the ones there.
    readout.crashed_txt = hud.findChild("crashed_txt");
    if (GameObject* f = hud.findChild("crash_flash")) readout.flash = f->getComponent<ui::Image>();
    readout.finish_cam = e.find("check_point.cam1");
    readout.finish_frame = hud.findChild("finish_frame");
}

}  // namespace ic
