#include "scenes/multiplayer/TownUi.h"

#include "ads/AdOnOff.h"
#include "multiplayer/Client_PlayerList.h"
#include "multiplayer/Client_PlayerNotices.h"
#include "multiplayer/Client_Vehicle_Hud.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "platform/core/Engine.h"
#include "platform/minimap/Minimap.h"
#include "platform/ui/Ui.h"
#include "scenes/BannerStrip.h"
#include "scenes/multiplayer/PursuitUi.h"

namespace ic {

using ui::Anchor;
using ui::Place;

namespace {
constexpr float kTopRowHeight = 56;
constexpr float kBelowTopRow = kBelowBanners + kTopRowHeight + 12;
constexpr float kTopMessageTop = kBelowTopRow;
// The player list lies in the middle of the view, below the notices and above the bottom row
// of controls, between the steering wheel and the car's buttons even on a 4:3 screen.
constexpr float kListTop = kTopMessageTop + 106;
constexpr float kListWidth = 420;
constexpr float kListBottom = 590;
constexpr float kMapSize = 200;

void buildHud(GameObject& canvas, Client_Vehicle_UI& clientUi) {
    // Speed and health under the stance's name, the minimap under the top row's buttons.
    GameObject& hud = ui::addElement(canvas, "TownHud",
                                     Place::at(Anchor::TopLeft, {24, kBelowBanners + kTopRowHeight}, {240, 90}));
    auto& readout = hud.addComponent<Client_Vehicle_Hud>();
    readout.Client_UI = &clientUi;
    auto& speed = ui::addLabel(hud, "SpeedText", "0", 50, Place::at(Anchor::TopLeft, {0, 0}, {118, 58}));
    speed.font = ui::FontStyle::Bold;
    speed.hAlign = ui::HAlign::Right;
    speed.shadowColor = Color(0, 0, 0, 0.7f);
    readout.SpeedText = &speed;
    auto& unit = ui::addLabel(hud, "SpeedUnit", "km/h", 24, Place::at(Anchor::TopLeft, {124, 22}, {80, 32}));
    unit.hAlign = ui::HAlign::Left;
    unit.shadowColor = Color(0, 0, 0, 0.7f);
    auto& health = ui::addBar(hud, "HealthBar", Place::at(Anchor::TopLeft, {4, 64}, {226, 18}));
    health.cornerRadius = 9;
    readout.HealthBar = &health;

    auto& map = ui::addElement(canvas, "TownMinimap",
                               Place::at(Anchor::TopRight, {-20, kBelowTopRow}, {kMapSize, kMapSize}))
                    .addComponent<MinimapView>();
    map.range = 120;
    map.markerObjects = true;
    map.labelsOnTouch = true;
    readout.Minimap = &map;
}

void buildPlayerList(GameObject& canvas, const std::vector<std::pair<std::string, std::string>>& carCaptions) {
    auto& panel = ui::addPanel(canvas, "PlayerListPanel", Place::at(Anchor::Top, {0, kListTop}, {kListWidth, 120}));
    panel.raycastTarget = false;  // the view lies under it: it must not take a tap from the road
    panel.color = Color(0.02f, 0.03f, 0.06f, 0.78f);
    const struct {
        const char* name;
        const char* caption;
        float x, width;
        ui::HAlign align;
    } headings[] = {{"NameHeading", "PLAYER", 34, 118, ui::HAlign::Left},
                    {"CarHeading", "CAR", 198, 72, ui::HAlign::Left},
                    {"StateHeading", "STATE", 274, 74, ui::HAlign::Left},
                    {"PingHeading", "PING", 352, 54, ui::HAlign::Right},
                    {"ScoreHeading", "SCORE", 414, 54, ui::HAlign::Right}};
    for (const auto& h : headings) {
        auto& l = ui::addLabel(panel.gameObject(), h.name, h.caption, 17,
                               Place::at(Anchor::TopLeft, {h.x, 8}, {h.width, 28}));
        l.font = ui::FontStyle::Bold;
        l.hAlign = h.align;
        l.color = Color(1, 1, 1, 0.7f);
    }
    auto& list = canvas.addComponent<Client_PlayerList>();
    list.PlayerListPanel = &panel.gameObject();
    list.Width = kListWidth;
    list.ScoreHeading = panel.gameObject().findChild("ScoreHeading");
    list.ScoreHeading->setActive(false);
    list.CarCaptions = carCaptions;
    list.MaxHeight = kListBottom - kListTop;
    panel.gameObject().setActive(false);
}

}  // namespace

void buildClientUi(GameObject& canvas, const std::vector<std::pair<std::string, std::string>>& carCaptions) {
    auto& clientUi = canvas.addComponent<Client_Vehicle_UI>();
    // The lobby has put the banners away: driving needs the whole screen. The pause panel brings
    // the top two back, and the top row starts below their strip, so even then no banner lies
    // on the stance's name ("Game Paused!") or on a button.

    auto& stance = ui::addLabel(canvas, "CameraStanceIntText", "", 26,
                                Place::at(Anchor::TopLeft, {24, kBelowBanners + 8}, {320, 40}));
    stance.hAlign = ui::HAlign::Left;
    stance.shadowColor = Color(0, 0, 0, 0.7f);
    clientUi.CameraStanceIntText = &stance;
    auto& center = ui::addLabel(canvas, "CenterMessageText", "", 60, Place::at(Anchor::Center, {0, -40}, {1100, 160}));
    center.shadowColor = Color(0, 0, 0, 0.8f);
    clientUi.CenterMessageText = &center;
    // Narrow enough to stay clear of the HUD and the minimap on a 4:3 screen; three notices tall.
    auto& top = ui::addLabel(canvas, "TopCenterMessageText", "", 36,
                             Place::at(Anchor::Top, {0, kTopMessageTop}, {420, 100}));
    top.shadowColor = Color(0, 0, 0, 0.8f);
    top.vAlign = ui::VAlign::Top;
    top.shrinkToFit = true;
    clientUi.TopCenterMessageText = &top;
    canvas.addComponent<Client_PlayerNotices>().Client_UI = &clientUi;

    buildHud(canvas, clientUi);
    buildPlayerList(canvas, carCaptions);

    // Touch controls: steering on the left, pedals on the right, the car's buttons above them.
    GameObject& controls = ui::addElement(canvas, "TouchControls");
    ui::addSteeringWheel(controls, "SteeringWheel", Place::at(Anchor::BottomLeft, {36, -30}, {230, 230}));
    ui::addPedal(controls, "GasPedal", 1, Place::at(Anchor::BottomRight, {-36, -30}, {112, 188}), "GAS");
    ui::addPedal(controls, "BrakePedal", -1, Place::at(Anchor::BottomRight, {-166, -30}, {112, 144}), "BRAKE");
    auto& handbrake = ui::addTouchButton(controls, "Handbrake", "HB",
                                         Place::at(Anchor::BottomRight, {-296, -30}, {96, 96}));
    handbrake.axis = "Jump";
    auto& lights = ui::addTouchButton(controls, "HeadLights", "LIGHTS",
                                      Place::at(Anchor::BottomRight, {-36, -240}, {96, 96}));
    lights.captionSize = 20;
    lights.onPress = [&clientUi] { clientUi.HeadLights(); };
    auto& horn = ui::addTouchButton(controls, "Horn", "HORN", Place::at(Anchor::BottomRight, {-146, -240}, {96, 96}));
    horn.captionSize = 20;
    horn.onPress = [&clientUi] { clientUi.StartHorn(); };
    horn.onRelease = [&clientUi] { clientUi.StopHorn(); };
    // The siren is switched, not held: each press turns it over.
    auto& siren = ui::addTouchButton(controls, "ToggleSiren", "SIREN",
                                     Place::at(Anchor::BottomRight, {-406, -30}, {96, 96}));
    siren.captionSize = 20;
    siren.onPress = [&clientUi] { clientUi.ToggleSiren(); };
    ui::addButton(canvas, "TogglePlayerList", "PLAYERS",
                  Place::at(Anchor::TopRight, {-332, kBelowBanners}, {124, kTopRowHeight}), 22)
        .bind(canvas, "Client_PlayerList", "Toggle");
    ui::addButton(canvas, "ResetCar", "RESET", Place::at(Anchor::TopRight, {-212, kBelowBanners}, {104, kTopRowHeight}),
                  22)
        .bind(canvas, "Client_Vehicle_UI", "ResetCar");
    ui::addButton(canvas, "NextCameraStance", "CAM",
                  Place::at(Anchor::TopRight, {-116, kBelowBanners}, {80, kTopRowHeight}), 24)
        .bind(canvas, "Client_Vehicle_UI", "NextCameraStance");
    ui::addButton(canvas, "TogglePause", "II", Place::at(Anchor::TopRight, {-20, kBelowBanners}, {80, kTopRowHeight}),
                  28)
        .bind(canvas, "Client_Vehicle_UI", "TogglePause");

    buildPursuitUi(canvas, clientUi);

    // The pause panel lies over everything else of the town's UI, and shows the top banners
    // while it is open; its card sits in the middle, clear of their strip.
    auto& pause = ui::addPanel(canvas, "PauseMenuPanel", Place::fillParent());
    pause.gameObject().addComponent<AdOnOff>();
    pause.color = Color(0.02f, 0.03f, 0.06f, 0.72f);
    GameObject& card = ui::addElement(pause.gameObject(), "Card", Place::at(Anchor::Center, {}, {460, 380}));
    ui::addLabel(card, "Title", "PAUSED", 48, Place::at(Anchor::Top, {0, 10}, {440, 70}));
    ui::addButton(card, "ResumeGame", "RESUME", Place::at(Anchor::Top, {0, 100}, {360, 64}))
        .bind(canvas, "Client_Vehicle_UI", "ResumeGame");
    ui::addButton(card, "OnRespawnPlayer", "RESPAWN", Place::at(Anchor::Top, {0, 184}, {360, 64}))
        .bind(canvas, "Client_Vehicle_UI", "OnRespawnPlayer");
    ui::addButton(card, "DisconnectFromGame", "DISCONNECT", Place::at(Anchor::Top, {0, 268}, {360, 64}))
        .bind(canvas, "Client_Vehicle_UI", "DisconnectFromGame");
    pause.gameObject().setActive(false);
    clientUi.PauseMenuPanel = &pause.gameObject();
}

}  // namespace ic
