/*
 * Drives a four-wheeled car. Each physics step turns the driver's or the player's input into
 * motor, brake and steering values for the wheels: it picks the direction, limits speed, updates
 * the gearbox and engine speed, then shares the torque out per wheel with traction control and
 * ABS, and last adds aerodynamic, anti-roll and yaw forces to the body. Later parts of the step
 * read speeds, gear and steering angle stored by earlier ones, so the order counts. The frame
 * updates only feed the engine sound and move the wheel meshes from that state.
 */
#include "platform/vehicle/CarController.h"

#include "platform/core/Fields.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/vehicle/VehicleSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic {

namespace {

constexpr float kMsToKmh = 3.6f;
// Radians per second to revolutions per minute, about 9.55: a wheel at 100 rad/s turns at 955 rpm.
constexpr float kRpmPerRadPerSec = 60.0f / (2.0f * kPi);

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Wheels 0 and 1 are the front axle, 2 and 3 the rear; within an axle the even index is the left
// wheel. Drive, brakes, steering and the anti-roll bars all rely on this order.
bool isFront(size_t i) { return i < 2; }

}  // namespace

CarController::CarController() = default;
CarController::~CarController() = default;

// ---- set-up ----------------------------------------------------------------------------

bool CarController::findParts() {
    body_ = getComponent<Rigidbody>();
    // The order in which the children are found decides each wheel's place: the first two become
    // the front axle. Wheels past the fourth are ignored.
    auto found = gameObject().getComponentsInChildren<PhysicsWheel>(true);
    wheels_ = {};
    if (!body_ || found.size() < 4) {
        if (!warnedParts_) {
            engine().log().error("CarController on '{}': needs a Rigidbody and four PhysicsWheels below it (found {})",
                                 gameObject().path(), found.size());
            // fixedUpdate() tries again on every step while parts are missing, so without this
            // flag the log would fill up.
            warnedParts_ = true;
        }
        // A null body marks the set-up as incomplete, even when the Rigidbody was there and only
        // wheels were missing.
        body_ = nullptr;
        return false;
    }
    for (size_t i = 0; i < 4; ++i) wheels_[i] = found[i];
    // The wheelbase from where the mounts sit, so steering and the yaw help fit the car.
    Transform& t = transform();
    Vec3 p[4];
    for (size_t i = 0; i < 4; ++i) p[i] = t.inverseTransformPoint(wheels_[i]->transform().position());
    // Mean front z minus mean rear z in the car's own space: mounts at 1.3 and -1.3 give 2.6 m.
    // The floor of 0.5 keeps it usable as a divisor in applyAids().
    wheelbase_ = std::max(0.5f, 0.5f * (p[0].z + p[1].z) - 0.5f * (p[2].z + p[3].z));
    return true;
}

VehicleSettings& CarController::sharedSettings() {
    if (!settings) settings = &VehicleSettings::shared(engine());
    return *settings;
}

void CarController::start() {
    // An empty string from validate() means no complaint. A bad set-up is reported but does not
    // stop the start.
    if (const char* e = engineModel.validate(); *e)
        engine().log().error("CarController on '{}': {}", gameObject().path(), e);
    if (const char* e = gearbox.validate(); *e)
        engine().log().error("CarController on '{}': {}", gameObject().path(), e);
    findParts();
    // The shared cap is the car's from its creation on; later changes wait for the next car.
    if (body_) body_->maxAngularVelocity = sharedSettings().maxAngularVelocity;
    gearbox.automatic = sharedSettings().automaticGear;
    engineRpm_ = engineModel.idleRpm;
    if (engineSound && !sound_) sound_ = std::make_unique<CarEngineSound>(gameObject());
}

void CarController::setWheelVisual(int index, GameObject* visual) {
    if (index < 0 || index > 3) return;
    // Kept by id and looked up each frame, so a mesh destroyed meanwhile is skipped; 0 means no
    // mesh.
    visuals_[static_cast<size_t>(index)] = visual ? visual->id() : 0;
}

// ---- operations ------------------------------------------------------------------------

void CarController::gearUp() {
    // The shared setting may have changed since the last physics step, so it is copied before the
    // gearbox acts on the request.
    gearbox.automatic = sharedSettings().automaticGear;
    gearbox.gearUp();
}

void CarController::gearDown() {
    gearbox.automatic = sharedSettings().automaticGear;
    gearbox.gearDown();
}

const Operations* CarController::operations() const {
    static const Operations ops = Operations::of<CarController>(
        {{"gearUp", &CarController::gearUp}, {"gearDown", &CarController::gearDown}});
    return &ops;
}

