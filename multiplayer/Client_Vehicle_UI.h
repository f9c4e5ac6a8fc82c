#pragma once
// The town's in-game UI, on the object "Client_UI": the camera stance's name, timed messages in
// two places, and the pause panel with its respawn and disconnect buttons. It serves whichever
// local vehicle bound it last.

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

#include <string>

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

    void PauseMenu(bool active);
    void DisconnectFromGame();
    void OnRespawnPlayer();
    void ChangeCameraStanceText(std::string TextToChange);
    void ShowMessageToPlayer(std::string Message, std::string location, float duration, int FontSize);
    Routine ClearMessage(ui::Label* MessageTextToClear, float duration);

    // Buttons: the pause panel's resume, and the on-screen buttons of a touch screen.
    void ResumeGame();
    void TogglePause();
    void NextCameraStance();
    void HeadLights();
    void StartHorn();
    void StopHorn();

    const Operations* operations() const override;
};

}  // namespace ic
