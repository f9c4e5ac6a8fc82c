/*
 * Draws the pursuit's replicated state for the local player. Each update() looks up the round,
 * switches the HUD on or off to match, finds the player's car and hands both to announceRole() and
 * show(). A missing car is normal, as between a wreck and a respawn, and is treated as having no
 * role. Between frames only the cached car id and the last announced round are kept.
 */
#include "multiplayer/Client_PursuitHud.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "multiplayer/PursuitRound.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace ic {

namespace {

const Color kPoliceColour = Color::hex(0x4DA3FF);
const Color kGetawayColour = Color::hex(0xFF9F2E);

// Accepts a label that is not set, and leaves an unchanged text alone.
void setText(ui::Label* label, const std::string& text) {
    if (label && label->text != text) label->text = text;
}

}  // namespace

std::string Client_PursuitHud::clockText(float seconds) {
    // The thousandth taken off keeps rounding noise from adding a second: 60.0005 shows 1:00, not
    // 1:01. A time of 0.4 still rounds up to 0:01, and negative times are held at 0:00.
    const int whole = std::max(0, static_cast<int>(std::ceil(seconds - 1e-3f)));
    const int rest = whole % 60;
    return std::to_string(whole / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

const char* Client_PursuitHud::arrowFor(float bearing) {
    static const char* arrows[8] = {"\u2191", "\u2197", "\u2192", "\u2198", "\u2193", "\u2199", "\u2190", "\u2196"};
    // fmod keeps the sign, so a negative bearing is lifted by a full turn: -90 becomes 270.
    float b = std::fmod(bearing, 360.0f);
    if (b < 0) b += 360;
    // Each arrow covers 45 degrees centred on its direction. 270 gives floor(292.5 / 45) = 6, the
    // left arrow; 350 gives floor(372.5 / 45) = 8, which the remainder brings back to 0, straight
    // ahead.
    return arrows[static_cast<int>(std::floor((b + 22.5f) / 45.0f)) % 8];
}

// Tries the remembered object id first and scans the tagged cars only when that fails. An id is
// kept rather than a pointer because a respawn replaces the car; 0 means none is known.
Client_Vehicle_Manager* Client_PursuitHud::localCar() {
    if (GameObject* o = localCarId_ ? engine().findById(localCarId_) : nullptr)
        if (auto* car = o->getComponent<Client_Vehicle_Manager>(); car && car->isLocalPlayer()) return car;
    localCarId_ = 0;
    for (GameObject* o : engine().findAllWithTag("Player"))
        if (auto* car = o->getComponent<Client_Vehicle_Manager>(); car && car->isLocalPlayer()) {
            localCarId_ = o->id();
            return car;
        }
    return nullptr;
}

// Null while the round names no getaway, and also while no car here has that net id.
GameObject* Client_PursuitHud::getawayCar(const PursuitRound& round) {
    if (round.getawayNetId.get() == 0) return nullptr;
    for (GameObject* o : engine().findAllWithTag("Player"))
        if (auto* car = o->getComponent<Client_Vehicle_Manager>(); car && car->netId() == round.getawayNetId.get())
            return o;
    return nullptr;
}

void Client_PursuitHud::update() {
    PursuitRound* round = PursuitRound::of(engine());
    if (PursuitHud && PursuitHud->activeSelf() != (round != nullptr)) PursuitHud->setActive(round != nullptr);
    if (!round) return;
    Client_Vehicle_Manager* mine = localCar();
    announceRole(*round, mine);
    show(*round, mine);
}

// Speaks only during the head start, so a player whose car appears once the round is running gets
// no message.
void Client_PursuitHud::announceRole(const PursuitRound& round, Client_Vehicle_Manager* mine) {
    // Once a round, when this player's car of the round is there.
    if (!mine || round.phase.get() != PursuitRound::kHeadStart || round.getawayNetId.get() == 0 ||
        announcedRound_ == round.round.get())
        return;
    // Marked before the UI test, so the round counts as announced even when there is no UI to show
    // it on.
    announcedRound_ = round.round.get();
    if (!Client_UI) return;
    const bool getaway = round.roleOf(mine->netId()) == PursuitRound::kGetaway;
    Client_UI->ShowMessageToPlayer(getaway ? "YOU ARE THE GETAWAY" : "YOU ARE POLICE", "Center", RoleMessageSeconds,
                                   RoleMessageSize);
}

void Client_PursuitHud::show(const PursuitRound& round, Client_Vehicle_Manager* mine) {
    const std::string& phase = round.phase.get();
    const std::string role = mine ? round.roleOf(mine->netId()) : "";
    setText(RoleText, role == PursuitRound::kGetaway  ? "GETAWAY"
                      : role == PursuitRound::kPolice ? "POLICE"
                                                      : "PURSUIT");
    // Everyone but the getaway gets the police colour, including a player without a role.
    if (RoleText) RoleText->color = role == PursuitRound::kGetaway ? kGetawayColour : kPoliceColour;

    // During the head start timeLeft counts that phase down for the line below, so the clock shows
    // the full length of the coming round instead.
    if (phase == PursuitRound::kRunning)
        setText(RoundClock, clockText(round.timeLeft.get()));
    else if (phase == PursuitRound::kHeadStart)
        setText(RoundClock, clockText(round.roundSeconds.get()));
    else
        setText(RoundClock, "");
    if (BustMeter) BustMeter->setValue(round.bustMeter.get());
    setText(TargetText, targetLine(round, mine, role));

    // A running round matches none of the phases below and leaves the line empty, which clears the
    // last countdown.
    std::string line;
    if (phase == PursuitRound::kWaiting)
        line = "Waiting for a second player";
    else if (phase == PursuitRound::kHeadStart)
        line = (role == PursuitRound::kGetaway ? "Head start, go! " : "Held for the head start: ") +
               std::to_string(static_cast<int>(std::ceil(round.timeLeft.get())));
    else if (phase == PursuitRound::kEnded)
        line = "Next round in " + std::to_string(static_cast<int>(std::ceil(round.timeLeft.get())));
    setText(PhaseText, line);
}

// The getaway gets a count of police, police get distance and direction. The line is empty without
// a car or a role, or while the getaway's car cannot be found.
std::string Client_PursuitHud::targetLine(const PursuitRound& round, Client_Vehicle_Manager* mine,
                                          const std::string& role) {
    if (!mine || role.empty()) return "";
    if (role == PursuitRound::kGetaway) {
        const int n = round.policeNear.get();
        return n == 0 ? "NO POLICE NEAR" : n == 1 ? "1 POLICE CAR NEAR" : std::to_string(n) + " POLICE CARS NEAR";
    }
    GameObject* getaway = getawayCar(round);
    if (!getaway) return "";
    const Transform& me = mine->gameObject().transform();
    Vec3 to = getaway->transform().position() - me.position();
    // Height is dropped from both vectors, so the distance is measured over the ground and slopes
    // do not turn the arrow.
    to.y = 0;
    Vec3 ahead = me.forward();
    ahead.y = 0;
    // Both headings run from +z towards +x. Facing +z with the getaway at +x gives 90 - 0 = 90,
    // the right arrow. The difference can leave 0 to 360, which arrowFor() wraps.
    const float bearing = (std::atan2(to.x, to.z) - std::atan2(ahead.x, ahead.z)) * kRadToDeg;
    return std::string("GETAWAY ") + std::to_string(static_cast<int>(std::lround(to.length()))) + " m " +
           arrowFor(bearing);
}

const Fields* Client_PursuitHud::fields() const {
    static const Fields f = Fields::of<Client_PursuitHud>().computed("announcedRound", [](const Client_PursuitHud& h) {
        return h.announcedRound_;
    });
    return &f;
}

}  // namespace ic
