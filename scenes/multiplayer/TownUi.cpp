#include "scenes/multiplayer/TownUi.h"

#include "ads/AdOnOff.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "scenes/BannerStrip.h"
#include "scenes/multiplayer/PursuitUi.h"

namespace ic {

using ui::Anchor;
using ui::Place;

namespace {
constexpr float kTopRowHeight = 56;
constexpr float kTopMessageTop = kBelowBanners + kTopRowHeight + 12;
}  // namespace

void buildClientUi(GameObject& canvas) {
    auto& clientUi = canvas.addComponent<Client_Vehicle_UI>();
    // The lobby has put the banners away: driving needs the whole screen. The pause panel brings
    // the top two back, and the top row starts below their strip, so even then no banner lies
    // on the stance's name ("Game Paused!") or on a button.

    auto& stance = ui::addLabel(canvas, "CameraStanceIntText", "", 26, Place::at(Anchor::TopLeft, {24, kBelowBanners + 8}, {320, 40}));
    stance.hAlign = ui::HAlign::Left;
    stance.shadowColor = Color(0, 0, 0, 0.7f);
    clientUi.CameraStanceIntText = &stance;
    auto& center = ui::addLabel(canvas, "CenterMessageText", "", 60, Place::at(Anchor::Center, {0, -40}, {1100, 160}));
    center.shadowColor = Color(0, 0, 0, 0.8f);
    clientUi.CenterMessageText = &center;
    auto& top = ui::addLabel(canvas, "TopCenterMessageText", "", 36, Place::at(Anchor::Top, {0, kTopMessageTop}, {900, 60}));
    top.shadowColor = Color(0, 0, 0, 0.8f);
    clientUi.TopCenterMessageText = &top;

    // Touch controls: steering on the left, pedals on the right, the car's buttons above them.
    GameObject& controls = ui::addElement(canvas, "TouchControls");
    ui::addSteeringWheel(controls, "SteeringWheel", Place::at(Anchor::BottomLeft, {36, -30}, {230, 230}));
    ui::addPedal(controls, "GasPedal", 1, Place::at(Anchor::BottomRight, {-36, -30}, {112, 188}), "GAS");
    ui::addPedal(controls, "BrakePedal", -1, Place::at(Anchor::BottomRight, {-166, -30}, {112, 144}), "BRAKE");
    auto& handbrake = ui::addTouchButton(controls, "Handbrake", "HB", Place::at(Anchor::BottomRight, {-296, -30}, {96, 96}));
    handbrake.axis = "Jump";
    auto& lights = ui::addTouchButton(controls, "HeadLights", "LIGHTS", Place::at(Anchor::BottomRight, {-36, -240}, {96, 96}));
    lights.captionSize = 20;
    lights.onPress = [&clientUi] { clientUi.HeadLights(); };
    auto& horn = ui::addTouchButton(controls, "Horn", "HORN", Place::at(Anchor::BottomRight, {-146, -240}, {96, 96}));
    horn.captionSize = 20;
    horn.onPress = [&clientUi] { clientUi.StartHorn(); };
    horn.onRelease = [&clientUi] { clientUi.StopHorn(); };
    ui::addButton(canvas, "NextCameraStance", "CAM", Place::at(Anchor::TopRight, {-116, kBelowBanners}, {80, kTopRowHeight}), 24)
        .bind(canvas, "Client_Vehicle_UI", "NextCameraStance");
    ui::addButton(canvas, "TogglePause", "II", Place::at(Anchor::TopRight, {-20, kBelowBanners}, {80, kTopRowHeight}), 28)
        .bind(canvas, "Client_Vehicle_UI", "TogglePause");

    buildPursuitUi(canvas, clientUi);

    // The pause panel lies over everything else of the town's UI, and shows the top banners
    // while it is open; its card sits in the middle, clear of their strip.
    auto& pause = ui::addPanel(canvas, "PauseMenuPanel", Place::fillParent());
    pause.gameObject().addComponent<AdOnOff>();
    pause.color = Color(0.02f, 0.03f, 0.06f, 0.72f);
    GameObject& card = ui::addElement(pause.gameObject(), "Card", Place::at(Anchor::Center, {}, {460, 380}));
    ui::addLabel(card, "Title", "PAUSED", 48, Place::at(Anchor::Top, {0, 10}, {440, 70}));
    ui::addButton(card, "ResumeGame", "RESUME", Place::at(Anchor::Top, {0, 100}, {360, 64})).bind(canvas, "Client_Vehicle_UI", "ResumeGame");
    ui::addButton(card, "OnRespawnPlayer", "RESPAWN", Place::at(Anchor::Top, {0, 184}, {360, 64}))
        .bind(canvas, "Client_Vehicle_UI", "OnRespawnPlayer");
    ui::addButton(card, "DisconnectFromGame", "DISCONNECT", Place::at(Anchor::Top, {0, 268}, {360, 64}))
        .bind(canvas, "Client_Vehicle_UI", "DisconnectFromGame");
    pause.gameObject().setActive(false);
    clientUi.PauseMenuPanel = &pause.gameObject();
}

}  // namespace ic
