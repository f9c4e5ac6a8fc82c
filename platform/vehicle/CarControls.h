#pragma once
// The on-screen driving controls of a phone: in control mode 0 touch buttons (left, right),
// in mode 2 a steering wheel; in both, the gas and brake pedals, the handbrake and the nitrous
// button. The game switches the mode (the control button, and mode 0 at every level start)
// and holds pedals from code (the gas during an intro, the brake at a finish) through their
// pressed flags. Keyboard and gamepad reach the same axes: left and right and the steering
// wheel feed "Horizontal", the pedals "Vertical", the handbrake "Jump".
//
// The component sits on the controls' root element (under a canvas); build() lays out the
// usual set. The parts are found by name below it, so a scene may lay them out its own way.

#include "platform/core/Component.h"

#include <string>

namespace ic::ui {
class Pedal;
class SteeringWheel;
class TouchButton;
}  // namespace ic::ui

namespace ic {

class CarControls : public Component {
    IC_COMPONENT(CarControls)
public:
    static constexpr int kButtons = 0;
    static constexpr int kSteeringWheel = 2;

    // Names of the parts below the root.
    static constexpr const char* kButtonsGroup = "Buttons";  // holds "Left" and "Right"
    static constexpr const char* kWheelGroup = "Wheel";      // holds "SteeringWheel"

    // Lays out the standard controls under `parent` (a canvas or an element of one).
    static CarControls& build(GameObject& parent, std::string name = "CarControls");

    // 0 touch buttons, 2 steering wheel; anything else is refused (an error in the log, the
    // mode unchanged). Returns whether the mode was taken.
    bool setControlMode(int mode);
    int controlMode() const { return mode_; }
    void useButtons() { setControlMode(kButtons); }
    void useSteeringWheel() { setControlMode(kSteeringWheel); }
    void toggleMode() { setControlMode(mode_ == kButtons ? kSteeringWheel : kButtons); }

    // The parts (nullptr when the layout lacks one).
    ui::Pedal* gasPedal() const;
    ui::Pedal* brakePedal() const;
    ui::TouchButton* handbrakeButton() const;
    ui::TouchButton* nitrousButton() const;
    ui::TouchButton* leftButton() const;
    ui::TouchButton* rightButton() const;
    ui::SteeringWheel* steeringWheel() const;

    // Lets go of every pedal and button, as lifting all fingers would.
    void releaseAll();

    void start() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

private:
    template <class T> T* part(const char* name) const;
    void applyMode();
    int mode_ = kButtons;
};

}  // namespace ic
