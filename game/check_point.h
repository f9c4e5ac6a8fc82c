#pragma once
// Checkpoint mode's component on each player car. The player drives through the level's
// checkpoints in their order, only the current one shown and the direction arrows turned
// towards it; each one taken plays the pickup sound and adds 80 to the money display. After
// the last, the car is braked and frozen while the finish cameras watch it, and the
// level-complete panel opens behind an interstitial.
//
// The placement switches all three off outside checkpoint levels, so exactly the chosen car's
// component runs in a checkpoint game and the trigger volumes it hears are that car's.

#include "game/Session.h"
#include "platform/core/Component.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ic {

class AudioSource;
class LevelOutcome;
namespace ui {
class Label;
class TouchButton;
}  // namespace ui

// The scene references of `check_point`. The three cars' components share one set, which the
// scene fills once and copies to each.
struct CheckPointReferences {
    static constexpr size_t kFinishCameras = 10;

    // checkPoints_1 .. checkPoints_10 (index 0 is level 1): each level's checkpoints in driving
    // order, trigger volumes tagged "checkpoint1".
    std::array<std::vector<GameObject*>, kCheckpointLevels> checkPoints_{};
    std::array<GameObject*, kCheckpointLevels> level{};  // level1 .. level10: per-level content

    AudioSource* pickupsound = nullptr;
    ui::Label* dtext = nullptr;  // the money display
    GameObject* Arrow = nullptr;
    GameObject* Arrow1 = nullptr;
    GameObject* Arrow2 = nullptr;
    std::array<GameObject*, kFinishCameras> cam{};  // cam1 .. cam10: the finish cameras
    GameObject* r_camera = nullptr;                 // the driving camera
    std::array<GameObject*, 3> car{};               // car1 .. car3
    ui::TouchButton* brek = nullptr;                // brake pedal, held at the finish
    ui::TouchButton* lft = nullptr;                 // handbrake, held at the finish
    GameObject* slider1 = nullptr;                  // the countdown bar
    GameObject* AdsPanel = nullptr;
    GameObject* cmpltpanal = nullptr;       // the level-complete panel
    LevelOutcome* level_outcome = nullptr;  // how the level ended, if it has
};

class check_point : public Component, public CheckPointReferences {
    IC_COMPONENT(check_point)
public:
    static constexpr int32_t kMoneyPerCheckpoint = 80;
    static constexpr const char* kTag = "checkpoint1";

    // Shared by the three cars' components; start-up resets them, so nothing carries over
    // from an earlier game.
    static inline int32_t lenght_checkPoints = 0;  // checkpoints still to take
    static inline int32_t temp = 0;                // index of the current one in checkPoints

    int32_t j = 0;                         // money shown in dtext
    bool isComplete = true;                // until the finish starts: the finish runs once
    bool isBool = true;                    // a checkpoint may be taken; false for 0.01 s after one was counted
    std::vector<GameObject*> checkPoints;  // the current level's, in driving order

    void start() override;
    void update() override;
    void onTriggerEnter(GameObject& other) override;
    void inspect(nlohmann::json& out) const override;
    const Fields* fields() const override;

    // Picks the level from the session: its content on, its checkpoints as checkPoints.
    void Method();

    Routine enterTrigger(GameObject* entered);
    Routine onlastcam();
    Routine AdLoading();

private:
    GameObject* chosenCar() const;
    GameObject* currentCheckpoint() const;
};

}  // namespace ic
