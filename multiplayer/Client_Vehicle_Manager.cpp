/*
 * Takes a player's car from its first appearance to its wreck and replacement, and carries its
 * name, damage, lights, horn and siren between the peers. Damage is counted from contacts on the
 * owner's copy; when health crosses a threshold, the owner sends a new damage state, and the DoCmd
 * bodies check or store what arrives. The change hooks then store the value and hand it to
 * SetEffectForDamageState, ApplyPlayerActions or ApplySiren, which touch the scene. State 0 is the
 * wreck: it is reached through ExplodeVehicle, which also asks for the next car. The tables at the
 * end expose operations and readable values by name.
 */
#include "multiplayer/Client_Vehicle_Manager.h"

#include "common/Names.h"
#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/PlayerName.h"
#include "multiplayer/PursuitRound.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/LogText.h"
#include "platform/core/Transform.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/kit/Kit.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Label.h"
#include "vehicle/CarAudio_Unet.h"
#include "vehicle/CarController_Unet.h"
#include "vehicle/CarUserControl_Unet.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace ic {

// The template's health is what every fresh car of it starts with; the bar reads it as full.
void Client_Vehicle_Manager::awake() { startHealth_ = PlayerHealth; }

// ---- network start-up ------------------------------------------------------------------------

void Client_Vehicle_Manager::onStartClient() {
    // The full state stored the values without hooks: apply them now, so a late joiner sees
    // the name, the damage (a wreck plays its explosion once), the lights and horn and the siren.
    OnNameChange(syncPlayerName.get());
    // A car that is still whole has state 3, whose row in the effects table is all off, so this
    // call changes nothing visible for it beyond making sure of that.
    SetEffectForDamageState(syncPlayerDmgState.get());
    ApplyPlayerActions(syncPlayerAction.get());
    ApplySiren(sirenOn.get());
}

// The stored name is set on this copy first, so the owner has it before the server answers. The
// server may still put another in its place. Without a preference store the name sent is empty.
void Client_Vehicle_Manager::onStartLocalPlayer() {
    PrefStore* store = engine().prefs();
    syncPlayerName = store ? store->getString(keys::PlayerName) : std::string();
    if (Client_Local) Client_Local->setEnabled(true);
    CmdSendServerMyName(syncPlayerName.get());
    if (Client_Controls) Client_Controls->setEnabled(true);
}

// ---- hooks -------------------------------------------------------------------------------------

void Client_Vehicle_Manager::OnNameChange(std::string newNameValue) {
    syncPlayerName = newNameValue;
    if (PlayerNamePlate) PlayerNamePlate->text = syncPlayerName.get();
}

// The state is stored before the effects run because ApplySiren reads the stored state, not an
// argument, to tell a wreck.
void Client_Vehicle_Manager::OnDmgStateChange(int32_t newDmgStateValue) {
    syncPlayerDmgState = newDmgStateValue;
    SetEffectForDamageState(newDmgStateValue);
}

void Client_Vehicle_Manager::OnPlayerAction(std::string newAction) {
    syncPlayerAction = newAction;
    ApplyPlayerActions(newAction);
}

void Client_Vehicle_Manager::OnSirenChange(bool on) {
    sirenOn = on;
    ApplySiren(on);
}

// ---- life --------------------------------------------------------------------------------------

