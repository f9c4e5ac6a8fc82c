#pragma once
// The engine of a car: a full-throttle torque curve, engine braking off throttle, an idle floor
// and a rev limiter. Plain maths, no scene: the car controller feeds it the revolutions the
// wheels and the gearbox give and asks how much torque the crank makes.

#include <vector>

namespace ic {

struct TorquePoint {
    float rpm;
    float torque;  // N·m at full throttle
};

class CarEngine {
public:
    CarEngine();

    float idleRpm = 850;
    // Fuel is cut here and comes back limiterHysteresis below, so a car held against the
    // limiter bounces off it the way a real one does instead of sitting on a flat line.
    float limiterRpm = 6800;
    float limiterHysteresis = 300;
    // Friction and pumping losses off throttle: torque = -(brakingBase + brakingPerRpm·rpm).
    float brakingBase = 25;
    float brakingPerRpm = 0.008f;
    // Full-throttle curve, rpm ascending; interpolated linearly, held flat past its ends.
    std::vector<TorquePoint> curve;

    // Full-throttle torque at this speed, ignoring the limiter.
    float fullTorque(float rpm) const;
    // Crank torque for one step: the throttle share of the curve plus engine braking that fades
    // as the pedal goes down, only braking while the limiter has cut the fuel. Updates the
    // limiter state.
    float torque(float rpm, float throttle);
    bool limiterCut() const { return cut_; }

    // Where the curve peaks, for tuning and reports.
    float peakTorque() const;
    float peakPowerKw() const;
    float peakPowerRpm() const;

    // Returns an empty string when the tuning makes sense, else what is wrong with it.
    const char* validate() const;

private:
    bool cut_ = false;
};

}  // namespace ic