float CarController::speedKmh() const { return (body_ ? body_->velocity().length() : speed_) * kMsToKmh; }

float CarController::forwardSpeed() const {
    return body_ ? dot(body_->velocity(), transform().forward()) : forwardSpeed_;
}

float CarController::steerLimit(float speed) const {
    float v = std::fabs(speed);
    // Keeps the lower bound from exceeding the upper one, which std::clamp does not allow.
    float lo = std::min(minSteerAngle, maxSteerAngle);
    // Full lock at walking pace, which also keeps the division below away from zero.
    if (v < 1) return maxSteerAngle;
    // The kinematic angle for a turn at the grip limit (R = v² / a), plus the tyres' slip.
    float kinematic = std::atan(wheelbase_ * steerGrip / (v * v)) * kRadToDeg;
    return std::clamp(kinematic + steerSlipAngle, lo, maxSteerAngle);
}

// ---- the physics step ------------------------------------------------------------------

CarInput CarController::sanitize(CarInput in) const {
    // NaN passes through std::clamp unchanged, so non-finite values become 0 first.
    in.steer = std::clamp(finiteOr(in.steer, 0), -1.0f, 1.0f);
    in.throttle = std::clamp(finiteOr(in.throttle, 0), 0.0f, 1.0f);
    in.brake = std::clamp(finiteOr(in.brake, 0), 0.0f, 1.0f);
    in.handbrake = std::clamp(finiteOr(in.handbrake, 0), 0.0f, 1.0f);
    return in;
}

// The automatic's reverse: a driver who holds the brake at a standstill wants to back up, one
// who presses the throttle while backing wants to go forwards again. The handbrake blocks the
// change, so a car stopped with both held (the finish of a level) stays put.
void CarController::selectDirection(const CarInput& in, float dt) {
    if (!gearbox.automatic) return;
    // Uses the forward speed stored by fixedUpdate(), which must be refreshed before this call.
    bool slow = std::fabs(forwardSpeed_) < 1.0f;
    if (!gearbox.inReverse()) {
        if (slow && in.brake > 0.1f && in.throttle < 0.1f && in.handbrake < 0.5f)
            reverseHold_ += dt;
        else
            reverseHold_ = 0;
        // The hold time must build up without a break; at 0.02 s a step, the eighth step engages
        // reverse.
        if (reverseHold_ > 0.15f) {
            gearbox.select(Gearbox::kReverse);
            reverseHold_ = 0;
        }
    } else if (in.throttle > 0.1f && in.brake < 0.1f && (slow || forwardSpeed_ > 0)) {
        // Taken at a near standstill or when the car already rolls forwards. While it still backs
        // up faster than 1 m/s, the throttle only brakes.
        gearbox.select(1);
    }
}

void CarController::steer(float target, float dt) {
    // Unwinding or crossing the centre uses the return speed. From 20 degrees, targets of 5 or -30
    // count as returning, while 30 does not.
    bool returning = std::fabs(target) < std::fabs(steerAngle_) || target * steerAngle_ < 0;
    steerAngle_ = moveTowards(steerAngle_, target, (returning ? steerReturnSpeed : steerSpeed) * dt);
    wheels_[0]->setSteerAngle(steerAngle_);
    wheels_[1]->setSteerAngle(steerAngle_);
}