void Client_Vehicle_Manager::onCollisionEnter(const Collision& collision) {
    // Other copies see the same contact but do not count it; they learn of damage only through the
    // replicated state.
    if (!hasAuthority()) return;
    // Half-way speeds round to the even number, as the damage table was tuned.
    const double hit = std::nearbyint(static_cast<double>(collision.relativeVelocity.length()));
    // Besides making no sense as damage, a NaN or infinite speed would leave the conversion to
    // int32_t below undefined.
    if (!std::isfinite(hit)) return;  // no contact of two bodies that are numbers
    // Down to the bottom of the range and no further: health never wraps round to full.
    PlayerHealth = static_cast<int32_t>(
        std::max(static_cast<double>(PlayerHealth) - hit, static_cast<double>(INT32_MIN)));
    // Two thresholds lie ahead. From 100, a hit of 65 leaves 35 and sends state 2; a further hit
    // of 25 leaves 10, which sends state 1 and starts the countdown.
    if (PlayerHealth > 40) return;
    if (syncPlayerDmgState.get() >= 3) CmdSendServerMyNewHealth(2);
    // On the host the state above is already 2 here; on a client it still reads 3.
    int32_t known = syncPlayerDmgState.get();
    // One heavy hit can pass both thresholds: from 100 down to 5, this call sends 2 and then 1.
    // Accepting 3 as well as 2 lets that work on a client, whose state has not come back yet. Once
    // the state reads 1 or 0, further hits start no countdown.
    if (PlayerHealth <= 10 && (known == 2 || known == 3)) {
        CmdSendServerMyNewHealth(1);
        startRoutine(WaitForExplosion());
    }
}

// Runs as a routine across frames: it notes when the countdown ends, waits, and hands over to
// ExplodeVehicle as a routine of its own.
Routine Client_Vehicle_Manager::WaitForExplosion() {
    if (!hasAuthority()) co_return;
    ++countdowns_;
    // This must match the wait on the next line, or explosionAt() would name a moment other than
    // the explosion's.
    explosionAt_ = engine().time().time() + 5;
    co_await WaitSeconds{5};
    explosionAt_ = -1;
    startRoutine(ExplodeVehicle());
}

// The order matters: the wreck is announced first, then driving stops, then the local death view
// is shown, and the request for a new car comes last, after a pause of 3 seconds in which the
// wreck stays in view.
Routine Client_Vehicle_Manager::ExplodeVehicle() {
    CmdSendServerMyNewHealth(0);
    DisableControls();
    if (Client_Local) Client_Local->OnPlayerDiedLocal();
    // Without a local side, or with respawning turned off there, the routine ends here: the wreck
    // stays and its motion goes on being reported.
    if (!Client_Local || !Client_Local->CanRespawnAfterExplosion) co_return;
    co_await WaitSeconds{3};
    PrefStore* store = engine().prefs();
    // The choice is read after the wait, so one stored during those 3 seconds still counts.
    // Without a store, vehicle 0 is asked for.
    CmdTellServerToRespawn(store ? store->getInt(keys::ChosenVehicle) : 0);
    StopReporting();
}

void Client_Vehicle_Manager::StopReporting() {
    // The server destroys this car on the respawn request: a report sent after it would only
    // reach an object that is gone. Until then the wreck's motion goes on being shared.
    if (auto* sync = getComponent<Client_Transform_Sync>()) sync->setEnabled(false);
    if (auto* sync = getComponent<Client_Rigidbody_Sync>()) sync->setEnabled(false);
}

// Goes straight to the wreck without the 5 second countdown, so the car explodes for everyone and
// is replaced in the same way as after damage.
void Client_Vehicle_Manager::RespawnVehicle() {
    if (!hasAuthority()) return;
    startRoutine(ExplodeVehicle());
}

void Client_Vehicle_Manager::DisableControls() {
    if (CarController) {
        // The zeros go in while the controller is still enabled, so the player's last input is not
        // the last thing it was given.
        CarController->Move(0, 0, 0, 0);
        CarController->setEnabled(false);
    }
    if (Client_Controls) Client_Controls->setEnabled(false);
}

void Client_Vehicle_Manager::OnDisconnectPlayer() {
    DisableControls();
    if (NetworkManager* m = networkManager()) m->stopHost();
}

