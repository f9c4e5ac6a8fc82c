/*
 * Passes button presses on to the bound vehicle, and shares one top label between timed messages
 * and short notices. Bind stores the components with their object's id, and the handlers reach
 * them through boundManager and boundLocal, which look that id up again. ShowMessageToPlayer
 * writes a label and starts a routine that clears it; on the top label it also moves
 * topCenterHeldUntil_, which keeps showNotices off until then. update drops notices whose time is
 * over and redraws when the label and the list no longer agree.
 */
#include "multiplayer/Client_Vehicle_UI.h"

#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_Reset.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace ic {

void Client_Vehicle_UI::Bind(Client_Vehicle_Manager* manager, Client_Vehicle_Local* local) {
    Client_Manager = manager;
    Client_Local = local;
    // The manager's object gives the id, the local's object if there is no manager, and 0 stands
    // for nothing bound. Both pointers are later judged by this one id, so they must belong to the
    // same object.
    boundObjectId_ = manager ? manager->gameObject().id() : local ? local->gameObject().id() : 0;
}

Client_Vehicle_Manager* Client_Vehicle_UI::boundManager() const {
    // The stored pointer stays non-null after its object is gone, so the id is looked up instead
    // of testing the pointer. An object that is still found but already marked destroyed counts as
    // gone too.
    GameObject* o = boundObjectId_ ? engine().findById(boundObjectId_) : nullptr;
    return o && !o->destroyed() ? Client_Manager : nullptr;
}

Client_Vehicle_Local* Client_Vehicle_UI::boundLocal() const {
    GameObject* o = boundObjectId_ ? engine().findById(boundObjectId_) : nullptr;
    return o && !o->destroyed() ? Client_Local : nullptr;
}

void Client_Vehicle_UI::PauseMenu(bool active) {
    if (PauseMenuPanel) PauseMenuPanel->setActive(active);
}

void Client_Vehicle_UI::DisconnectFromGame() {
    if (auto* manager = boundManager()) manager->OnDisconnectPlayer();
}

void Client_Vehicle_UI::OnRespawnPlayer() {
    if (auto* manager = boundManager()) manager->RespawnVehicle();
    // Looked up after the respawn call, so a car destroyed by that call is not touched here; the
    // panel closes either way. IsPaused is cleared first because HoldCarWhilePaused is to run with
    // the pause already over.
    if (auto* local = boundLocal()) {
        local->IsPaused = false;
        local->HoldCarWhilePaused();
    }
    PauseMenu(false);
}

void Client_Vehicle_UI::ChangeCameraStanceText(std::string TextToChange) {
    if (CameraStanceIntText) CameraStanceIntText->text = std::move(TextToChange);
}

void Client_Vehicle_UI::ShowMessageToPlayer(std::string Message, std::string location, float duration, int FontSize) {
    // A location other than these two gives no label, and the message is dropped, as it is when
    // the label was not set.
    ui::Label* label = location == "Center"      ? CenterMessageText
                       : location == "TopCenter" ? TopCenterMessageText
                                                 : nullptr;
    if (!label) return;
    label->text = std::move(Message);
    label->fontSize = static_cast<float>(FontSize);
    if (label == TopCenterMessageText) {
        // The hold is extended but not shortened: a 5 s message at time 10 holds the label until
        // 15, and a 2 s one at 11 leaves that at 15.
        topCenterHeldUntil_ = std::max(topCenterHeldUntil_, engine().time().time() + duration);
        // The text is now the message's, so an empty notice list must not wipe it as its own.
        noticesOnLabel_ = false;
    }
    // Never cancelled: a second message on the same label is wiped by the first one's clear.
    startRoutine(ClearMessage(label, duration));
}

Routine Client_Vehicle_UI::ClearMessage(ui::Label* MessageTextToClear, float duration) {
    co_await WaitSeconds{duration};
    MessageTextToClear->text.clear();
}

void Client_Vehicle_UI::ShowNotice(std::string text) {
    // The trimming below takes from the front, where the oldest is: with MaxNotices 3 a fourth
    // notice pushes out the first, even before its time. The floor of 1 keeps the newest when
    // MaxNotices is 0 or negative.
    notices_.push_back({std::move(text), engine().time().time() + NoticeSeconds});
    while (static_cast<int>(notices_.size()) > std::max(1, MaxNotices)) notices_.erase(notices_.begin());
    showNotices();
}

const std::vector<std::string>& Client_Vehicle_UI::notices() const {
    // The returned reference is to a cache rebuilt here, so its contents change at the next call.
    noticeTexts_.clear();
    for (const Notice& n : notices_) noticeTexts_.push_back(n.text);
    return noticeTexts_;
}

