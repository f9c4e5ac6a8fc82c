/*
 * Answers the car's request for input by merging the input axes with the on-screen controls, and
 * shifts gears separately in update(). onEnable() and start() both register the component as the
 * car's driver, and drive() is then called back with the result. The on-screen controls are looked
 * up lazily and re-resolved from their id on each call.
 */
#include "platform/vehicle/PlayerCarInput.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/ui/Pedal.h"
#include "platform/ui/TouchButton.h"
#include "platform/vehicle/CarControls.h"
#include "platform/vehicle/CarController.h"

#include <algorithm>

namespace ic {

CarController* PlayerCarInput::car() const { return getComponent<CarController>(); }

void PlayerCarInput::onEnable() {
    if (auto* c = car()) c->setDriver(this);
}

// Registers again, so a CarController that was not there at onEnable() is still picked up; only
// here is a missing one reported.
void PlayerCarInput::start() {
    if (auto* c = car())
        c->setDriver(this);
    else
        engine().log().error("PlayerCarInput on '{}': no CarController on the object", gameObject().path());
}

void PlayerCarInput::onDisable() {
    // Withdraws only its own registration, so a driver that has since taken over the car stays in
    // place.
    if (auto* c = car(); c && c->driver() == this) c->setDriver(nullptr);
}

void PlayerCarInput::setControls(CarControls* c) {
    controlsId_ = c ? c->gameObject().id() : 0;
    // Set for null as well: after setControls(nullptr) the scene is not searched.
    lookedForControls_ = true;
}

CarControls* PlayerCarInput::controls() {
    // One search at most: if it finds nothing, controls added later need setControls().
    if (!controlsId_ && !lookedForControls_) {
        lookedForControls_ = true;
        auto found = engine().findAllWithComponent(CarControls::kTypeName);
        if (!found.empty()) controlsId_ = found.front()->id();
    }
    GameObject* o = controlsId_ ? engine().findById(controlsId_) : nullptr;
    return o ? o->getComponent<CarControls>() : nullptr;
}

CarInput PlayerCarInput::drive(CarController&, float) {
    CarInput in;
    if (auto* input = engine().service<Input>()) {
        in.steer = input->getAxis("Horizontal");
        float v = input->getAxis("Vertical");
        // One signed axis becomes two pedals: 0.6 gives throttle 0.6 and brake 0, -0.4 gives
        // throttle 0 and brake 0.4.
        in.throttle = std::max(0.0f, v);
        in.brake = std::max(0.0f, -v);
        in.handbrake = std::max(0.0f, input->getAxis("Jump"));
        for (auto& k : nitrousKeys)
            if (input->getKey(k)) in.nitrous = true;
    }
    // The pedals are read as well as their axis: held together they would cancel out there.
    if (CarControls* c = controls()) {
        // A pressed control overrides the axis with full travel; a released one leaves the axis
        // value alone.
        if (auto* p = c->gasPedal(); p && p->pressed()) in.throttle = 1;
        if (auto* p = c->brakePedal(); p && p->pressed()) in.brake = 1;
        if (auto* b = c->handbrakeButton(); b && b->pressed()) in.handbrake = 1;
        if (auto* b = c->nitrousButton(); b && b->pressed()) in.nitrous = true;
    }
    return in;
}

void PlayerCarInput::update() {
    auto* input = engine().service<Input>();
    auto* c = car();
    if (!input || !c) return;
    if (input->getKeyDown(gearUpKey)) c->gearUp();
    if (input->getKeyDown(gearDownKey)) c->gearDown();
}

}  // namespace ic
