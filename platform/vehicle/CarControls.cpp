/*
 * Builds the driving controls of a touch screen and switches between their two ways of steering.
 * build() creates both steering groups next to the shared pedals and buttons, and applyMode()
 * shows the group that matches mode_ and hides the other. The accessors look a part up by name at
 * each call and keep no pointer, so the names used in build() and in the accessors must agree.
 * Operations and stage requests change the mode through setControlMode().
 */
#include "platform/vehicle/CarControls.h"

#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"

#include <nlohmann/json.hpp>

namespace ic {

using ui::Anchor;
using ui::Color;
using ui::Place;

CarControls& CarControls::build(GameObject& parent, std::string name) {
    GameObject& root = ui::addElement(parent, std::move(name), Place::fillParent());
    auto& controls = root.addComponent<CarControls>();

    // Left thumb: the two arrows, or the wheel in their place.
    GameObject& buttons = ui::addElement(root, kButtonsGroup, Place::fillParent());
    // Both arrows feed one axis with opposite values. The first spans 36 to 168 across, so the
    // second at 192 leaves a gap of 24 between them.
    auto& left = ui::addTouchButton(buttons, "Left", "◀", Place::at(Anchor::BottomLeft, {36, -36}, {132, 132}));
    left.axis = "Horizontal";
    left.axisValue = -1;
    auto& right = ui::addTouchButton(buttons, "Right", "▶", Place::at(Anchor::BottomLeft, {192, -36}, {132, 132}));
    right.axis = "Horizontal";
    right.axisValue = 1;
    for (auto* b : {&left, &right}) b->captionSize = 44;

    GameObject& wheel = ui::addElement(root, kWheelGroup, Place::fillParent());
    ui::addSteeringWheel(wheel, "SteeringWheel", Place::at(Anchor::BottomLeft, {36, -30}, {250, 250}));

    // Right thumb: pedals at the bottom, the handbrake and nitrous above them.
    ui::addPedal(root, "Gas", 1, Place::at(Anchor::BottomRight, {-36, -30}, {118, 196}), "GAS");
    ui::addPedal(root, "Brake", -1, Place::at(Anchor::BottomRight, {-172, -30}, {118, 150}), "BRAKE");
    auto& handbrake = ui::addTouchButton(root, "Handbrake", "P",
                                         Place::at(Anchor::BottomRight, {-310, -36}, {100, 100}));
    handbrake.axis = "Jump";
    handbrake.captionSize = 38;
    handbrake.pressedColor = Color::hex(0xE5484D, 0.85f);
    // Unlike the handbrake, this button is given no axis here; its pressed flag can be read
    // through nitrousButton().
    auto& nitrous = ui::addTouchButton(root, "Nitrous", "N₂O", Place::at(Anchor::BottomRight, {-52, -250}, {92, 92}));
    nitrous.captionSize = 24;
    nitrous.pressedColor = Color::hex(0x35C2F2, 0.9f);

    // Both groups exist by now, so one has to be hidden before the controls are used.
    controls.applyMode();
    return controls;
}

// Gives nullptr both when no child has the name and when the child lacks a T, so callers need a
// single check.
template <class T> T* CarControls::part(const char* name) const {
    GameObject* o = gameObject().findChild(name);
    return o ? o->getComponent<T>() : nullptr;
}

ui::Pedal* CarControls::gasPedal() const { return part<ui::Pedal>("Gas"); }
ui::Pedal* CarControls::brakePedal() const { return part<ui::Pedal>("Brake"); }
ui::TouchButton* CarControls::handbrakeButton() const { return part<ui::TouchButton>("Handbrake"); }
ui::TouchButton* CarControls::nitrousButton() const { return part<ui::TouchButton>("Nitrous"); }
ui::TouchButton* CarControls::leftButton() const { return part<ui::TouchButton>("Left"); }
ui::TouchButton* CarControls::rightButton() const { return part<ui::TouchButton>("Right"); }
ui::SteeringWheel* CarControls::steeringWheel() const { return part<ui::SteeringWheel>("SteeringWheel"); }

bool CarControls::setControlMode(int mode) {
    // Refuses before mode_ is touched: asking for 1 logs the error and leaves the visible group as
    // it was.
    if (mode != kButtons && mode != kSteeringWheel) {
        engine().log().error("CarControls '{}': control mode {} does not exist (0 buttons, 2 steering wheel)",
                             gameObject().path(), mode);
        return false;
    }
    mode_ = mode;
    applyMode();
    return true;
}

// A group the layout lacks is skipped, so a scene may supply just one of the two.
void CarControls::applyMode() {
    if (GameObject* b = gameObject().findChild(kButtonsGroup)) b->setActive(mode_ == kButtons);
    if (GameObject* w = gameObject().findChild(kWheelGroup)) w->setActive(mode_ == kSteeringWheel);
}

void CarControls::releaseAll() {
    // The casts bring the pedals to the buttons' type, since the list needs one element type; a
    // missing pedal stays null and is skipped below.
    for (auto* b : {static_cast<ui::TouchButton*>(gasPedal()), static_cast<ui::TouchButton*>(brakePedal()),
                    handbrakeButton(), nitrousButton(), leftButton(), rightButton()})
        if (b) b->setPressed(false);
}

// Covers a layout that came from a scene and never went through build().
void CarControls::start() { applyMode(); }

const Operations* CarControls::operations() const {
    static const Operations ops = Operations::of<CarControls>({{"useButtons", &CarControls::useButtons},
                                                               {"useSteeringWheel", &CarControls::useSteeringWheel},
                                                               {"toggleMode", &CarControls::toggleMode}});
    return &ops;
}

void CarControls::inspect(nlohmann::json& out) const {
    out["controlMode"] = mode_;
    // A missing pedal reads as not pressed.
    auto pressed = [](const ui::TouchButton* b) { return b && b->pressed(); };
    out["gasPressed"] = pressed(gasPedal());
    out["brakePressed"] = pressed(brakePedal());
}

void CarControls::stage(const nlohmann::json& request) {
    auto it = request.find("controlMode");
    if (it == request.end()) return;
    // A fraction such as 2.0 is rejected here, while an unknown whole number such as 1 is left for
    // setControlMode() to refuse.
    if (it->is_number_integer())
        setControlMode(it->get<int>());
    else
        engine().log().error("CarControls: controlMode must be a whole number");
}

}  // namespace ic
