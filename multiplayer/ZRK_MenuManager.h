#pragma once
// The lobby's menu: the player's name, the vehicle choice with its preview on the display spot,
// and the host, join and quit buttons; beyond those, joins from the LAN server list and the
// recent servers, and the way back into a game whose connection was lost. Everything it
// remembers lives in the store; the network manager is found again by name every time the
// menu starts.

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace ic {

class LobbyRecentServers;
class LobbyServerList;
class ZRK_NetworkManager;
namespace ui {
class InputField;
class Label;
}  // namespace ui

class ZRK_MenuManager : public Component {
    IC_COMPONENT(ZRK_MenuManager)
public:
    static constexpr int kGamePort = 7777;
    static constexpr const char* kNoNameLabel = "Name not set!";
    static constexpr const char* kNoNameField = "Set a name!";
    static constexpr const char* kNoNameHostError = "Cant host a game when no name is chosen!";
    static constexpr const char* kNoNameJoinError = "Cant join a game when no name is chosen!";

    ZRK_NetworkManager* NetworkManager = nullptr;  // set at menu start
    ui::InputField* IpAdressInputField = nullptr;
    ui::InputField* PlayerNameInputField = nullptr;
    ui::Label* PlayerNameText = nullptr;
    std::vector<std::string> Preview_Prefabs;  // template names, in the order of the manager's PlayerPrefabs
    GameObject* Preview_SpawnPoint = nullptr;
    GameObject* Current_PreviewPrefab = nullptr;
    // What the network is doing for this lobby: connecting, or why the last game ended.
    ui::Label* LobbyMessageText = nullptr;
    // The scene the back button returns to.
    std::string MenuScene = "mainmanu";
    // The games on the local network, the servers joined lately, and the button that goes back
    // into the last game after its connection was lost (shown only then).
    LobbyServerList* ServerList = nullptr;
    LobbyRecentServers* RecentServerList = nullptr;
    GameObject* ReconnectButton = nullptr;

    void onEnable() override;
    void update() override;
    const Operations* operations() const override;
    const Fields* fields() const override;

    void ReferenceChecks();
    void OnMenuLoaded();
    void AssignplayerName();
    void OnNameEntered(ui::InputField& Input);
    void SelectVehicle(int Selected);
    void InstatiatePreviewPrefab(int SelectedPreview);
    void StartupHost();
    void JoinGame();
    void SetIPAddress();
    void SetPort();
    void QuitGame();
    void backtomenu();
    // A row of the LAN list or of the recent servers; a server of another version is refused
    // here, with a message, without a connection.
    void JoinListedServer(int row);
    void JoinRecentServer(int row);
    // The last game again, as the player was in it: the same server, name and car.
    void Reconnect();

    int previewIndex() const { return previewIndex_; }

private:
    std::string storedName() const;
    int storedVehicle() const;
    void showLobbyMessage();
    bool refuseWithoutName();

    int previewIndex_ = -1;
};

}  // namespace ic
