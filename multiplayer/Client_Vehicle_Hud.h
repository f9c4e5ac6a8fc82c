#pragma once
// The town's read-outs for the local player, on the "TownHud" element: the car's speed in km/h,
// a health bar that shows the damage state in its colour and pulses, faster and faster, while
// the explosion counts down, and the minimap of the town around the car with every player (a
// colour each, the name on a tap or under the mouse) and the traffic. It reads the vehicle the
// town's UI serves and only writes the HUD, so it never changes how the car plays.

#include "platform/core/Color.h"
#include "platform/core/Component.h"

namespace ic {

class Client_Vehicle_Manager;
class Client_Vehicle_UI;
class MinimapView;
namespace ui {
class Bar;
class Label;
}  // namespace ui

class Client_Vehicle_Hud : public Component {
    IC_COMPONENT(Client_Vehicle_Hud)
public:
    Client_Vehicle_UI* Client_UI = nullptr;
    ui::Label* SpeedText = nullptr;  // the km/h figure
    ui::Bar* HealthBar = nullptr;    // 0..1 of the car's starting health
    MinimapView* Minimap = nullptr;

    Color IntactColor = Color::hex(0x34C759);
    Color DamagedColor = Color::hex(0xF2A900);
    Color CriticalColor = Color::hex(0xFF3B30);
    float PulseSlowHz = 1.5f;    // as the countdown starts
    float PulseFastHz = 6;       // as it ends
    float CountdownSeconds = 5;  // the explosion's countdown, over which the pulse quickens
    Color TrafficColor = Color::hex(0xB8BEC8);
    Color GetawayColor = Color::hex(0xFF9F2E);  // a pursuit's getaway on the police's map

    void update() override;
    const Fields* fields() const override;

    // The fill's brightness in the pulse, 0.35..1 (1 when not pulsing).
    float pulse() const { return pulse_; }
    int healthState() const { return state_; }

private:
    void showHealth(const Client_Vehicle_Manager& car, float dt);
    // Colours and names the players' icons and gives the traffic theirs.
    void markCars(const Client_Vehicle_Manager* own);
    float markIn_ = 0;
    double phase_ = 0;
    float pulse_ = 1;
    bool pulsing_ = false;
    int state_ = 3;
};

}  // namespace ic
