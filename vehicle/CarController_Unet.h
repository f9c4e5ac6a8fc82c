#pragma once
// The drive model of a multiplayer car. The owner's copy runs all of it every physics step from
// the player's inputs (steering, steer help, drive and brakes, speed cap, handbrake, revs and
// gears, wheel-spin effects, traction control); every other copy only mirrors the received
// inputs on its front wheels, wheel visuals, brake lights and input read-outs, since its motion
// comes from motion replication.

#include "platform/core/Math.h"
#include "platform/net/NetworkBehaviour.h"

#include <array>
#include <vector>

namespace ic {

class MeshRenderer;
class PhysicsWheel;
class Rigidbody;
class WheelEffects_Unet;

enum class CarDriveType { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };
enum class SpeedType { MPH = 0, KPH = 1 };

class CarController_Unet : public NetworkBehaviour {
    IC_COMPONENT(CarController_Unet)
    using Self = CarController_Unet;

public:
    static constexpr int NoOfGears = 5;
    static constexpr float kMphPerMetrePerSecond = 2.2369363f;
    static constexpr float kKphPerMetrePerSecond = 3.6f;

    // ---- tuning, set by the vehicle template ------------------------------------------
    CarDriveType m_CarDriveType = CarDriveType::FourWheelDrive;
    std::array<PhysicsWheel*, 4> m_WheelColliders{};
    std::array<GameObject*, 4> m_WheelMeshes{};
    std::array<WheelEffects_Unet*, 4> m_WheelEffects{};
    Vec3 m_CentreOfMassOffset{};
    float m_MaximumSteerAngle = 0;
    float m_SteerHelper = 0;
    float m_TractionControl = 0;
    float m_FullTorqueOverAllWheels = 0;
    float m_ReverseTorque = 0;
    float m_MaxHandbrakeTorque = 0;  // replaced at start
    SpeedType m_SpeedType = SpeedType::MPH;
    float m_Topspeed = 200;
    float m_RevRangeBoundary = 1;
    float m_SlipLimit = 0;
    float m_BrakeTorque = 0;
    std::vector<MeshRenderer*> BrakeLightRenderers;
    bool playerIsAlive = true;

    // ---- run-time state ---------------------------------------------------------------
    float m_SteerAngle = 0;
    int m_GearNum = 0;
    float m_GearFactor = 0;
    float m_OldRotation = 0;
    float m_CurrentTorque = 0;
    float Revs = 0;
    float AccelInput = 0;
    float BrakeInput = 0;

    float CurrentSpeed() const;
    // The same speed in km/h, as the town's HUD shows it.
    float SpeedKmh() const;
    float MaxSpeed() const { return m_Topspeed; }
    float CurrentSteerAngle() const { return m_SteerAngle; }

    static float CurveFactor(float factor) { return 1 - (1 - factor) * (1 - factor); }
    static float ULerp(float from, float to, float value) { return (1.0f - value) * from + value * to; }

    // Raw inputs: steering −1..1; accel (its positive part is the throttle, any negative value
    // lights the brake lights); footbrake (its negative part brakes and reverses); handbrake 0..1.
    void Move(float steering, float accel, float footbrake, float handbrake);
    // Inputs received for a copy that another player drives: visuals and read-outs only.
    void RemoteMove(float steering, float accel, float footbrake, float handbrake);
    // No throttle or steering and every wheel braked (the handbrake locks the rear ones), so
    // the car stops and stands: Move with released inputs and a pulled handbrake, and the foot
    // brake on the front wheels until the next Move.
    void HoldOnBrakes();
    // Up by one unit, heading and pitch kept, roll removed.
    void ResetCar();

    // The owner's raw inputs to the server, which passes them on to every client; both on
    // the reliable channel, while the component's own channel is the unreliable one.
    Command<float, float, float, float> CmdMove{this, "CmdMove", &Self::DoCmdMove, 0};
    ClientRpc<float, float, float, float> RpcMove{this, "RpcMove", &Self::DoRpcMove, 0};
    uint8_t networkChannel() const override { return 1; }

    bool BrakeLightsOn() const;
    bool AnySkidSoundPlaying() const;
    Rigidbody* rigidbody() const { return m_Rigidbody; }

    void start() override;
    void onDisable() override;
    const Fields* fields() const override;

    // The steps of Move, public so that tests can check each rule on its own.
    void SteerHelper();
    void ApplyDrive(float accel, float footbrake);
    void CapSpeed();
    void CalculateGearFactor();
    void CalculateRevs();
    void GearChanging();
    void CheckForWheelSpin();
    void TractionControl();
    void AdjustTorque(float forwardSlip);

private:
    void DoCmdMove(float steering, float accel, float footbrake, float handbrake);
    void DoRpcMove(float steering, float accel, float footbrake, float handbrake);
    void ShowBrakeLights(float accel);
    void PlaceWheelVisuals();
    void SetSteering(float steering);
    float GearBandFactor() const;
    void ReleaseHeldBrakes();
    // m/s to the unit of m_Topspeed; 0 for a unit the car does not know.
    float TopspeedUnitPerMetrePerSecond() const;

    Rigidbody* m_Rigidbody = nullptr;
    bool heldOnBrakes_ = false;  // the front wheels carry the hold's brake torque
};

}  // namespace ic
