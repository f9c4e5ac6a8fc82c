#pragma once
// The town's in-game UI, on the object "Client_UI": the camera stance's name, timed messages in
// two places, and the pause panel with its respawn and disconnect buttons. It serves whichever
// local vehicle bound it last.
//
// Beside the timed messages it keeps a few short notices ("Ann joined", "Ann left") on the
// "TopCenter" label, each for its own few seconds; a timed message there takes the label while
// it lasts, and the "Center" label, where "Respawning.." shows, is never theirs.

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

#include <string>
#include <vector>

namespace ic {

class Client_Vehicle_Local;
class Client_Vehicle_Manager;
namespace ui {
class Label;
}

class Client_Vehicle_UI : public Component {
    IC_COMPONENT(Client_Vehicle_UI)

public:
    Client_Vehicle_Manager* Client_Manager = nullptr;  // set by the local vehicle
    Client_Vehicle_Local* Client_Local = nullptr;      // likewise
    GameObject* PauseMenuPanel = nullptr;
    ui::Label* CameraStanceIntText = nullptr;
    ui::Label* CenterMessageText = nullptr;
    ui::Label* TopCenterMessageText = nullptr;
    float NoticeSeconds = 4;
    int MaxNotices = 3;
    float NoticeFontSize = 28;

    // The binding of a local vehicle's enabling: the two fields above, and the vehicle's object,
    // by which the UI knows whether that vehicle still exists.
    void Bind(Client_Vehicle_Manager* manager, Client_Vehicle_Local* local);
    // The bound vehicle's components while its object lives, else nullptr: a wrecked car is
    // destroyed when its successor comes, and a disconnect destroys it with nothing to follow.
    Client_Vehicle_Manager* boundManager() const;
    Client_Vehicle_Local* boundLocal() const;

    void PauseMenu(bool active);
    void DisconnectFromGame();
    void OnRespawnPlayer();
    void ChangeCameraStanceText(std::string TextToChange);
    void ShowMessageToPlayer(std::string Message, std::string location, float duration, int FontSize);
    Routine ClearMessage(ui::Label* MessageTextToClear, float duration);
    // A short notice under the others on the "TopCenter" label; the oldest goes when more than
    // MaxNotices are up.
    void ShowNotice(std::string text);
    const std::vector<std::string>& notices() const;

    // Buttons: the pause panel's resume, and the on-screen buttons of a touch screen.
    void ResumeGame();
    void TogglePause();
    void NextCameraStance();
    void HeadLights();
    void StartHorn();
    void StopHorn();
    void ToggleSiren();
    void ResetCar();

    void update() override;
    const Operations* operations() const override;
    const Fields* fields() const override;

private:
    void showNotices();
    bool alive() const;  // a bound vehicle that lives, and its player alive
    struct Notice {
        std::string text;
        double until;
    };
    std::vector<Notice> notices_;
    mutable std::vector<std::string> noticeTexts_;
    double topCenterHeldUntil_ = -1;  // a timed message owns the label until then
    uint64_t boundObjectId_ = 0;
    bool noticesOnLabel_ = false;
    std::string shownNotices_;  // what the notices last wrote on the label
};

}  // namespace ic
