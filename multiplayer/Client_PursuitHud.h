#pragma once
// An online pursuit on this player's screen, beside the town's own HUD: the player's role, the
// round's clock, the getaway's bust meter with its seven stops, and what matters to the role,
// for police how far the getaway is and which way, for the getaway how many police are near;
// a line for the head start and for waiting. A word in the middle of the screen says the role
// when a round begins. All of it read from the round's replicated state; nothing shows in a
// free drive. On the town's UI canvas, next to Client_Vehicle_UI.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <string>

namespace ic {

class Client_Vehicle_Manager;
class Client_Vehicle_UI;
class PursuitRound;
namespace ui {
class Bar;
class Label;
}  // namespace ui

class Client_PursuitHud : public Component {
    IC_COMPONENT(Client_PursuitHud)
public:
    GameObject* PursuitHud = nullptr;  // shown only in a pursuit
    ui::Label* RoleText = nullptr;
    ui::Label* RoundClock = nullptr;
    ui::Bar* BustMeter = nullptr;
    ui::Label* TargetText = nullptr;
    ui::Label* PhaseText = nullptr;
    Client_Vehicle_UI* Client_UI = nullptr;
    float RoleMessageSeconds = 3;
    int RoleMessageSize = 64;

    void update() override;
    const Fields* fields() const override;

    // "2:05" for 125 seconds (rounded up, so a clock at 0.4 s still shows 0:01).
    static std::string clockText(float seconds);
    // An arrow for a bearing in degrees, 0 straight ahead, clockwise.
    static const char* arrowFor(float bearingDegrees);

private:
    Client_Vehicle_Manager* localCar();
    GameObject* getawayCar(const PursuitRound& round);
    void show(const PursuitRound& round, Client_Vehicle_Manager* mine);
    std::string targetLine(const PursuitRound& round, Client_Vehicle_Manager* mine, const std::string& role);
    void announceRole(const PursuitRound& round, Client_Vehicle_Manager* mine);

    uint64_t localCarId_ = 0;
    int announcedRound_ = 0;
};

}  // namespace ic
