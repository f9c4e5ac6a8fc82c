#include "multiplayer/ZRK_MenuManager.h"

#include "game/Session.h"
#include "multiplayer/LobbyRecentServers.h"
#include "multiplayer/LobbyServerList.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"

namespace ic {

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
    });
    return &ops;
}

const Fields* ZRK_MenuManager::fields() const {
    static const Fields f = Fields::of<ZRK_MenuManager>()
                                .computed("NetworkManager", [](const ZRK_MenuManager& m) { return m.NetworkManager != nullptr; })
                                .computed("Current_PreviewPrefab",
                                          [](const ZRK_MenuManager& m) -> nlohmann::json {
                                              if (!m.Current_PreviewPrefab) return nullptr;
                                              return m.Current_PreviewPrefab->name();
                                          })
                                .computed("PreviewIndex", [](const ZRK_MenuManager& m) { return m.previewIndex(); })
                                .field("Preview_Prefabs", &ZRK_MenuManager::Preview_Prefabs);
    return &f;
}

std::string ZRK_MenuManager::storedName() const {
    PrefStore* store = engine().prefs();
    return store ? store->getString(keys::PlayerName) : std::string();
}

int ZRK_MenuManager::storedVehicle() const {
    PrefStore* store = engine().prefs();
    return store ? store->getInt(keys::ChosenVehicle) : 0;
}

// ---- menu start ---------------------------------------------------------------------------

void ZRK_MenuManager::onEnable() {
    ReferenceChecks();
    OnMenuLoaded();
}

void ZRK_MenuManager::ReferenceChecks() {
    if (storedName() == "") {
        PlayerNameText->text = kNoNameLabel;
        PlayerNameInputField->setText(kNoNameField);
    }
}

void ZRK_MenuManager::OnMenuLoaded() {
    NetworkManager = nullptr;
    if (GameObject* o = engine().find(ZRK_NetworkManager::kObjectName)) NetworkManager = o->getComponent<ZRK_NetworkManager>();
    if (!NetworkManager) engine().log().error("ZRK_MenuManager: no {} in the scene", ZRK_NetworkManager::kObjectName);
    InstatiatePreviewPrefab(storedVehicle());
    AssignplayerName();
}

void ZRK_MenuManager::AssignplayerName() {
    std::string name = storedName();
    if (name != "") {
        PlayerNameText->text = name;
        PlayerNameInputField->setText(name);
    }
}

// ---- name and vehicle ------------------------------------------------------------------------

void ZRK_MenuManager::OnNameEntered(ui::InputField& Input) {
    if (PrefStore* store = engine().prefs()) store->setString(keys::PlayerName, Input.text());
    PlayerNameText->text = storedName();
}

void ZRK_MenuManager::SelectVehicle(int Selected) {
    if (PrefStore* store = engine().prefs()) store->setInt(keys::ChosenVehicle, Selected);
    InstatiatePreviewPrefab(Selected);
}

void ZRK_MenuManager::InstatiatePreviewPrefab(int SelectedPreview) {
    if (Current_PreviewPrefab) {
        engine().destroy(*Current_PreviewPrefab);
        Current_PreviewPrefab = nullptr;
    }
    previewIndex_ = -1;
    // A number from an old store or a stranger's edit must not index past the list: the display
    // stays empty and the log says why.
    if (SelectedPreview < 0 || SelectedPreview >= static_cast<int>(Preview_Prefabs.size())) {
        engine().log().error("ZRK_MenuManager: there is no vehicle number {} to preview ({} vehicles)", SelectedPreview,
                             Preview_Prefabs.size());
        return;
    }
    const Transform& spot = Preview_SpawnPoint->transform();
    Current_PreviewPrefab = engine().instantiate(Preview_Prefabs[static_cast<size_t>(SelectedPreview)], spot.position(), spot.rotation());
    if (Current_PreviewPrefab) previewIndex_ = SelectedPreview;
}

// ---- host, join, quit ------------------------------------------------------------------------

void ZRK_MenuManager::StartupHost() {
    if (storedName() == "") {
        engine().log().error(kNoNameHostError);
        return;
    }
    SetPort();
    if (NetworkManager->isClientActive()) NetworkManager->stopClient();
    NetworkManager->startHostFromLobby();
}

bool ZRK_MenuManager::refuseWithoutName() {
    if (storedName() != "") return false;
    engine().log().error(kNoNameJoinError);
    return true;
}

void ZRK_MenuManager::JoinGame() {
    if (refuseWithoutName()) return;
    SetIPAddress();
    SetPort();
    NetworkManager->startClientFromLobby();
}

void ZRK_MenuManager::SetIPAddress() { NetworkManager->setNetworkAddress(IpAdressInputField->text()); }

void ZRK_MenuManager::SetPort() { NetworkManager->setNetworkPort(kGamePort); }

void ZRK_MenuManager::QuitGame() {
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
    if (!s || !NetworkManager || refuseWithoutName()) return;
    if (!ServerList->compatible(*s)) {
        engine().log().warning("ZRK_MenuManager: {} at {} runs version {}, not ours", s->info.name, s->address,
                               s->info.version);
        NetworkManager->showLobbyMessage(NetworkManager->versionMessage(s->info.version));
        return;
    }
    IpAdressInputField->setText(s->address);
    NetworkManager->joinFromLobby(s->address, s->info.gamePort, s->info.name);
}

void ZRK_MenuManager::JoinRecentServer(int row) {
    const RecentServer* s = RecentServerList ? RecentServerList->server(row) : nullptr;
    if (!s || !NetworkManager || refuseWithoutName()) return;
    IpAdressInputField->setText(s->address);
    NetworkManager->joinFromLobby(s->address, s->port, s->name);
}

void ZRK_MenuManager::Reconnect() {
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
    AssignplayerName();
    InstatiatePreviewPrefab(game.vehicle);
    IpAdressInputField->setText(game.address);
    NetworkManager->joinFromLobby(game.address, game.port, game.serverName);
}

// ---- the lobby's message -----------------------------------------------------------------------

void ZRK_MenuManager::update() {
    showLobbyMessage();
    if (ReconnectButton && NetworkManager && ReconnectButton->activeSelf() != NetworkManager->reconnectOffered())
        ReconnectButton->setActive(NetworkManager->reconnectOffered());
}

void ZRK_MenuManager::showLobbyMessage() {
    if (!LobbyMessageText || !NetworkManager) return;
    std::string message = NetworkManager->lobbyMessage();
    if (LobbyMessageText->text != message) LobbyMessageText->text = message;
    LobbyMessageText->gameObject().setActive(!message.empty());
}

}  // namespace ic
