/*
 * Turns steering, throttle, foot brake and handbrake inputs into steer angles and wheel torques,
 * and derives gears and revs from the speed. Move runs the whole model and, on the living local
 * player's car, also sends the raw inputs through CmdMove; DoCmdMove passes them to RpcMove, and
 * copies other than the owner's apply them in RemoteMove, which drives no wheel. Gears and revs do
 * not feed back into the torque, but traction control does: it adjusts m_CurrentTorque at the end
 * of a step for ApplyDrive to use in the next. start must run before the first Move to set the
 * body and that torque.
 */
#include "vehicle/CarController_Unet.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/WheelEffects_Unet.h"

#include <cmath>
#include <limits>

namespace ic {

namespace {

// Equal ends give 0 rather than a division by zero.
float invlerp(float a, float b, float v) { return a == b ? 0.0f : std::clamp((v - a) / (b - a), 0.0f, 1.0f); }
float lerpClamped(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// The result is in degrees. A vector of almost no length gives 0, and the clamp keeps rounding
// from pushing the cosine outside what acos accepts.
float angleBetween(Vec3 a, Vec3 b) {
    float d = std::sqrt(a.lengthSquared() * b.lengthSquared());
    if (d < 1e-15f) return 0;
    return std::acos(std::clamp(dot(a, b) / d, -1.0f, 1.0f)) * kRadToDeg;
}

}  // namespace

void CarController_Unet::start() {
    Rigidbody* wheelBody = m_WheelColliders[0] ? m_WheelColliders[0]->attachedRigidbody() : nullptr;
    m_Rigidbody = getComponent<Rigidbody>();
    if (!wheelBody) wheelBody = m_Rigidbody;
    if (wheelBody) wheelBody->setCenterOfMass(m_CentreOfMassOffset);
    // A handbrake that always locks the rear wheels, whatever the template says.
    m_MaxHandbrakeTorque = std::numeric_limits<float>::max();
    // The more traction control, the less torque at the start: with 2000 in all and a control of
    // 0.5 the car begins at 1000, and AdjustTorque builds up the rest while the wheels grip.
    m_CurrentTorque = m_FullTorqueOverAllWheels - (m_TractionControl * m_FullTorqueOverAllWheels);
}

void CarController_Unet::onDisable() { Revs = 0; }

float CarController_Unet::CurrentSpeed() const {
    return m_Rigidbody ? m_Rigidbody->velocity().length() * kMphPerMetrePerSecond : 0.0f;
}

float CarController_Unet::SpeedKmh() const { return m_Rigidbody ? m_Rigidbody->velocity().length() * 3.6f : 0.0f; }

bool CarController_Unet::BrakeLightsOn() const {
    for (auto* r : BrakeLightRenderers)
        if (r && r->enabled()) return true;
    return false;
}

bool CarController_Unet::AnySkidSoundPlaying() const {
    for (auto* w : m_WheelEffects)
        if (w && w->PlayingAudio()) return true;
    return false;
}

// Expects the raw throttle, where braking or reversing is negative; after clamping to 0..1 the
// lights would never come on.
void CarController_Unet::ShowBrakeLights(float accel) {
    for (auto* r : BrakeLightRenderers)
        if (r) r->setEnabled(accel < 0);
}

void CarController_Unet::PlaceWheelVisuals() {
    for (int i = 0; i < 4; ++i) {
        if (!m_WheelColliders[i] || !m_WheelMeshes[i]) continue;
        Vec3 p;
        Quat q;
        m_WheelColliders[i]->worldPose(p, q);
        m_WheelMeshes[i]->transform().setPositionAndRotation(p, q);
    }
}

void CarController_Unet::SetSteering(float steering) {
    m_SteerAngle = steering * m_MaximumSteerAngle;
    for (int i = 0; i < 2; ++i)
        if (m_WheelColliders[i]) m_WheelColliders[i]->setSteerAngle(m_SteerAngle);
}

void CarController_Unet::Move(float steering, float accel, float footbrake, float handbrake) {
    // The raw values, before any clamping; a car without a network only drives.
    if (isLocalPlayer() && playerIsAlive) CmdMove(steering, accel, footbrake, handbrake);
    // This must come before ApplyDrive, or it would wipe out the front brake torque set for this
    // step.
    ReleaseHeldBrakes();

    ShowBrakeLights(accel);
    PlaceWheelVisuals();

    steering = std::clamp(steering, -1.0f, 1.0f);
    AccelInput = accel = std::clamp(accel, 0.0f, 1.0f);
    // The foot brake arrives as -1..0 and is flipped to 0..1: -0.4 becomes 0.4, and a positive
    // value counts as no braking.
    BrakeInput = footbrake = -1.0f * std::clamp(footbrake, -1.0f, 0.0f);
    handbrake = std::clamp(handbrake, 0.0f, 1.0f);

    SetSteering(steering);
    SteerHelper();
    ApplyDrive(accel, footbrake);
    CapSpeed();

    // Every step: a released handbrake leaves the rear wheels without brake torque.
    float hbTorque = handbrake * m_MaxHandbrakeTorque;
    // This replaces the rear brake torque ApplyDrive has just set, so it has to follow it; the
    // foot brake's own torque remains on the front wheels only.
    for (int i = 2; i < 4; ++i)
        if (m_WheelColliders[i]) m_WheelColliders[i]->setBrakeTorque(hbTorque);

    // Revs are worked out in the gear of the previous step; a gear changed just below shows in
    // them from the next step on.
    CalculateRevs();
    GearChanging();
    CheckForWheelSpin();
    TractionControl();
}

// Move comes first because it lets go of an earlier hold and rewrites the wheel torques; the full
// handbrake passed to it locks the rear wheels. The flag is set last so that the next Move
// releases the front brakes.
void CarController_Unet::HoldOnBrakes() {
    Move(0, 0, 0, 1);
    // The foot brake on the front wheels too, and no torque left over from a last reverse:
    // released inputs alone leave the front wheels as they were.
    for (int i = 0; i < 4; ++i) {
        if (!m_WheelColliders[i]) continue;
        m_WheelColliders[i]->setMotorTorque(0);
        if (i < 2) m_WheelColliders[i]->setBrakeTorque(m_BrakeTorque);
    }
    heldOnBrakes_ = true;
}

// Only the front pair needs releasing, as Move sets the rear brake torque anew in every step.
void CarController_Unet::ReleaseHeldBrakes() {
    if (!heldOnBrakes_) return;
    // Released inputs at a standstill keep a wheel's brake torque, so the hold lets go itself.
    for (int i = 0; i < 2; ++i)
        if (m_WheelColliders[i]) m_WheelColliders[i]->setBrakeTorque(0);
    heldOnBrakes_ = false;
}

// The inputs are passed on unclamped; RemoteMove clamps them on arrival.
void CarController_Unet::DoCmdMove(float steering, float accel, float footbrake, float handbrake) {
    RpcMove(steering, accel, footbrake, handbrake);
}

void CarController_Unet::DoRpcMove(float steering, float accel, float footbrake, float handbrake) {
    // The owner's copy already drove with these inputs.
    if (isLocalPlayer()) return;
    RemoteMove(steering, accel, footbrake, handbrake);
}

// Sets only what is seen or read from outside: lights, wheel poses, input values and steer angle.
// Motor and brake torque, revs and gears stay untouched, and the handbrake is ignored.
void CarController_Unet::RemoteMove(float steering, float accel, float footbrake, float /*handbrake*/) {
    ShowBrakeLights(accel);
    PlaceWheelVisuals();
    AccelInput = std::clamp(accel, 0.0f, 1.0f);
    BrakeInput = -1.0f * std::clamp(footbrake, -1.0f, 0.0f);
    SetSteering(std::clamp(steering, -1.0f, 1.0f));
}

// Lifts the car by one unit and takes out its roll. The nose keeps its direction, including any
// pitch.
void CarController_Unet::ResetCar() {
    Transform& t = transform();
    Vec3 forward = t.forward();
    t.setPositionAndRotation(t.position() + Vec3::up(), Quat::lookRotation(forward, Vec3::up()));
}

// Turns the velocity along with part of the body's yaw since the last step, so the car slides less
// in a bend. With m_SteerHelper 0.5, a yaw going from 30 to 32 degrees turns the velocity by 1
// degree.
void CarController_Unet::SteerHelper() {
    for (auto* w : m_WheelColliders) {
        if (!w) continue;
        // A wheel in the air: the velocity is not the car's to turn.
        if (w->contact().normal == Vec3::zero()) return;
    }
    float yaw = transform().eulerAngles().y;
    // A jump of 10 degrees or more is not followed. This also covers the wrap from 359 to 1, which
    // reads as 358, and a large turn made in the air, during which m_OldRotation was not updated.
    if (std::fabs(m_OldRotation - yaw) < 10.0f && m_Rigidbody) {
        float turn = (yaw - m_OldRotation) * m_SteerHelper;
        m_Rigidbody->setVelocity(Quat::angleAxis(turn, Vec3::up()) * m_Rigidbody->velocity());
    }
    m_OldRotation = yaw;
}

// m_CurrentTorque is the total for the car and is shared among the driven wheels: 2000 gives 500
// on each of four or 1000 on each of two. The foot brake is handled afterwards because in reverse
// it must override this thrust.
void CarController_Unet::ApplyDrive(float accel, float footbrake) {
    float thrust;
    switch (m_CarDriveType) {
        case CarDriveType::FourWheelDrive:
            thrust = accel * (m_CurrentTorque / 4.0f);
            for (auto* w : m_WheelColliders)
                if (w) w->setMotorTorque(thrust);
            break;
        case CarDriveType::FrontWheelDrive:
            thrust = accel * (m_CurrentTorque / 2.0f);
            for (int i = 0; i < 2; ++i)
                if (m_WheelColliders[i]) m_WheelColliders[i]->setMotorTorque(thrust);
            break;
        case CarDriveType::RearWheelDrive:
            thrust = accel * (m_CurrentTorque / 2.0f);
            for (int i = 2; i < 4; ++i)
                if (m_WheelColliders[i]) m_WheelColliders[i]->setMotorTorque(thrust);
            break;
        default: break;
    }

    Vec3 velocity = m_Rigidbody ? m_Rigidbody->velocity() : Vec3{};
    // Rolling forwards means faster than 5 in CurrentSpeed's miles per hour and moving within 50
    // degrees of the nose.
    bool forwards = CurrentSpeed() > 5 && angleBetween(transform().forward(), velocity) < 50.0f;
    for (auto* w : m_WheelColliders) {
        if (!w) continue;
        if (forwards) {
            // This also runs with the foot brake at 0, which clears the brake torque of a moving
            // car.
            w->setBrakeTorque(m_BrakeTorque * footbrake);
        } else if (footbrake > 0) {
            // At low speed or when rolling backwards the foot brake acts as reverse throttle on
            // all four wheels. Without it neither branch runs and the wheels keep their brake
            // torque, which is why HoldOnBrakes needs its own release.
            w->setBrakeTorque(0);
            w->setMotorTorque(-m_ReverseTorque * footbrake);
        }
    }
}

float CarController_Unet::TopspeedUnitPerMetrePerSecond() const {
    switch (m_SpeedType) {
        case SpeedType::MPH: return kMphPerMetrePerSecond;
        case SpeedType::KPH: return kKphPerMetrePerSecond;
    }
    return 0;
}

// Shortens the velocity but keeps its direction. The limit is converted back to metres per second:
// 180 km/h becomes 50.
void CarController_Unet::CapSpeed() {
    const float factor = TopspeedUnitPerMetrePerSecond();
    if (!m_Rigidbody || factor == 0) return;
    Vec3 v = m_Rigidbody->velocity();
    float speed = v.length() * factor;
    if (speed > m_Topspeed) m_Rigidbody->setVelocity(v.normalized() * (m_Topspeed / factor));
}

// The speed over the top speed, both in the top speed's own unit: a cap in km/h divided into
// miles per hour would leave the top gears out of reach. A unit the car does not know (it then
// has no cap) counts in the read-out's miles per hour.
float CarController_Unet::GearBandFactor() const {
    // Without a top speed there is no band to measure, and the division below would be by zero.
    if (m_Topspeed == 0 || !m_Rigidbody) return 0.0f;
    const float factor = TopspeedUnitPerMetrePerSecond();
    const float speed = factor != 0 ? m_Rigidbody->velocity().length() * factor : CurrentSpeed();
    return std::fabs(speed / m_Topspeed);
}

// Finds how far the speed has come through the current gear's band. With 5 gears, gear 2 covers
// 0.4 to 0.6 of the top speed, so half the top speed gives a target of 0.5. The factor then eases
// towards it, closing a tenth of the gap in a step of 0.02 s, so revs do not jump at a gear
// change.
void CarController_Unet::CalculateGearFactor() {
    float f = (1.0f / NoOfGears);
    float target = invlerp(f * m_GearNum, f * (m_GearNum + 1), GearBandFactor());
    m_GearFactor = lerpClamped(m_GearFactor, target, engine().time().fixedDeltaTime() * 5.0f);
}

// Each gear has its own rev range, and m_GearFactor picks the point in it. The upper end rises
// with the gear: with a boundary of 0.5, gear 2 of 5 ends at 0.7.
void CarController_Unet::CalculateRevs() {
    CalculateGearFactor();
    float gearNumFactor = static_cast<float>(m_GearNum) / static_cast<float>(NoOfGears);
    float revsRangeMin = ULerp(0.0f, m_RevRangeBoundary, CurveFactor(gearNumFactor));
    float revsRangeMax = ULerp(m_RevRangeBoundary, 1.0f, gearNumFactor);
    Revs = ULerp(revsRangeMin, revsRangeMax, m_GearFactor);
}

// Moves at most one gear per step. Both limits are taken before any change, so a shift down cannot
// be followed by a shift up in the same call. In gear 2 of 5 it shifts down below 0.4 and up above
// 0.6.
void CarController_Unet::GearChanging() {
    float f = GearBandFactor();
    float upgearlimit = (1.0f / NoOfGears) * (m_GearNum + 1);
    float downgearlimit = (1.0f / NoOfGears) * m_GearNum;
    if (m_GearNum > 0 && f < downgearlimit) m_GearNum--;
    if (f > upgearlimit && (m_GearNum < (NoOfGears - 1))) m_GearNum++;
}

void CarController_Unet::CheckForWheelSpin() {
    for (int i = 0; i < 4; ++i) {
        if (!m_WheelColliders[i] || !m_WheelEffects[i]) continue;
        const WheelContact& hit = m_WheelColliders[i]->contact();
        WheelEffects_Unet& fx = *m_WheelEffects[i];
        if (std::fabs(hit.forwardSlip) >= m_SlipLimit || std::fabs(hit.sidewaysSlip) >= m_SlipLimit) {
            fx.EmitTyreSmoke();
            // One skid sound serves the whole car: a slipping wheel starts its own only when no
            // wheel is playing, while smoke comes from each slipping wheel.
            if (!AnySkidSoundPlaying()) fx.PlayAudio();
            continue;
        }
        if (fx.PlayingAudio()) fx.StopAudio();
        fx.EndSkidTrail();
    }
}

// AdjustTorque runs once per driven wheel on the shared total, so with four-wheel drive and a
// control of 1, gripping wheels add up to 40 in a step.
void CarController_Unet::TractionControl() {
    int first, last;
    switch (m_CarDriveType) {
        case CarDriveType::FourWheelDrive: first = 0, last = 3; break;
        case CarDriveType::RearWheelDrive: first = 2, last = 3; break;
        case CarDriveType::FrontWheelDrive: first = 0, last = 1; break;
        default: return;
    }
    for (int i = first; i <= last; ++i)
        if (m_WheelColliders[i]) AdjustTorque(m_WheelColliders[i]->contact().forwardSlip);
}

void CarController_Unet::AdjustTorque(float forwardSlip) {
    // Once the total has dropped below zero the other branch raises it again, even while the wheel
    // still slips, so it hovers near zero instead of sinking further.
    if (forwardSlip >= m_SlipLimit && m_CurrentTorque >= 0) {
        m_CurrentTorque -= 10 * m_TractionControl;
    } else {
        m_CurrentTorque += 10 * m_TractionControl;
        if (m_CurrentTorque > m_FullTorqueOverAllWheels) m_CurrentTorque = m_FullTorqueOverAllWheels;
    }
}

const Fields* CarController_Unet::fields() const {
    using C = CarController_Unet;
    static const Fields f = Fields::of<C>()
                                .field("Revs", &C::Revs)
                                .field("m_GearNum", &C::m_GearNum)
                                .field("m_GearFactor", &C::m_GearFactor)
                                .field("AccelInput", &C::AccelInput)
                                .field("BrakeInput", &C::BrakeInput)
                                .field("m_SteerAngle", &C::m_SteerAngle)
                                .field("m_CurrentTorque", &C::m_CurrentTorque)
                                .field("m_OldRotation", &C::m_OldRotation)
                                .computed("CurrentSpeed", [](const C& c) { return c.CurrentSpeed(); })
                                .computed("speedKmh", [](const C& c) { return c.SpeedKmh(); })
                                .computed("MaxSpeed", [](const C& c) { return c.MaxSpeed(); })
                                .computed("CurrentSteerAngle", [](const C& c) { return c.CurrentSteerAngle(); })
                                .computed("BrakeLightRenderers",
                                          [](const C& c) {
                                              std::vector<bool> on;
                                              // A missing renderer is listed as off, so the
                                              // positions match BrakeLightRenderers.
                                              for (auto* r : c.BrakeLightRenderers) on.push_back(r && r->enabled());
                                              return on;
                                          })
                                .field("playerIsAlive", &C::playerIsAlive)
                                .field("m_CarDriveType", &C::m_CarDriveType)
                                .field("m_SpeedType", &C::m_SpeedType)
                                .field("m_Topspeed", &C::m_Topspeed)
                                .field("m_FullTorqueOverAllWheels", &C::m_FullTorqueOverAllWheels)
                                .field("m_MaximumSteerAngle", &C::m_MaximumSteerAngle)
                                .field("m_SlipLimit", &C::m_SlipLimit)
                                .field("m_TractionControl", &C::m_TractionControl)
                                .field("m_MaxHandbrakeTorque", &C::m_MaxHandbrakeTorque);
    return &f;
}

}  // namespace ic
