/*
 * Mirrors the state of a pursuit round on each process and holds the local player's car when that
 * state calls for it. Replicated values arrive through the hooks, which store them and, but for
 * the clock, raise a change count that views can compare with the last one they saw. Roles and
 * holds are not stored: they are worked out from the phase and the getaway's net id whenever they
 * are asked for.
 */
#include "multiplayer/PursuitRound.h"

#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"

namespace ic {

PursuitRound* PursuitRound::of(Engine& engine) {
    // Passes over an object already marked as destroyed, so a round on its way out is not handed
    // to the views.
    for (GameObject* o : engine.findAllWithComponent(kTypeName))
        if (auto* round = o->getComponent<PursuitRound>(); round && !o->destroyed()) return round;
    return nullptr;
}

std::string PursuitRound::roleOf(uint32_t carNetId) const {
    if (between() || carNetId == 0) return "";
    // Any net id but the getaway's counts as police; whether a car with that id exists is not
    // checked here.
    return carNetId == getawayNetId.get() ? kGetaway : kPolice;
}

bool PursuitRound::holds(uint32_t carNetId) const {
    // Tested before the role, so the end of a round holds a car even while its net id is still 0.
    if (phase.get() == kEnded) return true;
    return phase.get() == kHeadStart && roleOf(carNetId) == kPolice;
}

void PursuitRound::nameForScripts() { gameObject().setName(kTemplate); }

void PursuitRound::onStartClient() {
    nameForScripts();
    // The first state counts as a change too, so a view that starts from 0 refreshes once for it.
    ++changes_;
}

void PursuitRound::update() {
    if (isClient()) holdOwnCar();
}

void PursuitRound::holdOwnCar() {
    for (GameObject* o : engine().findAllWithTag("Player")) {
        auto* car = o->getComponent<Client_Vehicle_Manager>();
        if (!car || !car->isLocalPlayer() || !car->Client_Local) continue;
        const bool held = holds(car->netId());
        // Goes on only when the hold flips, so the car is held or freed once per change and not on
        // every frame.
        if (car->Client_Local->HeldByRound == held) continue;
        car->Client_Local->HeldByRound = held;
        car->Client_Local->HoldCarWhilePaused();
    }
}

// Every hook stores its value and counts the change; the views read the values.
void PursuitRound::OnPhase(std::string value) {
    phase = value;
    ++changes_;
}
// The one hook that leaves changes_ alone: the clock moves all the time, so a view has to read
// timeLeft itself rather than wait for a change.
void PursuitRound::OnTimeLeft(float value) { timeLeft = value; }
void PursuitRound::OnGetawayNetId(uint32_t value) {
    getawayNetId = value;
    ++changes_;
}
void PursuitRound::OnBustMeter(float value) {
    bustMeter = value;
    ++changes_;
}
void PursuitRound::OnWinner(std::string value) {
    winner = value;
    ++changes_;
}
void PursuitRound::OnHow(std::string value) {
    how = value;
    ++changes_;
}
void PursuitRound::OnEndText(std::string value) {
    endText = value;
    ++changes_;
}
void PursuitRound::OnPoliceNear(int32_t value) {
    policeNear = value;
    ++changes_;
}
void PursuitRound::OnRound(int32_t value) {
    round = value;
    ++changes_;
}
void PursuitRound::OnRoundSeconds(float value) {
    roundSeconds = value;
    ++changes_;
}

const Fields* PursuitRound::fields() const {
    static const Fields f = Fields::of<Self>()
                                .computed("phase", [](const Self& r) { return r.phase.get(); })
                                .computed("timeLeft", [](const Self& r) { return r.timeLeft.get(); })
                                .computed("getawayNetId", [](const Self& r) { return r.getawayNetId.get(); })
                                .computed("bustMeter", [](const Self& r) { return r.bustMeter.get(); })
                                .computed("winner", [](const Self& r) { return r.winner.get(); })
                                .computed("how", [](const Self& r) { return r.how.get(); })
                                .computed("endText", [](const Self& r) { return r.endText.get(); })
                                .computed("policeNear", [](const Self& r) { return r.policeNear.get(); })
                                .computed("round", [](const Self& r) { return r.round.get(); })
                                .computed("roundSeconds", [](const Self& r) { return r.roundSeconds.get(); });
    return &f;
}

}  // namespace ic
