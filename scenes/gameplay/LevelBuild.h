#pragma once
// What the gameplay scene hands to the builders of each mode's levels. The scene makes the
// city, the cars, the cameras and the HUD first; then each mode's builder fills its level
// objects (p_level1.., check_level1.., pr_level1..), places their spawn points and adds the
// mode's own content, panels and references.

#include "game/gameplay.h"
#include "game/sponpoint.h"
#include "scenes/city/CityLayout.h"
#include "platform/core/Math.h"
#include "platform/ui/UiBuild.h"

#include <array>
#include <initializer_list>
#include <string>

namespace ic {

class Engine;
class GameObject;

struct LevelBuild {
    Engine& e;
    const city::CityLayout& layout;
    GameObject& cityRoot;
    GameObject& hud;                  // the HUD canvas
    GameObject& dialogs;              // the canvas over it that the panels go on
    GameplayReferences& refs;         // copied to all three controllers after the builders ran
    sponpoint& placement;             // its spawn points exist; the builders pose them
    std::array<GameObject*, 3> cars;  // car1 .. car3
    GameObject& chosen;               // the car whose controller the buttons call
};

// "car", 0, "_x" -> "car1_x"
std::string numbered(const char* stem, size_t index, const char* tail = "");

// A dialog over the game screen, on the dialog canvas: the object named `name` covers the whole
// screen with a dim backdrop, so the HUD's buttons under it take no taps while it shows, and
// holds a card in its middle. Put the dialog's labels and buttons straight under it (so that
// "name/button" finds them), placed with inCard(). The dialog starts active.
GameObject& dialog(GameObject& canvas, const std::string& name, Vec2 cardSize);
// Where an element `top` reference units below the top of a dialog's card goes.
ui::Place inCard(Vec2 cardSize, float top, Vec2 size);

struct PanelButton {
    const char* operation;  // of `gameplay` on the chosen car; the button is named after it
    const char* caption;
};

// An outcome panel: a dialog with a title and a column of buttons bound to the chosen car's
// controller. Returns the dialog; it starts inactive.
GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title,
                         std::initializer_list<PanelButton> buttons);
// A level-complete panel: its title, what the win earned ("+500 COINS", the level it opened)
// and its buttons in a row, on a band along the bottom, so the player's car shows above it.
GameObject& completePanel(LevelBuild& b, const char* name, const char* title,
                          std::initializer_list<PanelButton> buttons);
// The fail panel of crashes and falls: the same band, without a reward, so the word that says
// what happened stays in view above it.
GameObject& failPanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons);
// The two lines of what a win of the session's level earns.
std::string rewardCoinsText();
std::string rewardLevelText();

// The displays, crash lights, sound and panels of the level outcomes that every mode shares.
void buildOutcomes(LevelBuild& b);
void buildPursuitLevels(LevelBuild& b);
void buildCheckpointLevels(LevelBuild& b);
void buildParkingLevels(LevelBuild& b);

}  // namespace ic
