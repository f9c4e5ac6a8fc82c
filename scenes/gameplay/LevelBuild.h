#pragma once
// What the gameplay scene hands to the builders of each mode's levels. The scene makes the
// city, the cars, the cameras and the HUD first; then each mode's builder fills its level
// objects (p_level1.., check_level1.., pr_level1..), places their spawn points and adds the
// mode's own content, panels and references.

#include "game/gameplay.h"
#include "game/sponpoint.h"
#include "scenes/gameplay/CityLayout.h"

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
    GameObject& hud;                   // the HUD canvas; panels go on it
    GameplayReferences& refs;          // copied to all three controllers after the builders ran
    sponpoint& placement;              // its spawn points exist; the builders pose them
    std::array<GameObject*, 3> cars;   // car1 .. car3
    GameObject& chosen;                // the car whose controller the buttons call
};

// "car", 0, "_x" -> "car1_x"
std::string numbered(const char* stem, size_t index, const char* tail = "");

struct PanelButton {
    const char* operation;  // of `gameplay` on the chosen car; the button is named after it
    const char* caption;
};

// An outcome panel centred on the HUD with a title and a column of buttons bound to the chosen
// car's controller. It starts inactive.
GameObject& outcomePanel(LevelBuild& b, const char* name, const char* title, std::initializer_list<PanelButton> buttons);

// The displays, crash lights, sound and panels of the level outcomes that every mode shares.
void buildOutcomes(LevelBuild& b);
void buildPursuitLevels(LevelBuild& b);
void buildCheckpointLevels(LevelBuild& b);
void buildParkingLevels(LevelBuild& b);

}  // namespace ic