// Runs on each copy that receives the state. A stage outside 0 to 3 is ignored, since it would
// index past the table.
void Client_Vehicle_Manager::SetEffectForDamageState(int stage) {
    if (stage < 0 || stage > 3) return;
    // The row is the stage and the column the entry in DamageEffects. Stage 2 shows only the first
    // effect, stage 1 only the second, and stage 0 the second and third together.
    static constexpr bool kEffects[4][3] = {{false, true, true},
                                            {false, true, false},
                                            {true, false, false},
                                            {false, false, false}};
    // A list shorter than three is allowed, and entries past the third are left as they are.
    for (size_t i = 0; i < 3 && i < DamageEffects.size(); ++i)
        if (DamageEffects[i]) DamageEffects[i]->setActive(kEffects[stage][i]);
    // What follows turns the car into a wreck, and nothing here turns it back: a later state 3
    // would clear the effects but not restore the chassis, the sound or the drag. A fresh car
    // takes its place instead.
    if (stage != 0) return;
    for (GameObject* o : DisableOnDeath)
        if (o) o->setActive(false);
    // The normal chassis is hidden only when there is a destroyed one to show; otherwise the car
    // would vanish.
    if (DestroyedCarChassis) {
        if (NormalCarChassis) NormalCarChassis->setActive(false);
        DestroyedCarChassis->setActive(true);
    }
    if (Car_Audio) {
        Car_Audio->StopSound();
        Car_Audio->setEnabled(false);
    }
    ApplySiren(false);
    if (VehicleExplosion_AudioSource && !ExplosionSoundEffect.empty())
        VehicleExplosion_AudioSource->playOneShot(ExplosionSoundEffect);
    if (Vehicle_Rigidbody) {
        // The raised drag slows the wreck, and the spin is set outright, replacing whatever
        // rotation the car had.
        Vehicle_Rigidbody->drag = 2;
        Vehicle_Rigidbody->setAngularVelocity({-3, 1, 1});
    }
}

// ---- player actions ----------------------------------------------------------------------------

void Client_Vehicle_Manager::RequestPlayerActionSyncing(std::string ActionName) {
    // Only the request changes here; the lamps themselves switch in ApplyPlayerActions once the
    // value comes back through the hook. The text replaces the previous one whole, so the horn's
    // value travels along: lights on with the horn held gives "[HL]1,[Horn]1,[EA]0".
    if (ActionName == "HeadLights" && hasAuthority()) {
        if (HeadlightInt == 0)
            HeadlightInt = 1;
        else if (HeadlightInt == 1)
            HeadlightInt = 0;
        CmdSendServerMyPlayerAction(ValuesToData(HeadlightInt, HornInt, EmptyInt));
    }
    // Unlike the headlights, the horn is set and not flipped, so a repeated start or stop asks for
    // the same state again.
    if (ActionName == "StartHorn" && hasAuthority()) {
        HornInt = 1;
        CmdSendServerMyPlayerAction(ValuesToData(HeadlightInt, 1, EmptyInt));
    }
    if (ActionName == "StopHorn" && hasAuthority()) {
        HornInt = 0;
        CmdSendServerMyPlayerAction(ValuesToData(HeadlightInt, 0, EmptyInt));
    }
}

void Client_Vehicle_Manager::ApplyPlayerActions(std::string Action) {
    // A value that does not parse ends the application there: the headlights come first, so a
    // bad horn value still leaves them applied.
    try {
        int32_t h = DataToHeadLights(Action);
        // A number other than 0 or 1 leaves the lamps as they were.
        if (h == 1 || h == 0)
            for (GameObject* light : HeadLights)
                if (light) light->setActive(h == 1);
        int32_t n = DataToHorn(Action);
        if (VehicleHorn_AudioSource) {
            // A horn already sounding is not started again, so switching the headlights while it
            // is held does not restart the clip.
            if (n == 0)
                VehicleHorn_AudioSource->stop();
            else if (n == 1 && !VehicleHorn_AudioSource->isPlaying()) {
                VehicleHorn_AudioSource->loop = true;
                VehicleHorn_AudioSource->play();
            }
        }
    } catch (const std::exception&) {
        engine().log().error("{}: player action text {} does not parse; the rest of it is not applied",
                             gameObject().name(), logText(Action));
    }
}

void Client_Vehicle_Manager::ToggleSiren() {
    if (!hasAuthority() || syncPlayerDmgState.get() == 0) return;
    // The flip starts from what was last asked for, not from sirenOn. Two quick presses therefore
    // ask for on and then off, even if the server's answer to the first has not arrived.
    SirenRequested = !SirenRequested;
    CmdSendServerMySiren(SirenRequested);
}

