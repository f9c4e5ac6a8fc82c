#pragma once
// The gearbox: forward ratios, reverse and the final drive, shifted either by hand (gear-up and
// gear-down, the parking levels' buttons) or by an automatic that picks the gear from the
// engine speed and the throttle. A shift takes shiftTime, during which no drive reaches the
// wheels. Plain logic, no scene.

#include <vector>

namespace ic {

class Gearbox {
public:
    static constexpr int kReverse = -1;

    // Forward ratios, first gear first; the gap between neighbours is what keeps the automatic
    // from hunting (after an up-shift the engine must land above the down-shift point).
    std::vector<float> ratios{3.55f, 2.25f, 1.55f, 1.18f, 0.94f, 0.78f};
    float reverseRatio = 3.3f;
    float finalDrive = 3.4f;
    float efficiency = 0.9f;  // share of the crank torque that reaches the wheels
    float shiftTime = 0.22f;  // s without drive per shift

    bool automatic = true;
    // The automatic's shift points: at full throttle it revs out, at light throttle it changes
    // up early and holds a low gear down to a lower engine speed (interpolated in between).
    float upshiftRpm = 6300;
    float downshiftRpm = 3000;
    float lightUpshiftRpm = 2700;
    float lightDownshiftRpm = 1300;
    float minTimeInGear = 0.6f;  // s after any shift before the automatic changes up again
    float crawlSpeed = 2.0f;     // m/s: slower than this the automatic is in first

    // -1 reverse, 1..gearCount() forward.
    int gear() const { return gear_; }
    int gearCount() const { return static_cast<int>(ratios.size()); }
    bool shifting() const { return shiftLeft_ > 0; }
    bool inReverse() const { return gear_ == kReverse; }

    // Engine turns per wheel turn in the current gear, final drive included; negative in
    // reverse, where the engine still turns forwards while the wheels turn back.
    float ratio() const { return ratioOf(gear_); }
    float ratioOf(int gear) const;

    // One gear up (reverse → first → ... → top) or down; false at either end, or while the
    // automatic is in charge (its driver has no gear buttons).
    bool gearUp();
    bool gearDown();
    // Puts the box in a gear at once (set-up, tests, the automatic's reverse); false when it
    // does not exist.
    bool select(int gear);

    // Advances the shift timer and, when automatic, picks the forward gear. `wheelRpm` is the
    // driven wheels' signed speed in revolutions per minute, `speed` the car's forward speed in
    // m/s. Coasting or braking it never changes up (a lift before a bend must not leave the car
    // in too tall a gear). Reverse is chosen by the caller (see select), never by the automatic.
    void update(float dt, float wheelRpm, float throttle, float speed, bool braking = false);

    // Shifts made since creation (tests and the dashboard count them).
    int shiftCount() const { return shifts_; }

    // Empty when the ratios make sense, else what is wrong with them.
    const char* validate() const;

private:
    void shiftTo(int gear);
    int gear_ = 1;
    float shiftLeft_ = 0;
    float timeInGear_ = 0;
    int shifts_ = 0;
};

}  // namespace ic
