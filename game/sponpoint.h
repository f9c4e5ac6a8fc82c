#pragma once
// Player car placement: when the gameplay scene starts, turns on the car chosen in the menu,
// puts it on the chosen level's spawn point and switches the mode's objects.

#include "game/Session.h"
#include "platform/core/Component.h"

#include <array>

namespace ic {

class check_point;

class sponpoint : public Component {
    IC_COMPONENT(sponpoint)
public:
    std::array<GameObject*, 3> car{};                   // car1 .. car3
    std::array<GameObject*, kPursuitLevels> p_sp{};     // p_sp1 .. p_sp5
    std::array<GameObject*, kCheckpointLevels> c_sp{};  // c_sp1 .. c_sp10
    std::array<GameObject*, kParkingLevels> pr_sp{};    // pr_sp1 .. pr_sp15
    std::array<GameObject*, 3> can{};                   // can1 .. can3
    std::array<check_point*, 3> check{};                // check1 .. check3
    std::array<GameObject*, 3> arrow{};                 // arrow1 .. arrow3

    void start() override;
    void position();
    const Operations* operations() const override;
};

}  // namespace ic