void CarController::fixedUpdate() {
    // Looks for the parts again if start() did not find them, for instance because wheels were
    // added later.
    if (!body_ && !findParts()) return;
    if (!wheels_[3]) return;
    const float dt = engine().time().fixedDeltaTime();
    VehicleSettings& shared = sharedSettings();
    gearbox.automatic = shared.automaticGear;

    // A driver replaces the input field entirely; both sources go through the same clean-up.
    CarInput in = sanitize(driver_ ? driver_->drive(*this, dt) : input);
    lastInput_ = in;

    Transform& t = transform();
    Vec3 fwd = t.forward();
    Vec3 vel = body_->velocity();
    speed_ = vel.length();
    forwardSpeed_ = dot(vel, fwd);

    selectDirection(in, dt);
    bool reverse = gearbox.inReverse();
    // With the automatic in reverse the pedals swap: the brake pedal backs up, the throttle stops.
    float pedal = in.throttle, brakePedal = in.brake;
    // From here on, pedal means go and brakePedal means stop, whatever the direction. The input
    // itself stays unswapped, which is why update() picks the pedal again for the sound. With
    // manual gears the pedals keep their roles in reverse.
    if (gearbox.automatic && reverse) std::swap(pedal, brakePedal);

    // ---- speed cap: the governor fades the throttle out over the last km/h ----
    float cap = std::max(0.0f, reverse ? std::min(topSpeed, maxReverseSpeed) : topSpeed);
    // Positive in the direction of the selected gear, so one set of formulas serves both ways.
    float along = (reverse ? -forwardSpeed_ : forwardSpeed_) * kMsToKmh;
    // With a cap of 100 km/h, the throttle is whole up to 99, half at 99.5 and gone at 100.
    float governor = std::clamp((cap - along) / 1.0f, 0.0f, 1.0f);
    // Going downhill can still push the car past the cap: braking starts 1 km/h above it and is
    // full 5 above, so 103 over a cap of 100 gives 0.5.
    float capBrake = std::clamp((along - cap - 1.0f) / 4.0f, 0.0f, 1.0f);
    float throttle = pedal * governor;

    // ---- driven wheels and the engine ----
    std::array<bool, 4> driven{};
    // For a two-wheel layout the comparison is true when the axle matches: front wheels under
    // FrontWheels, rear wheels otherwise.
    for (size_t i = 0; i < 4; ++i)
        driven[i] = drive == DriveLayout::AllWheels || (drive == DriveLayout::FrontWheels) == isFront(i);
    float wheelRpm = 0;
    int drivenCount = 0;
    for (size_t i = 0; i < 4; ++i)
        if (driven[i]) wheelRpm += wheels_[i]->angularVelocity() * kRpmPerRadPerSec, ++drivenCount;
    wheelRpm /= std::max(1, drivenCount);

    // Runs before the ratio and the shift state are read, so the rest of the step uses this step's
    // gear.
    gearbox.update(dt, wheelRpm, throttle, forwardSpeed_, brakePedal > 0.05f);
    float ratio = gearbox.ratio();
    float fromWheels = wheelRpm * ratio;
    // A slipping clutch keeps the engine up while pulling away; in a shift the engine free-revs
    // towards where the new gear will put it.
    float clutch = engineModel.idleRpm + throttle * (launchRpm - engineModel.idleRpm);
    float targetRpm = std::max(fromWheels, gearbox.shifting() ? engineModel.idleRpm : clutch);
    targetRpm = std::clamp(targetRpm, engineModel.idleRpm, engineModel.limiterRpm + 200);
    // At most 300 rpm of change in a 0.02 s step, so a gear change is heard as a sweep and not a
    // jump.
    engineRpm_ = moveTowards(engineRpm_, targetRpm, 15000 * dt);

    float crank = engineModel.torque(engineRpm_, throttle);
    boosting_ = nitrous && in.nitrous && nitrousLeft_ > 0 && throttle > 0.05f && !reverse && !gearbox.shifting();
    if (boosting_) {
        crank += nitrousTorque * throttle * engineModel.fullTorque(engineRpm_);
        // The tank is a share from 0 to 1 and the capacity is its length in seconds: with 5 s, a
        // 0.02 s step takes 0.004. The floor of 0.1 avoids dividing by zero.
        nitrousLeft_ = std::max(0.0f, nitrousLeft_ - dt / std::max(0.1f, nitrousCapacity));
    } else if (!in.nitrous || !nitrous) {
        // Refills only with the button released or nitrous switched off. Holding the button
        // without boosting, as during a shift, leaves the tank as it is.
        nitrousLeft_ = std::min(1.0f, nitrousLeft_ + nitrousRefill * dt);
    }
    // Engine braking only through a closed clutch, above idle.
    if (crank < 0 && fromWheels <= engineModel.idleRpm) crank = 0;
    float axleTorque = gearbox.shifting() ? 0.0f : crank * ratio * gearbox.efficiency;

    // ---- per wheel: drive, traction control, brakes, ABS, handbrake ----
    bool hold = std::fabs(forwardSpeed_) < holdSpeed && pedal < 0.05f && brakePedal < 0.05f;
    // The speed cap brakes with at most 60% of the pedal's full strength, and the stronger of the
    // two requests wins.
    float brakeAmount = std::max(brakePedal, capBrake * 0.6f);
    for (size_t i = 0; i < 4; ++i) {
        PhysicsWheel& w = *wheels_[i];
        const WheelContact& c = w.contact();
        bool rear = !isFront(i);

        float torque = driven[i] ? axleTorque / static_cast<float>(drivenCount) : 0.0f;
        // The handbrake takes drive off the rear wheels in proportion, so the engine does not work
        // against it.
        if (rear) torque *= 1 - in.handbrake;
        if (tractionControl && torque != 0 && c.grounded) {
            // First what the tyre can pass on at its load, then a trim by the slip it shows (a
            // slippery surface grips less than the tyre's own figure says).
            float most = w.forwardFriction.grip * c.force * w.radius * 1.15f;
            torque = std::clamp(torque, -most, most);
            // Slip must point the same way as the torque, so slip caused by braking does not cut
            // the drive.
            bool spinning = c.forwardSlip * torque > 0 && std::fabs(c.forwardSlip) > slipLimit;
            // The cut is faster than the recovery: at 0.02 s a step the factor loses 0.06 or
            // regains 0.04, and stays between 0.3 and 1. It carries over between steps.
            traction_[i] = spinning ? std::max(0.3f, traction_[i] - 3 * dt) : std::min(1.0f, traction_[i] + 2 * dt);
        } else {
            traction_[i] = std::min(1.0f, traction_[i] + 2 * dt);
        }
        w.setMotorTorque(torque * traction_[i]);

        float brake = brakeAmount * brakeTorque * (rear ? rearBrakeShare : 1.0f);
        // Switched off at 2 m/s and below, so the brakes can bring the car to a complete stop.
        if (antiLock && brake > 0 && c.grounded && speed_ > 2) {
            bool locking = c.forwardSlip < -slipLimit * 1.5f;
            antiLock_[i] = locking ? std::max(0.2f, antiLock_[i] - 8 * dt) : std::min(1.0f, antiLock_[i] + 4 * dt);
            brake *= antiLock_[i];
        } else {
            antiLock_[i] = 1;
        }
        // Applied after the ABS factor, so the handbrake can lock the rear wheels. Taking the
        // larger value keeps it from adding to the foot brake.
        if (rear && in.handbrake > 0) brake = std::max(brake, in.handbrake * handbrakeTorque);
        if (hold) brake = std::max(brake, holdTorque);
        w.setBrakeTorque(brake);
    }

    float limit = steerLimit(forwardSpeed_);
    // Must come before applyAids(), which compares the car's rotation with this steering angle.
    steer(in.steer * limit, dt);

    // Stays above zero for 0.6 s after release, so the yaw help does not fight a handbrake turn
    // that is still under way.
    handbrakeRecent_ = in.handbrake > 0.1f ? 0.6f : std::max(0.0f, handbrakeRecent_ - dt);
    applyAids(dt);
}

