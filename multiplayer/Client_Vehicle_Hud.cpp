#include "multiplayer/Client_Vehicle_Hud.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "multiplayer/PlayerDisplay.h"
#include "multiplayer/PursuitRound.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/minimap/Minimap.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Label.h"
#include "vehicle/CarController_Unet.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace ic {

namespace {
constexpr float kMarkEvery = 0.5f;  // s: cars come and go, names arrive late
constexpr float kOwnIconSize = 24, kPlayerIconSize = 19, kTrafficIconSize = 9;
constexpr int kOwnIconOrder = 10, kPlayerIconOrder = 5;
// In a pursuit the police look for the getaway on the map: bigger, on top, and as big on the
// map's edge, where it shows which way to go while it is out of range.
constexpr float kGetawayIconSize = 26, kPlayerEdgeSize = 14;
constexpr int kGetawayIconOrder = 20;
constexpr float kDimmest = 0.35f;  // the pulse's low point
constexpr float kCriticalSliver = 0.08f;
}  // namespace

void Client_Vehicle_Hud::update() {
    const float dt = engine().time().unscaledDeltaTime();
    Client_Vehicle_Manager* car = Client_UI ? Client_UI->boundManager() : nullptr;
    if (SpeedText) {
        float kmh = car && car->CarController ? car->CarController->SpeedKmh() : 0;
        std::string text = std::to_string(static_cast<int>(std::lround(kmh)));
        if (SpeedText->text != text) SpeedText->text = std::move(text);
    }
    if (car) showHealth(*car, dt);
    if (Minimap && car && Minimap->follow() != &car->gameObject()) Minimap->setFollow(&car->gameObject());
    if ((markIn_ -= dt) <= 0) {
        markIn_ = kMarkEvery;
        markCars(car);
    }
}

void Client_Vehicle_Hud::showHealth(const Client_Vehicle_Manager& car, float dt) {
    state_ = car.syncPlayerDmgState.get();
    const bool counting = car.explosionAt() >= 0;
    float health = car.startHealth() > 0 ? static_cast<float>(car.PlayerHealth) / static_cast<float>(car.startHealth())
                                         : 0;
    float value = state_ <= 0 ? 0 : std::clamp(health, 0.0f, 1.0f);
    // A critical car has little left, but the pulse must show: the bar keeps a sliver.
    if (state_ == 1) value = std::max(value, kCriticalSliver);
    Color fill = state_ >= 3 ? IntactColor : state_ == 2 ? DamagedColor : CriticalColor;
    pulse_ = 1;
    pulsing_ = state_ == 1 || counting;
    if (pulsing_) {
        // Quickening as the countdown runs out; a critical car whose countdown this copy did not
        // start pulses at the slow rate.
        float left = counting ? static_cast<float>(car.explosionAt() - engine().time().time()) : CountdownSeconds;
        float t = 1 - std::clamp(left / std::max(CountdownSeconds, 0.1f), 0.0f, 1.0f);
        float hz = PulseSlowHz + (PulseFastHz - PulseSlowHz) * t;
        phase_ += hz * dt;
        phase_ -= std::floor(phase_);
        pulse_ = kDimmest +
                 (1 - kDimmest) * 0.5f * (1 + std::cos(2 * std::numbers::pi_v<float> * static_cast<float>(phase_)));
        fill = fill.withAlpha(pulse_);
    } else {
        phase_ = 0;
    }
    if (!HealthBar) return;
    HealthBar->setValue(value);
    HealthBar->fillColor = fill;
}

void Client_Vehicle_Hud::markCars(const Client_Vehicle_Manager* own) {
    const PursuitRound* round = PursuitRound::of(engine());
    for (GameObject* o : engine().findAllWithComponent(MinimapItem::kTypeName)) {
        auto* item = o->getComponent<MinimapItem>();
        if (auto* m = o->getComponent<Client_Vehicle_Manager>()) {
            NetworkIdentity* id = m->identity();
            const bool mine = m == own;
            const bool hunted = !mine && round && round->roleOf(m->netId()) == PursuitRound::kGetaway;
            item->color = hunted ? GetawayColor : playerColour(id ? id->ownerConnectionId() : -1);
            item->label = printableName(m->syncPlayerName.get());
            item->size = hunted ? kGetawayIconSize : mine ? kOwnIconSize : kPlayerIconSize;
            item->offScreenSize = hunted ? kGetawayIconSize : kPlayerEdgeSize;
            item->order = hunted ? kGetawayIconOrder : mine ? kOwnIconOrder : kPlayerIconOrder;
        } else if (o->tag() == "TrafficVehicle") {
            item->icon = MinimapIcon::Dot;
            item->color = TrafficColor;
            item->size = kTrafficIconSize;
            item->offScreenSize = 0;  // far traffic is not news: it drops off the edge
        }
    }
}

const Fields* Client_Vehicle_Hud::fields() const {
    static const Fields f = Fields::of<Client_Vehicle_Hud>()
                                .computed("healthState", [](const Client_Vehicle_Hud& h) { return h.healthState(); })
                                .computed("pulse", [](const Client_Vehicle_Hud& h) { return h.pulse(); })
                                .computed("pulsing", [](const Client_Vehicle_Hud& h) { return h.pulsing_; });
    return &f;
}

}  // namespace ic
