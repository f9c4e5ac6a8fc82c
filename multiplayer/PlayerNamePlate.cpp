/*
 * Ties a label on the shared name-plate canvas to the car that the component rides on. Waking
 * makes the label hidden, finds the car's manager and body at the top of the object tree, and
 * registers the plate with the layout, which then places it. Disabling hides the label, and
 * destroying takes the plate off the layout's list before the label goes.
 */
#include "multiplayer/PlayerNamePlate.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/NamePlateLayout.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiBuild.h"

namespace ic {

void PlayerNamePlate::awake() {
    NamePlateLayout& layout = NamePlateLayout::ensure(engine());
    label_ = &ui::addLabel(layout.gameObject(), "NamePlateLabel", "", NamePlateLayout::kFontSize,
                           ui::Place::at(ui::Anchor::Center, {}, {320, 36}));
    label_->shadowColor = Color(0, 0, 0, 0.8f);
    label_->gameObject().setActive(false);
    // The plate may sit at any depth under the car. A root without a manager or a body leaves that
    // pointer null.
    GameObject* root = &gameObject();
    while (root->parent()) root = root->parent();
    manager_ = root->getComponent<Client_Vehicle_Manager>();
    body_ = root->getComponent<Rigidbody>();
    // The first plate to wake on a car gives the manager its label; a later one leaves that label
    // in place.
    if (manager_ && !manager_->PlayerNamePlate) manager_->PlayerNamePlate = label_;
    layout.add(*this);
}

bool PlayerNamePlate::showing() const { return label_ && label_->gameObject().activeSelf(); }

void PlayerNamePlate::onDisable() {
    if (label_) label_->gameObject().setActive(false);
}

void PlayerNamePlate::onDestroy() {
    // Asks with of() rather than ensure(), so that tearing down a scene does not make a new
    // canvas.
    if (auto* layout = NamePlateLayout::of(engine())) layout->remove(*this);
    // The label hangs under the canvas and not under this object, so it has to be destroyed here.
    if (label_) engine().destroy(label_->gameObject());
    label_ = nullptr;
}

const Fields* PlayerNamePlate::fields() const {
    static const Fields f =
        Fields::of<PlayerNamePlate>()
            .computed("text", [](const PlayerNamePlate& p) { return p.label() ? p.label()->text : std::string(); })
            .computed("showing", [](const PlayerNamePlate& p) { return p.showing(); })
            .computed("occluded", [](const PlayerNamePlate& p) { return p.placement().occluded; })
            .computed("distance", [](const PlayerNamePlate& p) { return p.placement().distance; })
            .computed("scale", [](const PlayerNamePlate& p) { return p.placement().scale; })
            .computed("alpha", [](const PlayerNamePlate& p) { return p.placement().alpha; })
            .computed("lifted", [](const PlayerNamePlate& p) { return p.placement().lifted; })
            .computed("label", [](const PlayerNamePlate& p) {
                return p.label() ? p.label()->gameObject().path() : std::string();
            });
    return &f;
}

}  // namespace ic