void CarController::applyAids(float /*dt*/) {
    Transform& t = transform();
    Vec3 up = t.up();
    Vec3 vel = body_->velocity();

    // Air: drag against the motion, and a little downforce that grows with speed.
    float v2 = vel.lengthSquared();
    // Multiplying the velocity by its own length gives drag that grows with the square of speed: a
    // coefficient of 0.4 at 30 m/s makes 360 N.
    if (v2 > 1e-4f) body_->addForce(vel * (-dragCoefficient * std::sqrt(v2)));
    body_->addForce(up * (-downforce * forwardSpeed_ * forwardSpeed_));

    // Anti-roll bars: push up the side of an axle that is pressed in, pull down the other.
    for (size_t a = 0; a < 4; a += 2) {
        PhysicsWheel& l = *wheels_[a];
        PhysicsWheel& r = *wheels_[a + 1];
        // With one wheel in the air the bar has nothing to push against, so the whole axle is
        // skipped.
        if (!l.isGrounded() || !r.isGrounded()) continue;
        // Compressions of 0.06 and 0.02 with an antiRoll of 10000 give 400 N up on the left and
        // 400 N down on the right, which resists roll without lifting the car.
        float f = antiRoll * (l.compression() - r.compression());
        body_->addForceAtPosition(up * f, l.transform().position());
        body_->addForceAtPosition(up * -f, r.transform().position());
    }

    // Yaw help: when the car turns faster than its front wheels ask for (the tail stepping
    // out), a torque against the excess. Off under the handbrake, which is there to rotate it.
    bool grounded = wheels_[0]->isGrounded() || wheels_[1]->isGrounded();
    if (stability > 0 && handbrakeRecent_ <= 0 && grounded && std::fabs(forwardSpeed_) > 4) {
        float yaw = dot(body_->angularVelocity(), up);
        // The turn rate the front wheels would give without slip: speed times the tangent of the
        // steering angle over the wheelbase.
        float asked = forwardSpeed_ * std::tan(steerAngle_ * kDegToRad) / wheelbase_;
        // The highest turn rate at a sideways acceleration of 9.5 m/s²: at 19 m/s it is 0.5 rad/s,
        // however far the wheels are turned.
        float grip = 9.5f / std::max(1.0f, std::fabs(forwardSpeed_));
        asked = std::clamp(asked, -grip, grip);
        float excess = yaw - asked;
        // Acts only on too much rotation. A yaw of 0.8 with 0.5 asked leaves 0.3 to damp; a yaw of
        // 0.3 with 0.5 asked gets no help into the turn.
        if (excess * yaw > 0 && std::fabs(yaw) > std::fabs(asked)) {
            // Scaling by the inertia makes the correction the same for light and heavy cars: full
            // stability and an excess of 0.3 slow the yaw by about 0.9 rad/s².
            float inertia = body_->inertiaTensor().y;
            body_->addTorque(up * (-std::min(1.0f, stability) * 3.0f * excess * inertia));
        }
    }
}

