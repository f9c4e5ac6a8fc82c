#pragma once
// The lobby's menu: the player's name, the vehicle choice with its preview on the display spot,
// and the host, join and quit buttons; beyond those, joins from the LAN server list and the
// recent servers, the way back into a game whose connection was lost, a join stopped while it
// connects, and the town's time of day and game (free drive or pursuit) for a game this player
// hosts. Everything it remembers
// lives in the store (name, car, the last address joined, day or night); the network manager
// is found again by name every time the menu starts.
//
// A name follows checkPlayerName (multiplayer/PlayerName.h) and an address parseServerAddress
// (multiplayer/ServerAddress.h); what they turn down is said on the lobby's message line.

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
    // The name field's hint while it is empty: drawn, never taken for a name.
    static constexpr const char* kNoNameField = "Set a name!";
    static constexpr const char* kDefaultAddress = "localhost";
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
    // Shown while a join is under way, to stop it.
    GameObject* CancelJoinButton = nullptr;
    // The vehicle buttons in vehicle order, and the day and night buttons: the chosen one shows
    // its child "Chosen".
    std::vector<GameObject*> VehicleButtons;
    GameObject* TimeOfDayDayButton = nullptr;
    GameObject* TimeOfDayNightButton = nullptr;
    GameObject* ModeFreeDriveButton = nullptr;
    GameObject* ModePursuitButton = nullptr;
    // Each vehicle's drive, top speed and 0-100 km/h, shown beside the choice.
    std::vector<std::string> Vehicle_Figures;
    ui::Label* VehicleFiguresText = nullptr;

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
    // Stops a join that has not reached its game; the lobby stays.
    void CancelJoin();
    // The town a game hosted from here has: by day or by night.
    void TimeOfDayDay();
    void TimeOfDayNight();
    // What a game hosted from here is: a free drive, or an online pursuit.
    void ModeFreeDrive();
    void ModePursuit();

    int previewIndex() const { return previewIndex_; }

private:
    std::string storedName() const;
    int storedVehicle() const;
    bool storedNight() const;
    bool storedPursuit() const;
    void showLobbyMessage();
    // Host and join go only with a valid name in the field (then also the stored one); else the
    // log gets `noNameError` (or the reason) and the screen the reason.
    bool refuseWithoutName(const char* noNameError);
    // Says why on the message line, over the network's word, until the cause is mended or a
    // join starts (mendRefusal).
    void refuse(const std::string& why);
    void mendRefusal();
    // Shows the address and keeps it for the next time the lobby opens.
    void rememberAddress(const std::string& address);
    void showChosenVehicle(int index);
    void showTimeOfDay(bool night);
    void chooseTimeOfDay(bool night);
    void showMode(bool pursuit);
    void chooseMode(bool pursuit);

    int previewIndex_ = -1;
    std::string refusal_;  // what this menu turned down, shown on the message line
};

}  // namespace ic
