/*
 * Drives the lobby screen and hands the player's choices to the network manager. The name and the
 * car reach the manager through the PrefStore, so they must be stored before a host or join
 * starts; the address, port, night and mode are set on it directly. Each way into a game settles
 * the name first and clears this menu's own refusal before the manager starts. Every frame, update
 * shows that refusal or else the manager's message, and the buttons that fit the state of the
 * connection.
 */
#include "multiplayer/ZRK_MenuManager.h"

#include "common/Names.h"
#include "multiplayer/LobbyRecentServers.h"
#include "multiplayer/LobbyServerList.h"
#include "multiplayer/PlayerName.h"
#include "multiplayer/ServerAddress.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"

namespace ic {

// Lists methods without arguments; those that need a row, a vehicle number or an input field are
// not reachable by name here.
const Operations* ZRK_MenuManager::operations() const {
    static const Operations ops = Operations::of<ZRK_MenuManager>({
        {"ReferenceChecks", &ZRK_MenuManager::ReferenceChecks},
        {"OnMenuLoaded", &ZRK_MenuManager::OnMenuLoaded},
        {"AssignplayerName", &ZRK_MenuManager::AssignplayerName},
        {"StartupHost", &ZRK_MenuManager::StartupHost},
        {"JoinGame", &ZRK_MenuManager::JoinGame},
        {"SetIPAddress", &ZRK_MenuManager::SetIPAddress},
        {"SetPort", &ZRK_MenuManager::SetPort},
        {"QuitGame", &ZRK_MenuManager::QuitGame},
        {"backtomenu", &ZRK_MenuManager::backtomenu},
        {"Reconnect", &ZRK_MenuManager::Reconnect},
        {"CancelJoin", &ZRK_MenuManager::CancelJoin},
        {"TimeOfDayDay", &ZRK_MenuManager::TimeOfDayDay},
        {"TimeOfDayNight", &ZRK_MenuManager::TimeOfDayNight},
        {"ModeFreeDrive", &ZRK_MenuManager::ModeFreeDrive},
        {"ModePursuit", &ZRK_MenuManager::ModePursuit},
    });
    return &ops;
}

const Fields* ZRK_MenuManager::fields() const {
    static const Fields f =
        Fields::of<ZRK_MenuManager>()
            .computed("NetworkManager", [](const ZRK_MenuManager& m) { return m.NetworkManager != nullptr; })
            .computed("Current_PreviewPrefab",
                      [](const ZRK_MenuManager& m) -> nlohmann::json {
                          // The lambda names its return type because one branch gives a JSON null
                          // and the other a string.
                          if (!m.Current_PreviewPrefab) return nullptr;
                          return m.Current_PreviewPrefab->name();
                      })
            .computed("PreviewIndex", [](const ZRK_MenuManager& m) { return m.previewIndex(); })
            .computed("TownNight", [](const ZRK_MenuManager& m) { return m.storedNight(); })
            .computed("TownMode",
                      [](const ZRK_MenuManager& m) {
                          return townModeName(m.storedPursuit() ? TownMode::Pursuit : TownMode::FreeDrive);
                      })
            .field("Preview_Prefabs", &ZRK_MenuManager::Preview_Prefabs)
            .field("Vehicle_Figures", &ZRK_MenuManager::Vehicle_Figures);
    return &f;
}

std::string ZRK_MenuManager::storedName() const {
    PrefStore* store = engine().prefs();
    return store ? store->getString(keys::PlayerName) : std::string();
}

// Without a store this is vehicle 0, the first in the list. The number is not checked here;
// InstatiatePreviewPrefab does that.
int ZRK_MenuManager::storedVehicle() const {
    PrefStore* store = engine().prefs();
    return store ? store->getInt(keys::ChosenVehicle) : 0;
}

bool ZRK_MenuManager::storedNight() const {
    PrefStore* store = engine().prefs();
    // Exactly 1 means night, so any other stored number reads as day.
    return store && store->getInt(keys::TownNight) == 1;
}

bool ZRK_MenuManager::storedPursuit() const {
    PrefStore* store = engine().prefs();
    return store && store->getInt(keys::TownMode) == 1;
}

// ---- menu start ---------------------------------------------------------------------------

void ZRK_MenuManager::onEnable() {
    // ReferenceChecks puts up the texts for a missing name first; OnMenuLoaded then fills in a
    // stored one, and leaves those texts alone when there is none.
    ReferenceChecks();
    OnMenuLoaded();
}

void ZRK_MenuManager::ReferenceChecks() {
    // The field stays empty, so that its hint shows and nothing but a typed name is a name.
    PlayerNameInputField->placeholder = kNoNameField;
    if (storedName() == "") {
        PlayerNameText->text = kNoNameLabel;
        PlayerNameInputField->setText("");
    }
}

void ZRK_MenuManager::OnMenuLoaded() {
    // Cleared before the search, so that a failed one leaves null and not a pointer from an
    // earlier start of the menu.
    NetworkManager = nullptr;
    if (GameObject* o = engine().find(ZRK_NetworkManager::kObjectName))
        NetworkManager = o->getComponent<ZRK_NetworkManager>();
    if (!NetworkManager) engine().log().error("ZRK_MenuManager: no {} in the scene", ZRK_NetworkManager::kObjectName);
    InstatiatePreviewPrefab(storedVehicle());
    AssignplayerName();
    PrefStore* store = engine().prefs();
    // With no address stored yet, the field keeps the text it came with.
    if (store && store->hasKey(keys::LastAddress)) IpAdressInputField->setText(store->getString(keys::LastAddress));
    showTimeOfDay(storedNight());
    showMode(storedPursuit());
}

// Does nothing for an empty stored name, so the "not set" label from ReferenceChecks stays up.
void ZRK_MenuManager::AssignplayerName() {
    std::string name = storedName();
    if (name != "") {
        PlayerNameText->text = name;
        PlayerNameInputField->setText(name);
    }
}

// ---- name and vehicle ------------------------------------------------------------------------

void ZRK_MenuManager::OnNameEntered(ui::InputField& Input) {
    // The check has three outcomes: a name with a problem is turned down and nothing is stored; an
    // empty name is stored but its problem is still shown; a name without a problem is stored and
    // clears the refusal.
    const PlayerNameCheck check = checkPlayerName(Input.text());
    if (!check.problem.empty() && !check.name.empty()) {
        // The stored name stays; the field keeps what was typed, for the player to mend.
        engine().log().warning("ZRK_MenuManager: the name typed is not taken: {}", check.problem);
        refuse(check.problem);
        return;
    }
    // A cleared field (or one of spaces) stores the empty name: no name, until one is typed.
    if (PrefStore* store = engine().prefs()) store->setString(keys::PlayerName, check.name);
    // The field takes the checked form of the name, so that what it shows and what the store holds
    // are the same.
    Input.setText(check.name);
    PlayerNameText->text = check.name.empty() ? kNoNameLabel : check.name;
    if (check.name.empty())
        refuse(check.problem);
    else
        mendRefusal();
}

// Stores the number even if no preview can be made of it; the server checks the choice again
// before it makes a car.
void ZRK_MenuManager::SelectVehicle(int Selected) {
    if (PrefStore* store = engine().prefs()) store->setInt(keys::ChosenVehicle, Selected);
    InstatiatePreviewPrefab(Selected);
}

void ZRK_MenuManager::InstatiatePreviewPrefab(int SelectedPreview) {
    // The old preview goes before the new number is checked, so a bad number leaves an empty spot
    // and not the previous car.
    if (Current_PreviewPrefab) {
        engine().destroy(*Current_PreviewPrefab);
        Current_PreviewPrefab = nullptr;
    }
    // Stays -1 unless a preview is really made, so previewIndex never names a car that is not on
    // display.
    previewIndex_ = -1;
    // A number from an old store or a stranger's edit must not index past the list: the display
    // stays empty and the log says why.
    if (SelectedPreview < 0 || SelectedPreview >= static_cast<int>(Preview_Prefabs.size())) {
        engine().log().error("ZRK_MenuManager: there is no vehicle number {} to preview ({} vehicles)", SelectedPreview,
                             Preview_Prefabs.size());
        return;
    }
    // The preview takes both place and heading from the spawn point.
    const Transform& spot = Preview_SpawnPoint->transform();
    Current_PreviewPrefab = engine().instantiate(Preview_Prefabs[static_cast<size_t>(SelectedPreview)], spot.position(),
                                                 spot.rotation());
    // If the template could not be made, the index is still -1 and the call below marks no button.
    if (Current_PreviewPrefab) previewIndex_ = SelectedPreview;
    showChosenVehicle(previewIndex_);
}

namespace {

// Puts up with a missing button or a button without a "Chosen" child, and touches the mark only
// when its state differs.
void markChosen(GameObject* button, bool chosen) {
    if (!button) return;
    if (GameObject* mark = button->findChild("Chosen"); mark && mark->activeSelf() != chosen) mark->setActive(chosen);
}

}  // namespace

// Marks one button and unmarks the rest. With index -1 no button matches and the figures go blank;
// an index past the end of Vehicle_Figures also gives blank text, so that list may be shorter than
// the buttons.
void ZRK_MenuManager::showChosenVehicle(int index) {
    for (size_t i = 0; i < VehicleButtons.size(); ++i) markChosen(VehicleButtons[i], static_cast<int>(i) == index);
    if (!VehicleFiguresText) return;
    const bool known = index >= 0 && index < static_cast<int>(Vehicle_Figures.size());
    VehicleFiguresText->text = known ? Vehicle_Figures[static_cast<size_t>(index)] : "";
}

// ---- the town's time of day ------------------------------------------------------------------

void ZRK_MenuManager::TimeOfDayDay() { chooseTimeOfDay(false); }

void ZRK_MenuManager::TimeOfDayNight() { chooseTimeOfDay(true); }

// Changes the store and the buttons alone; StartupHost reads the choice back from the store when a
// game is hosted.
void ZRK_MenuManager::chooseTimeOfDay(bool night) {
    if (PrefStore* store = engine().prefs()) store->setInt(keys::TownNight, night ? 1 : 0);
    showTimeOfDay(night);
}

void ZRK_MenuManager::showTimeOfDay(bool night) {
    markChosen(TimeOfDayDayButton, !night);
    markChosen(TimeOfDayNightButton, night);
}

// ---- the game a hosted town has --------------------------------------------------------------

void ZRK_MenuManager::ModeFreeDrive() { chooseMode(false); }

void ZRK_MenuManager::ModePursuit() { chooseMode(true); }

// Works as chooseTimeOfDay does: the stored 1 or 0 is what storedPursuit reads when hosting.
void ZRK_MenuManager::chooseMode(bool pursuit) {
    if (PrefStore* store = engine().prefs()) store->setInt(keys::TownMode, pursuit ? 1 : 0);
    showMode(pursuit);
}

void ZRK_MenuManager::showMode(bool pursuit) {
    markChosen(ModeFreeDriveButton, !pursuit);
    markChosen(ModePursuitButton, pursuit);
}

// ---- host, join, quit ------------------------------------------------------------------------

void ZRK_MenuManager::StartupHost() {
    // Checked before anything else, so a refused name leaves a join under way and the manager's
    // settings as they were.
    if (refuseWithoutName(kNoNameHostError)) return;
    SetPort();
    // A join still under way is given up before this process becomes a host.
    if (NetworkManager->isClientActive()) NetworkManager->stopClient();
    // What the town's players and the LAN server list will see.
    NetworkManager->night = storedNight();
    // Mode and night must both be set before the host starts, because the town's server objects
    // take them from the manager as the scene starts.
    NetworkManager->Mode = storedPursuit() ? TownMode::Pursuit : TownMode::FreeDrive;
    mendRefusal();
    NetworkManager->startHostFromLobby();
}

// Returns true when the caller must stop. On false, the name in the field is valid and has been
// handed to the store if it differed.
bool ZRK_MenuManager::refuseWithoutName(const char* noNameError) {
    const PlayerNameCheck check = checkPlayerName(PlayerNameInputField->text());
    if (check.problem.empty()) {
        // What the field shows is the name the game goes by, ended edit or not.
        if (check.name != storedName()) OnNameEntered(*PlayerNameInputField);
        return false;
    }
    // An empty field gets the caller's wording for hosting or joining; a name that was typed gets
    // the reason it was turned down.
    if (check.name.empty()) {
        engine().log().error("{}", noNameError);
        refuse(noNameError);
    } else {
        engine().log().error("ZRK_MenuManager: the name '{}' is not taken: {}", check.name, check.problem);
        refuse(check.problem);
    }
    return true;
}

void ZRK_MenuManager::refuse(const std::string& why) { refusal_ = why; }

void ZRK_MenuManager::mendRefusal() { refusal_.clear(); }

void ZRK_MenuManager::JoinGame() {
    if (refuseWithoutName(kNoNameJoinError)) return;
    std::string why;
    const std::optional<ServerAddress> typed = parseServerAddress(IpAdressInputField->text(), why);
    if (!typed) {
        engine().log().warning("ZRK_MenuManager: no join to '{}': {}", IpAdressInputField->text(), why);
        refuse(why);
        return;
    }
    // A typed address without a port is remembered with the game port, 7777.
    rememberAddress(formatServerAddress(typed->host, typed->port.value_or(kGamePort), kGamePort));
    // Reads the field again, which rememberAddress has just rewritten in its formatted form.
    SetIPAddress();
    SetPort();
    // Must come after SetPort, which puts the default in. For a typed port of 7800 the manager
    // gets 7777 and then 7800; the other way round the typed port would be lost.
    if (typed->port) NetworkManager->setNetworkPort(*typed->port);
    mendRefusal();
    NetworkManager->startClientFromLobby();
}

// When the field holds no address, the manager keeps the one it had.
void ZRK_MenuManager::SetIPAddress() {
    std::string why;
    if (const std::optional<ServerAddress> typed = parseServerAddress(IpAdressInputField->text(), why))
        NetworkManager->setNetworkAddress(typed->host);
    else
        engine().log().warning("ZRK_MenuManager: the address field holds no address: {}", why);
}

// Called before the connection is tried, so an address is kept even if the join then fails.
void ZRK_MenuManager::rememberAddress(const std::string& address) {
    IpAdressInputField->setText(address);
    if (PrefStore* store = engine().prefs()) store->setString(keys::LastAddress, address);
}

void ZRK_MenuManager::CancelJoin() {
    // A host's own client is active too, so an active server means that there is no join to
    // cancel.
    if (!NetworkManager || !NetworkManager->isClientActive() || NetworkManager->serverActive()) {
        engine().log().warning("ZRK_MenuManager: there is no join under way to cancel");
        return;
    }
    NetworkManager->cancelJoin();
}

void ZRK_MenuManager::SetPort() { NetworkManager->setNetworkPort(kGamePort); }

void ZRK_MenuManager::QuitGame() {
    // Without an Input service the engine itself is asked to quit.
    if (Input* input = engine().service<Input>())
        input->quit();
    else
        engine().requestQuit();
}

void ZRK_MenuManager::backtomenu() {
    // A client still trying to connect would otherwise carry on into the town from the menu.
    if (NetworkManager && NetworkManager->isClientActive()) NetworkManager->stopClient();
    engine().loadScene(MenuScene);
}

// ---- other ways into a game ------------------------------------------------------------------

void ZRK_MenuManager::JoinListedServer(int row) {
    const LanServer* s = ServerList ? ServerList->server(row) : nullptr;
    // The name is checked last: a click on an empty row, or one without a manager, then stops
    // without changing the refusal on screen.
    if (!s || !NetworkManager || refuseWithoutName(kNoNameJoinError)) return;
    // Cleared before the version check, because a refusal left standing would cover the version
    // message that the manager shows below.
    mendRefusal();
    if (!ServerList->compatible(*s)) {
        engine().log().warning("ZRK_MenuManager: {} at {} runs version {}, not ours", s->info.name, s->address,
                               s->info.version);
        NetworkManager->showLobbyMessage(NetworkManager->versionMessage(s->info.version));
        return;
    }
    // Placed after the version check, so a server of another version does not become the last
    // address.
    rememberAddress(formatServerAddress(s->address, s->info.gamePort, kGamePort));
    NetworkManager->joinFromLobby(s->address, s->info.gamePort, s->info.name);
}

// Makes no version check of its own; if the server turns this version down, the manager's
// onClientDisconnect says so.
void ZRK_MenuManager::JoinRecentServer(int row) {
    const RecentServer* s = RecentServerList ? RecentServerList->server(row) : nullptr;
    if (!s || !NetworkManager || refuseWithoutName(kNoNameJoinError)) return;
    rememberAddress(formatServerAddress(s->address, s->port, kGamePort));
    mendRefusal();
    NetworkManager->joinFromLobby(s->address, s->port, s->name);
}

void ZRK_MenuManager::Reconnect() {
    // The offer is tested here as well as on the button, since this method can also be called by
    // name.
    if (!NetworkManager || !NetworkManager->reconnectOffered()) {
        engine().log().warning("ZRK_MenuManager: there is no lost game to reconnect to");
        return;
    }
    const ZRK_NetworkManager::JoinedGame game = NetworkManager->lastGame();
    // As the player was in that game, whatever was chosen in the lobby since.
    if (PrefStore* store = engine().prefs()) {
        store->setString(keys::PlayerName, game.playerName);
        store->setInt(keys::ChosenVehicle, game.vehicle);
    }
    // Both the name and the preview are refreshed after the store has been written, as
    // AssignplayerName takes the name from there. The name field is not checked on this path: the
    // name is the one last played with.
    AssignplayerName();
    InstatiatePreviewPrefab(game.vehicle);
    rememberAddress(formatServerAddress(game.address, game.port, kGamePort));
    mendRefusal();
    NetworkManager->joinFromLobby(game.address, game.port, game.serverName);
}

// ---- the lobby's message -----------------------------------------------------------------------

void ZRK_MenuManager::update() {
    // Comes before the test for a manager, so this menu's refusals show even when the scene has
    // none.
    showLobbyMessage();
    if (!NetworkManager) return;
    // Sets the state only when it changes, as this runs every frame.
    auto show = [](GameObject* o, bool on) {
        if (o && o->activeSelf() != on) o->setActive(on);
    };
    show(ReconnectButton, NetworkManager->reconnectOffered());
    // Shown while a client without a server is active in this lobby; a host has nothing to cancel.
    show(CancelJoinButton, NetworkManager->isClientActive() && !NetworkManager->serverActive());
}

void ZRK_MenuManager::showLobbyMessage() {
    if (!LobbyMessageText) return;
    // What this lobby turned down goes with it; the network's word outlives the scene.
    const std::string message = !refusal_.empty() ? refusal_ : NetworkManager ? NetworkManager->lobbyMessage() : "";
    if (LobbyMessageText->text != message) LobbyMessageText->text = message;
    // An empty message hides the whole label object, not just its text.
    LobbyMessageText->gameObject().setActive(!message.empty());
}

}  // namespace ic