// ---- frame: sound and wheel meshes -----------------------------------------------------

void CarController::update() {
    if (!sound_) return;
    EngineSoundLevels lv{minEngineSoundVolume, maxEngineSoundVolume, minEngineSoundPitch, maxEngineSoundPitch};
    // No load during a shift. In automatic reverse the brake pedal is the one that drives, so it
    // counts as throttle here.
    float load = gearbox.shifting() ? 0.0f
                                    : std::max(lastInput_.throttle,
                                               gearbox.inReverse() && gearbox.automatic ? lastInput_.brake : 0.0f);
    sound_->update(engineRpm_, load, engineModel.idleRpm, engineModel.limiterRpm, lv, engine().time().deltaTime());
}

void CarController::lateUpdate() {
    if (!engine().presented()) return;
    for (size_t i = 0; i < 4; ++i) {
        if (!visuals_[i] || !wheels_[i]) continue;
        GameObject* v = engine().findById(visuals_[i]);
        if (!v) continue;
        Vec3 p;
        Quat q;
        wheels_[i]->worldPose(p, q);
        v->transform().setPositionAndRotation(p, q);
    }
}

void CarController::onDisable() {
    // Clears the last step's torques, since no further step will replace them while the component
    // is disabled.
    for (auto* w : wheels_) {
        if (!w) continue;
        w->setMotorTorque(0);
        w->setBrakeTorque(0);
    }
}

void CarController::onDestroy() { sound_.reset(); }

// ---- automation ------------------------------------------------------------------------

void CarController::inspect(nlohmann::json& out) const {
    out["speedKmh"] = speedKmh();
    out["topSpeed"] = topSpeed;
    out["gear"] = gear();
    out["automaticGear"] = gearbox.automatic;
    out["engineRpm"] = engineRpm_;
    out["nitrous"] = nitrous;
    out["nitrousLeft"] = nitrousLeft_;
    out["boosting"] = boosting_;
    out["engineSound"] = {{"minVolume", minEngineSoundVolume},
                          {"maxVolume", maxEngineSoundVolume},
                          {"minPitch", minEngineSoundPitch},
                          {"maxPitch", maxEngineSoundPitch}};
}

const Fields* CarController::fields() const {
    static const Fields f = Fields::of<CarController>()
                                .computed("speedKmh", [](const CarController& c) { return c.speedKmh(); })
                                .field("topSpeed", &CarController::topSpeed)
                                .computed("gear", [](const CarController& c) { return c.gear(); })
                                .computed("automaticGear", [](const CarController& c) { return c.gearbox.automatic; })
                                .field("engineRpm", &CarController::engineRpm_)
                                .field("nitrous", &CarController::nitrous)
                                .field("nitrousLeft", &CarController::nitrousLeft_)
                                .field("boosting", &CarController::boosting_)
                                .field("steerAngle", &CarController::steerAngle_)
                                .computed("throttle", [](const CarController& c) { return c.lastInput_.throttle; })
                                .computed("brake", [](const CarController& c) { return c.lastInput_.brake; })
                                .computed("handbrake", [](const CarController& c) { return c.lastInput_.handbrake; })
                                .computed("steer", [](const CarController& c) { return c.lastInput_.steer; });
    return &f;
}

void CarController::stage(const nlohmann::json& request) {
    auto number = [&](const char* key, float& field, float lo) {
        auto it = request.find(key);
        if (it == request.end()) return;
        // A rejected value is logged and the field keeps its old one. Zero is accepted for
        // topSpeed, and the governor then gives no throttle from a standstill.
        if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= lo)
            field = it->get<float>();
        else
            engine().log().error("CarController: {} must be a number >= {}", key, lo);
    };
    number("topSpeed", topSpeed, 0);
    if (auto it = request.find("nitrous"); it != request.end()) {
        // Only a real JSON boolean counts; 1 or a quoted "true" is refused.
        if (it->is_boolean())
            nitrous = it->get<bool>();
        else
            engine().log().error("CarController: nitrous must be true or false");
    }
}

}  // namespace ic
