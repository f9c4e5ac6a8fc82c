#pragma once
// The gameplay scene's screen: the HUD's read-outs and the buttons over the game, and the
// dialogs on a canvas of their own above it. GameplayScene.cpp wires them to the cars.

#include <array>
#include <cstddef>

namespace ic {

class CarControls;
class Engine;
class GameObject;
class timer;
struct GameplayReferences;

namespace ui {
class Bar;
class Label;
class Panel;
}  // namespace ui

struct HudParts {
    GameObject* root = nullptr;  // the HUD canvas
    ui::Label* levelMode = nullptr;
    ui::Label* levelTxt = nullptr;
    ui::Bar* slider = nullptr;  // the countdown's bar
    ui::Label* timeTxt = nullptr;
    ui::Label* suspectsTxt = nullptr;
    ui::Label* checkpointsTxt = nullptr;
    ui::Label* speedo = nullptr;
    CarControls* controls = nullptr;
};

// The read-outs along the top, the speedometer and the on-screen car controls.
HudParts buildHud(Engine& e);

struct CameraButtons {
    GameObject* cam1 = nullptr;
    GameObject* cam2 = nullptr;
};

// The buttons of the game screen, bound to the chosen car's controller.
CameraButtons addGameButtons(GameObject& hud, GameObject& chosen);

struct Dialogs {
    GameObject* canvas = nullptr;
    GameObject* pausePanel = nullptr;
    ui::Panel* adsPanel = nullptr;  // the wait for an ad
};

// The dialog canvas with the pause panel and the ad wait, both showing until finishDialogs().
Dialogs buildDialogs(Engine& e);
// The briefing card of pursuit level `level` (0 is level 1), hidden.
GameObject& addBriefingCard(GameObject& hud, size_t level);
// The pause panel's buttons and the two time-out panels, bound to the chosen car's controller;
// every dialog hidden.
void finishDialogs(const Dialogs& d, GameObject& chosen, timer& countdown);

struct GearButtons {
    GameObject* up = nullptr;
    GameObject* down = nullptr;
};

// The gear buttons with their drive and reverse indicators (shown in parking), hidden.
GearButtons addGearButtons(GameObject& hud, GameObject& chosen);

// The HUD's read-outs, fed from what the level builders made.
void addReadout(Engine& e, const HudParts& h, const std::array<GameObject*, 3>& cars, const GameplayReferences& refs);

}  // namespace ic
