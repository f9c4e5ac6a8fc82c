#pragma once
// The single-player car: an engine with a torque curve and a rev limiter, a gearbox (automatic,
// or manual on the gear-up and gear-down operations), reverse, speed-eased steering, brakes
// with ABS, a handbrake, traction control and a little yaw and roll help so a phone player can
// drive it, a speed cap (topSpeed), nitrous and the engine sound. It rides on the four
// PhysicsWheels below its Rigidbody (wheels 0 and 1 in front, 2 and 3 at the rear, in scene
// order) and does all its driving in the fixed update, before the physics step.
//
// Whoever drives it (the player's input reader, a route driver, a test) is its CarDriver; with
// none the car holds `input` as set from code.

#include "platform/core/Component.h"
#include "platform/vehicle/CarDriver.h"
#include "platform/vehicle/CarEngine.h"
#include "platform/vehicle/CarEngineSound.h"
#include "platform/vehicle/Gearbox.h"

#include <array>
#include <memory>
#include <string>

namespace ic {

class PhysicsWheel;
class Rigidbody;
class VehicleSettings;

enum class DriveLayout { RearWheels, FrontWheels, AllWheels };

class CarController : public Component {
    IC_COMPONENT(CarController)
public:
    CarController();
    ~CarController() override;

    // ---- driveline ---------------------------------------------------------------------
    CarEngine engineModel;
    // Its `automatic` flag follows the shared settings at every step (the menu and the level
    // set-up decide it, not the car).
    Gearbox gearbox;
    DriveLayout drive = DriveLayout::RearWheels;
    // Engine speed a slipping clutch holds at full throttle while the wheels are too slow for
    // the gear (pulling away).
    float launchRpm = 2600;
    // A governed car: the cap on forward speed, km/h. The parking levels set 100; 0 stops the car.
    float topSpeed = 240;
    float maxReverseSpeed = 35;  // km/h

    // ---- nitrous -----------------------------------------------------------------------
    // Whether the car has working nitrous at all (off in parking). The boost runs while this
    // is on, the driver asks for it and the tank lasts.
    bool nitrous = true;
    float nitrousTorque = 0.65f;  // extra share of the full-throttle torque while boosting
    float nitrousCapacity = 5;    // seconds of boost in a full tank
    float nitrousRefill = 0.08f;  // tank shares per second while not boosting

    // ---- steering ----------------------------------------------------------------------
    float maxSteerAngle = 35;  // degrees at a standstill
    float minSteerAngle = 5;   // degrees at the highest speeds
    // Above walking pace the lock eases so that full lock asks for about this much sideways
    // grip (m/s²) plus the front tyres' peak slip angle: the wheel never turns further than
    // the tyres can use, so a thumb slammed to one side does not spin the car.
    float steerGrip = 9.5f;
    float steerSlipAngle = 6;      // degrees
    float steerSpeed = 140;        // degrees per second towards the asked angle
    float steerReturnSpeed = 220;  // degrees per second back to the middle

    // ---- brakes ------------------------------------------------------------------------
    float brakeTorque = 2600;      // N·m per front wheel at full brake
    float rearBrakeShare = 0.6f;   // rear wheels get this share of the front's torque
    float handbrakeTorque = 5000;  // N·m per rear wheel
    // Below this speed with no pedal pressed the brakes hold the car still (m/s).
    float holdSpeed = 0.4f;
    float holdTorque = 600;

    // ---- assists -----------------------------------------------------------------------
    bool tractionControl = true;
    bool antiLock = true;
    float slipLimit = 0.15f;        // slip ratio the assists let a tyre reach
    float stability = 0.6f;         // 0..1 strength of the yaw help (off while the handbrake is on)
    float antiRoll = 9000;          // N per m of compression difference across an axle
    float downforce = 0.35f;        // N per (m/s)²
    float dragCoefficient = 0.46f;  // ½·ρ·Cd·A, N per (m/s)²

    // ---- engine sound (the game silences and restores these) ---------------------------
    float minEngineSoundVolume = 0.45f;
    float maxEngineSoundVolume = 0.5f;
    float minEngineSoundPitch = 0.75f;
    float maxEngineSoundPitch = 1.75f;
    bool engineSound = true;  // false: the car makes no engine sound sources at all

    // The shared settings (automatic gearbox, angular cap). None: VehicleSettings::shared().
    VehicleSettings* settings = nullptr;

    // ---- driving -----------------------------------------------------------------------
    // The driver asked every step; nullptr hands the car to `input`.
    void setDriver(CarDriver* driver) { driver_ = driver; }
    CarDriver* driver() const { return driver_; }
    // The controls used while there is no driver.
    CarInput input;
    // What the car applied at the last step (after the driver, before the assists).
    const CarInput& lastInput() const { return lastInput_; }

    void gearUp();
    void gearDown();

    // ---- read-outs ---------------------------------------------------------------------
    // Body speed × 3.6, whatever the direction.
    float speedKmh() const;
    // The speed the car measured at the start of the last physics step, before that step's
    // contacts acted on it: what a ram reported after that step found the car doing.
    float stepSpeedKmh() const { return speed_ * 3.6f; }
    float forwardSpeed() const;  // m/s along the car's nose
    float engineRpm() const { return engineRpm_; }
    int gear() const { return gearbox.gear(); }
    float nitrousLeft() const { return nitrousLeft_; }  // 0..1 of the tank
    bool boosting() const { return boosting_; }
    float steerAngle() const { return steerAngle_; }  // degrees, at the front wheels
    // Full lock at a forward speed (m/s), after the easing.
    float steerLimit(float speed) const;
    float wheelbase() const { return wheelbase_; }
    Rigidbody* body() const { return body_; }
    PhysicsWheel* wheel(int i) const { return i >= 0 && i < 4 ? wheels_[static_cast<size_t>(i)] : nullptr; }
    // The car has its body and four wheels and drives.
    bool ready() const { return body_ && wheels_[3]; }
    const CarEngineSound* sound() const { return sound_.get(); }

    // Wheel meshes the car turns with its wheels (index as the wheels). Optional.
    void setWheelVisual(int index, GameObject* visual);

    // ---- engine hooks ------------------------------------------------------------------
    void start() override;
    void fixedUpdate() override;
    void update() override;
    void lateUpdate() override;
    void onDisable() override;
    void onDestroy() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;
    const Fields* fields() const override;
    void stage(const nlohmann::json& request) override;

private:
    bool findParts();
    VehicleSettings& sharedSettings();
    CarInput sanitize(CarInput in) const;
    void selectDirection(const CarInput& in, float dt);
    void steer(float target, float dt);
    void applyAids(float dt);

    CarDriver* driver_ = nullptr;
    Rigidbody* body_ = nullptr;
    std::array<PhysicsWheel*, 4> wheels_{};
    std::array<uint64_t, 4> visuals_{};
    std::array<float, 4> traction_{1, 1, 1, 1};  // per-wheel share the traction control lets through
    std::array<float, 4> antiLock_{1, 1, 1, 1};
    float wheelbase_ = 2.8f;

    CarInput lastInput_;
    float speed_ = 0, forwardSpeed_ = 0;
    float engineRpm_ = 850;
    float steerAngle_ = 0;
    float nitrousLeft_ = 1;
    bool boosting_ = false;
    float reverseHold_ = 0;      // s the brake has been held at a standstill
    float handbrakeRecent_ = 0;  // s since the handbrake was last on (the yaw help waits)
    bool warnedParts_ = false;
    std::unique_ptr<CarEngineSound> sound_;
};

}  // namespace ic
