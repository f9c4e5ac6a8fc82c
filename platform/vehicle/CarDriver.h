#pragma once
// Who drives a car. The car controller asks its driver for the pedals and the wheel once per
// physics step; the player's input reader, the route driver of a fleeing criminal car and a
// test's scripted driver all answer the same question, so any of them drives any car.

namespace ic {

class CarController;

// One step's controls, as a driver's hands and feet give them.
struct CarInput {
    float steer = 0;       // -1 full left .. 1 full right
    float throttle = 0;    // 0..1
    float brake = 0;       // 0..1; with the automatic, held at a standstill it selects reverse
    float handbrake = 0;   // 0..1
    bool nitrous = false;  // asks for the boost (it works while the car's nitrous is on and lasts)
};

class CarDriver {
public:
    virtual ~CarDriver() = default;
    // Called in the car's fixed update, before the car applies anything.
    virtual CarInput drive(CarController& car, float dt) = 0;
};

}  // namespace ic
