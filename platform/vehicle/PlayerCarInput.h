#pragma once
// The player's hands on a car: reads the input axes (keyboard, gamepad and the on-screen
// controls that feed them) and the on-screen pedals and buttons, and drives the CarController
// on its object. "Horizontal" steers, "Vertical" is throttle (+) and brake (−), "Jump" the
// handbrake; the nitrous keys or button ask for the boost, the gear keys shift a manual box.

#include "platform/core/Component.h"
#include "platform/vehicle/CarDriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ic {

class CarControls;

class PlayerCarInput : public Component, public CarDriver {
    IC_COMPONENT(PlayerCarInput)
public:
    // The on-screen controls to read; none set: the first CarControls of the scene, if any.
    // Held by object id, so controls that go away are simply no longer read.
    void setControls(CarControls* controls);
    CarControls* controls();
    std::vector<std::string> nitrousKeys{"Left Shift", "N"};
    std::string gearUpKey = "E";
    std::string gearDownKey = "Q";

    CarInput drive(CarController& car, float dt) override;

    void onEnable() override;
    void start() override;
    void update() override;
    void onDisable() override;

private:
    CarController* car() const;
    uint64_t controlsId_ = 0;
    bool lookedForControls_ = false;
};

}  // namespace ic