void Client_Vehicle_UI::update() {
    double now = engine().time().time();
    size_t before = notices_.size();
    // Notices age even while a message holds the label: one due to end at 14 under a hold until 15
    // is not seen after it.
    std::erase_if(notices_, [now](const Notice& n) { return n.until <= now; });
    if (now < topCenterHeldUntil_) return;
    // A timed message's clear, due in the frame its time ends, may come after the notices took
    // the label back: what is on it is then no longer theirs.
    bool wiped = noticesOnLabel_ && TopCenterMessageText && TopCenterMessageText->text != shownNotices_;
    // The middle test catches a mismatch both ways: notices waiting but not on the label (false ==
    // false), or still on it with none left (true == true).
    if (notices_.size() != before || noticesOnLabel_ == notices_.empty() || wiped) showNotices();
}

void Client_Vehicle_UI::showNotices() {
    // Nothing is lost by returning during a hold: the notices stay in the list and update shows
    // those still current once it ends.
    if (!TopCenterMessageText || engine().time().time() < topCenterHeldUntil_) return;
    if (notices_.empty()) {
        // Only what the notices put there: a timed message clears itself.
        if (noticesOnLabel_) TopCenterMessageText->text.clear();
        noticesOnLabel_ = false;
        return;
    }
    std::string text;
    for (const Notice& n : notices_) text += (text.empty() ? "" : "\n") + n.text;
    // Kept so that update can tell whether something else has since changed the label; it has to
    // be copied before the text is moved away.
    shownNotices_ = text;
    TopCenterMessageText->text = std::move(text);
    TopCenterMessageText->fontSize = NoticeFontSize;
    noticesOnLabel_ = true;
}

// The buttons reach the bound vehicle only while it exists: between a disconnect and the lobby
// the fields still name the destroyed car.
void Client_Vehicle_UI::ResumeGame() {
    // Toggling without the IsPaused test would pause a game that is already running.
    if (auto* local = boundLocal(); local && local->IsPaused) local->TogglePause();
}
void Client_Vehicle_UI::TogglePause() {
    if (auto* local = boundLocal()) local->TogglePause();
}
void Client_Vehicle_UI::NextCameraStance() {
    if (auto* local = boundLocal()) local->NextCameraStance();
}
void Client_Vehicle_UI::HeadLights() {
    // alive() has already found a manager, so the pointer is used without a second test.
    if (alive()) boundManager()->RequestPlayerActionSyncing("HeadLights");
}
void Client_Vehicle_UI::StartHorn() {
    if (alive()) boundManager()->RequestPlayerActionSyncing("StartHorn");
}
void Client_Vehicle_UI::StopHorn() {
    // Asks for the vehicle but not for a living player, so a horn started before the player died
    // can still be stopped.
    if (auto* manager = boundManager()) manager->RequestPlayerActionSyncing("StopHorn");
}
void Client_Vehicle_UI::ToggleSiren() {
    if (alive()) boundManager()->ToggleSiren();
}
void Client_Vehicle_UI::ResetCar() {
    if (auto* manager = boundManager())
        if (auto* reset = manager->getComponent<Client_Vehicle_Reset>()) reset->ResetCar();
}

bool Client_Vehicle_UI::alive() const {
    Client_Vehicle_Local* local = boundLocal();
    return boundManager() && local && local->isAlive;
}

const Operations* Client_Vehicle_UI::operations() const {
    static const Operations ops = Operations::of<Client_Vehicle_UI>(
        {{"DisconnectFromGame", &Client_Vehicle_UI::DisconnectFromGame},
         {"OnRespawnPlayer", &Client_Vehicle_UI::OnRespawnPlayer},
         {"ResumeGame", &Client_Vehicle_UI::ResumeGame},
         {"TogglePause", &Client_Vehicle_UI::TogglePause},
         {"NextCameraStance", &Client_Vehicle_UI::NextCameraStance},
         {"HeadLights", &Client_Vehicle_UI::HeadLights},
         {"StartHorn", &Client_Vehicle_UI::StartHorn},
         {"StopHorn", &Client_Vehicle_UI::StopHorn},
         {"ToggleSiren", &Client_Vehicle_UI::ToggleSiren},
         {"ResetCar", &Client_Vehicle_UI::ResetCar}});
    return &ops;
}

const Fields* Client_Vehicle_UI::fields() const {
    static const Fields f = Fields::of<Client_Vehicle_UI>().computed("notices", [](const Client_Vehicle_UI& u) {
        return u.notices();
    });
    return &f;
}

}  // namespace ic
