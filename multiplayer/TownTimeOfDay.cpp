/*
 * Turns one synced flag into the look of the town. The start callbacks and the change hook all end
 * in apply, which sets the sky and the street lamps from the flag, while update separately looks
 * for the local player's car by night and asks for its headlights.
 */
#include "multiplayer/TownTimeOfDay.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/render/Render.h"

namespace ic {

const Fields* TownTimeOfDay::fields() const {
    static const Fields f = Fields::of<TownTimeOfDay>()
                                .computed("night", [](const Self& t) { return t.night.get(); })
                                .computed("headlitCar", [](const Self& t) { return t.headlitCar_; });
    return &f;
}

void TownTimeOfDay::OnNightChange(bool value) {
    // Stored here first, because apply reads the member and not the argument.
    night = value;
    apply();
}

void TownTimeOfDay::apply() {
    if (auto* renderer = engine().service<Renderer>()) renderer->setSky(night ? Sky::night() : Sky::day());
    if (GameObject* lights = engine().find(kNightLights))
        lights->setActive(night);
    else
        engine().log().warning("TownTimeOfDay: the town has no {} to switch", kNightLights);
}

void TownTimeOfDay::update() {
    if (!night) return;
    for (GameObject* o : engine().findAllWithTag("Player")) {
        auto* car = o->getComponent<Client_Vehicle_Manager>();
        // A car with another net id, such as a fresh one after a wreck, gets its lamps again.
        if (!car || !car->isLocalPlayer() || car->netId() == headlitCar_) continue;
        // Once per car: a player who switches them off by night keeps them off.
        headlitCar_ = car->netId();
        if (car->HeadlightInt == 0) car->RequestPlayerActionSyncing("HeadLights");
    }
}

}  // namespace ic
