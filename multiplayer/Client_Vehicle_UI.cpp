#include "multiplayer/Client_Vehicle_UI.h"

#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Label.h"

namespace ic {

void Client_Vehicle_UI::PauseMenu(bool active) {
    if (PauseMenuPanel) PauseMenuPanel->setActive(active);
}

void Client_Vehicle_UI::DisconnectFromGame() {
    if (Client_Manager) Client_Manager->OnDisconnectPlayer();
}

void Client_Vehicle_UI::OnRespawnPlayer() {
    if (Client_Manager) Client_Manager->RespawnVehicle();
    if (Client_Local) {
        Client_Local->IsPaused = false;
        Client_Local->HoldCarWhilePaused();
    }
    PauseMenu(false);
}

void Client_Vehicle_UI::ChangeCameraStanceText(std::string TextToChange) {
    if (CameraStanceIntText) CameraStanceIntText->text = std::move(TextToChange);
}

void Client_Vehicle_UI::ShowMessageToPlayer(std::string Message, std::string location, float duration, int FontSize) {
    ui::Label* label = location == "Center" ? CenterMessageText : location == "TopCenter" ? TopCenterMessageText : nullptr;
    if (!label) return;
    label->text = std::move(Message);
    label->fontSize = static_cast<float>(FontSize);
    // Never cancelled: a second message on the same label is wiped by the first one's clear.
    startRoutine(ClearMessage(label, duration));
}

Routine Client_Vehicle_UI::ClearMessage(ui::Label* MessageTextToClear, float duration) {
    co_await WaitSeconds{duration};
    MessageTextToClear->text.clear();
}

void Client_Vehicle_UI::ResumeGame() {
    if (Client_Local && Client_Local->IsPaused) Client_Local->TogglePause();
}
void Client_Vehicle_UI::TogglePause() {
    if (Client_Local) Client_Local->TogglePause();
}
void Client_Vehicle_UI::NextCameraStance() {
    if (Client_Local) Client_Local->NextCameraStance();
}
void Client_Vehicle_UI::HeadLights() {
    if (Client_Manager && Client_Local && Client_Local->isAlive) Client_Manager->RequestPlayerActionSyncing("HeadLights");
}
void Client_Vehicle_UI::StartHorn() {
    if (Client_Manager && Client_Local && Client_Local->isAlive) Client_Manager->RequestPlayerActionSyncing("StartHorn");
}
void Client_Vehicle_UI::StopHorn() {
    if (Client_Manager) Client_Manager->RequestPlayerActionSyncing("StopHorn");
}

const Operations* Client_Vehicle_UI::operations() const {
    static const Operations ops = Operations::of<Client_Vehicle_UI>({{"DisconnectFromGame", &Client_Vehicle_UI::DisconnectFromGame},
                                                                     {"OnRespawnPlayer", &Client_Vehicle_UI::OnRespawnPlayer},
                                                                     {"ResumeGame", &Client_Vehicle_UI::ResumeGame},
                                                                     {"TogglePause", &Client_Vehicle_UI::TogglePause},
                                                                     {"NextCameraStance", &Client_Vehicle_UI::NextCameraStance},
                                                                     {"HeadLights", &Client_Vehicle_UI::HeadLights},
                                                                     {"StartHorn", &Client_Vehicle_UI::StartHorn},
                                                                     {"StopHorn", &Client_Vehicle_UI::StopHorn}});
    return &ops;
}

}  // namespace ic