void Client_Vehicle_Manager::ApplySiren(bool on) {
    // The damage state is looked up at each call, so a siren flag that arrives after the explosion
    // cannot start it on a wreck.
    bool wrecked = syncPlayerDmgState.get() == 0;
    on = on && !wrecked;
    if (LightBar) LightBar->flashing = on;
    // The light bar is set before this return, so a car without a siren sound still flashes.
    if (!Siren_AudioSource) return;
    if (!on)
        Siren_AudioSource->stop();
    else if (!Siren_AudioSource->isPlaying()) {
        Siren_AudioSource->loop = true;
        Siren_AudioSource->play();
    }
}

// Token order and plain decimal form are part of the format: isPlayerActionText rebuilds a text
// with this method and compares. A change here changes what the server accepts and what the other
// copies must parse.
std::string Client_Vehicle_Manager::ValuesToData(int HL, int Horn, int EmptyAction) {
    return std::string(HEADLIGHT_SYMBOL) + std::to_string(HL) + "," + std::string(HORN_SYMBOL) + std::to_string(Horn) +
           "," + std::string(EmptyAction_SYMBOL) + std::to_string(EmptyAction);
}

// Walks the comma-separated pieces and returns what follows the token in the first piece that
// starts with it. For "[Horn]" in "[HL]1,[Horn]0,[EA]0", the first piece does not match, the
// search resumes at index 6, and "0" is returned. A missing token gives an empty string, which
// parseValue turns into an exception.
std::string Client_Vehicle_Manager::DataToValue(const std::string& data, std::string_view symbol) const {
    size_t start = 0;
    while (true) {
        size_t comma = data.find(',', start);
        std::string_view piece(data.data() + start, (comma == std::string::npos ? data.size() : comma) - start);
        if (piece.substr(0, symbol.size()) == symbol) return std::string(piece.substr(symbol.size()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    engine().log().error("Error retrieving data!");
    return {};
}

int32_t Client_Vehicle_Manager::parseValue(const std::string& data, std::string_view symbol) const {
    std::string text = DataToValue(data, symbol);
    size_t used = 0;
    long value = std::stol(text, &used, 10);  // throws on an empty or non-numeric value
    // stol stops at the first character that is not a digit, so "1x" gives 1 with one character
    // used of two, and is rejected here.
    if (used != text.size()) throw std::invalid_argument("trailing characters");
    // Needed where long has 64 bits; where it has 32, stol itself throws for such a value.
    if (value < INT32_MIN || value > INT32_MAX) throw std::out_of_range("beyond 32 bits");
    return static_cast<int32_t>(value);
}

int32_t Client_Vehicle_Manager::DataToHeadLights(const std::string& data) const {
    return parseValue(data, HEADLIGHT_SYMBOL);
}
int32_t Client_Vehicle_Manager::DataToHorn(const std::string& data) const { return parseValue(data, HORN_SYMBOL); }
int32_t Client_Vehicle_Manager::DataToEmpty(const std::string& data) const {
    return parseValue(data, EmptyAction_SYMBOL);
}

// ---- command bodies --------------------------------------------------------------------------

// Every player sees the name: it keeps the lobby's rule, or the car goes by one the server gives
// it, and its player is told why (once a car: a stream of names costs no stream of notices).
void Client_Vehicle_Manager::DoCmdSendServerMyName(std::string MyName) {
    const PlayerNameCheck check = checkPlayerName(MyName);
    // An empty problem means the name is accepted; what is stored is the checked name, not the
    // text as it was sent.
    if (check.problem.empty()) {
        syncPlayerName = check.name;
        return;
    }
    NetworkConnection* owner = connectionToClient();
    // Connection 3 becomes "Player 3"; a car with no owning connection gets 0.
    const std::string standIn = "Player " + std::to_string(owner ? owner->connectionId() : 0);
    refuse(fmt::format("{}: connection {} sent the name {} ({}); it goes by {}", gameObject().name(),
                       owner ? owner->connectionId() : 0, logText(MyName), check.problem, standIn));
    if (ZRK_NetworkManager* manager = sessionManager(); manager && owner && !nameRefusalTold_)
        manager->tellPlayer(*owner, "The server refused your name. " + check.problem + " You play as " + standIn + ".");
    // Set after the first refusal even if no message could be sent. Later refusals still go
    // through refuse().
    nameRefusalTold_ = true;
    syncPlayerName = standIn;
}

// The owner sends only the states 2, 1 and 0, and the template starts at 3.
void Client_Vehicle_Manager::DoCmdSendServerMyNewHealth(int32_t NewDamageState) {
    // The same range that SetEffectForDamageState has rows for. A refused value leaves the current
    // state standing.
    if (NewDamageState < 0 || NewDamageState > 3) {
        refuse(fmt::format("damage state {} for {} is none a car has", NewDamageState, gameObject().name()));
        return;
    }
    syncPlayerDmgState = NewDamageState;
}

// Every copy parses the text the server keeps: it takes only the texts a client's requests make.
void Client_Vehicle_Manager::DoCmdSendServerMyPlayerAction(std::string syncAction) {
    // Counted before the check, so refused texts are included in playerActionsReceived().
    ++actionsReceived_;
    if (!isPlayerActionText(syncAction)) {
        refuse(fmt::format("player action text {} for {} is none a client sends", logText(syncAction),
                           gameObject().name()));
        return;
    }
    syncPlayerAction = syncAction;
}

// Splits the text at its first two commas, reads a number after each token, and finally rebuilds
// the text from those numbers. The comparison rejects other spellings of the same values: "[HL]01"
// reads as 1 but is rebuilt as "[HL]1".
bool Client_Vehicle_Manager::isPlayerActionText(const std::string& text) {
    auto value = [&](std::string_view piece, std::string_view symbol, int32_t& out) {
        if (piece.substr(0, symbol.size()) != symbol) return false;
        piece.remove_prefix(symbol.size());
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), out);
        // The number must fill the rest of the piece. This also catches a third comma, which stays
        // in the last piece as trailing text.
        return ec == std::errc() && end == piece.data() + piece.size();
    };
    // With fewer than two commas, b is npos and the text is rejected before any piece is cut.
    const size_t a = text.find(','), b = a == std::string::npos ? a : text.find(',', a + 1);
    if (b == std::string::npos) return false;
    const std::string_view t(text);
    int32_t h = 0, n = 0, e = 0;
    return value(t.substr(0, a), HEADLIGHT_SYMBOL, h) && value(t.substr(a + 1, b - a - 1), HORN_SYMBOL, n) &&
           value(t.substr(b + 1), EmptyAction_SYMBOL, e) && (h == 0 || h == 1) && (n == 0 || n == 1) &&
           text == ValuesToData(h, n, e);
}

// Looked up by object name on each call and null when there is none, so callers check the result.
ZRK_NetworkManager* Client_Vehicle_Manager::sessionManager() const {
    GameObject* holder = engine().find(ZRK_NetworkManager::kObjectName);
    return holder ? holder->getComponent<ZRK_NetworkManager>() : nullptr;
}

// Does nothing unless both the owner's connection and the manager exist; the caller must itself
// return or store a substitute.
void Client_Vehicle_Manager::refuse(const std::string& why) {
    NetworkConnection* owner = connectionToClient();
    ZRK_NetworkManager* manager = sessionManager();
    if (owner && manager) manager->refuseRequest(*owner, why);
}
// The flag is stored even for a wreck; ApplySiren is what keeps a wreck dark and silent.
void Client_Vehicle_Manager::DoCmdSendServerMySiren(bool on) { sirenOn = on; }

// The request needs a connection to give the new car to and a manager to make it; lacking either,
// the current car stays. A controller id below 0 is passed on as 0.
void Client_Vehicle_Manager::DoCmdTellServerToRespawn(int32_t SelectVehicle) {
    ZRK_NetworkManager* manager = sessionManager();
    NetworkConnection* owner = connectionToClient();
    if (!manager || !owner) {
        engine().log().error("{}: respawn without a network manager or an owner; nothing made", gameObject().name());
        return;
    }
    // The fresh car goes to the next start position in turn where no car stands (or waits for
    // one); it replaces every player object of the owner, this one included.
    manager->respawnAsked(*owner, gameObject(), playerControllerId() < 0 ? 0 : playerControllerId(), SelectVehicle);
}

// ---- tables ----------------------------------------------------------------------------------

const Operations* Client_Vehicle_Manager::operations() const {
    // Built on the first call and shared by all cars. The light and horn entries go through small
    // wrappers that supply the action name, since the methods listed here take no arguments.
    static const Operations ops = Operations::of<Self>({{"RespawnVehicle", &Self::RespawnVehicle},
                                                        {"OnDisconnectPlayer", &Self::OnDisconnectPlayer},
                                                        {"DisableControls", &Self::DisableControls},
                                                        {"HeadLights", &Self::headLightsToggle},
                                                        {"StartHorn", &Self::startHorn},
                                                        {"StopHorn", &Self::stopHorn},
                                                        {"ToggleSiren", &Self::ToggleSiren}});
    return &ops;
}

// The replicated values are read through get(). "wrecked" looks at the destroyed chassis and not
// at the damage state, so a car without such a chassis reports false even at state 0.
const Fields* Client_Vehicle_Manager::fields() const {
    static const Fields f =
        Fields::of<Self>()
            .computed("syncPlayerName", [](const Self& s) { return s.syncPlayerName.get(); })
            .computed("syncPlayerDmgState", [](const Self& s) { return s.syncPlayerDmgState.get(); })
            .computed("syncPlayerAction", [](const Self& s) { return s.syncPlayerAction.get(); })
            .field("PlayerHealth", &Self::PlayerHealth)
            .field("HeadlightInt", &Self::HeadlightInt)
            .field("HornInt", &Self::HornInt)
            .computed("headLightsOn",
                      [](const Self& s) {
                          // The first lamp stands for them all, since ApplyPlayerActions switches
                          // them together.
                          return !s.HeadLights.empty() && s.HeadLights.front() && s.HeadLights.front()->activeSelf();
                      })
            .computed("hornPlaying",
                      [](const Self& s) { return s.VehicleHorn_AudioSource && s.VehicleHorn_AudioSource->isPlaying(); })
            .computed("damageEffects",
                      [](const Self& s) {
                          // One entry per effect in list order, with false for an empty slot; at
                          // stage 2 a list of three reads true, false, false.
                          nlohmann::json on = nlohmann::json::array();
                          for (GameObject* e : s.DamageEffects) on.push_back(e && e->activeSelf());
                          return on;
                      })
            .computed("wrecked",
                      [](const Self& s) { return s.DestroyedCarChassis && s.DestroyedCarChassis->activeSelf(); })
            .computed("countdowns", [](const Self& s) { return s.countdownsStarted(); })
            .computed("score", [](const Self& s) { return s.score.get(); })
            .computed("busts", [](const Self& s) { return s.busts.get(); })
            .computed("escapes", [](const Self& s) { return s.escapes.get(); })
            .computed("getawaySeconds", [](const Self& s) { return s.getawaySeconds.get(); })
            .computed("role",
                      [](const Self& s) {
                          // With no pursuit round running there is no role, and the field reads as
                          // an empty string.
                          PursuitRound* round = PursuitRound::of(s.engine());
                          return round ? round->roleOf(s.netId()) : std::string();
                      })
            .computed("playerActionsReceived", [](const Self& s) { return s.playerActionsReceived(); })
            .computed("sirenOn", [](const Self& s) { return s.sirenOn.get(); })
            .computed("sirenPlaying",
                      [](const Self& s) { return s.Siren_AudioSource && s.Siren_AudioSource->isPlaying(); })
            .computed("lightBarFlashing", [](const Self& s) { return s.LightBar && s.LightBar->flashing; })
            .computed("startHealth", [](const Self& s) { return s.startHealth(); });
    return &f;
}

}  // namespace ic
