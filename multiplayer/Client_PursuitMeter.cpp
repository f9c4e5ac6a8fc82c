#include "multiplayer/Client_PursuitMeter.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PursuitRound.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

#include <algorithm>

namespace ic {

float Client_PursuitMeter::markerX(float meter) const {
    const float stops = static_cast<float>(Stops.size());
    return FirstStopX - StopSpacing + StopSpacing * stops * std::clamp(meter, 0.0f, 1.0f);
}

void Client_PursuitMeter::showParts(bool on) {
    if (shown_ == on) return;
    shown_ = on;
    for (GameObject* s : Stops)
        if (s) s->setActive(on);
    if (Marker) Marker->setActive(on);
}

void Client_PursuitMeter::lateUpdate() {
    PursuitRound* round = PursuitRound::of(engine());
    GameObject* car = nullptr;
    if (round && !round->between() && round->getawayNetId.get() != 0)
        for (GameObject* o : engine().findAllWithTag("Player"))
            if (auto* m = o->getComponent<Client_Vehicle_Manager>(); m && m->netId() == round->getawayNetId.get()) {
                // The getaway's own driver has it on the HUD; over the car it would fill the view.
                if (!m->isLocalPlayer()) car = o;
            }
    showParts(car != nullptr);
    if (!car) return;
    // After the cars have moved this frame: over the car, never turning with it.
    transform().setPosition(car->transform().position() + Offset);
    transform().setRotation(Quat{});
    if (Marker) Marker->transform().setLocalPosition({markerX(round->bustMeter.get()), 0, 0});
}

const Fields* Client_PursuitMeter::fields() const {
    static const Fields f = Fields::of<Client_PursuitMeter>().computed("shown", [](const Client_PursuitMeter& m) {
        return m.shown_;
    });
    return &f;
}

}  // namespace ic
