#pragma once
// The level countdown of pursuit and checkpoint levels: counts the level's limit down in game
// time, shows the remaining share on the bar it sits on, warns in the last 20 seconds, and
// fails the level when the time is up. It stops when its bar is deactivated.

#include "game/Session.h"
#include "platform/core/Component.h"

#include <array>

namespace ic {

class LevelOutcome;
namespace ui {
class Bar;
}

class timer : public Component {
    IC_COMPONENT(timer)
public:
    // Limits in seconds: pursuit levels 1-5 (timemax1..5), checkpoint levels 1-10 (timemax6..15).
    static constexpr float timemax1 = 140, timemax2 = 280, timemax3 = 320, timemax4 = 420, timemax5 = 140;
    static constexpr float timemax6 = 50, timemax7 = 61, timemax8 = 100, timemax9 = 100, timemax10 = 110;
    static constexpr float timemax11 = 110, timemax12 = 115, timemax13 = 120, timemax14 = 150, timemax15 = 150;
    static constexpr float kWarningSeconds = 20;

    ui::Bar* slider = nullptr;
    GameObject* game_sound = nullptr;
    GameObject* timer_sound = nullptr;
    GameObject* p_fail_panel = nullptr;
    GameObject* c_fail_panel = nullptr;
    std::array<GameObject*, 3> can{};       // can1 .. can3
    LevelOutcome* level_outcome = nullptr;  // how the level ended, if it has

    void start() override;
    void update() override;
    void inspect(nlohmann::json& out) const override;
    const Fields* fields() const override;

    // The limit of the level the session chose, or 0 when it is no pursuit or checkpoint level.
    static float limitForSession();

private:
    float timeremaining = 0;
};

}  // namespace ic
