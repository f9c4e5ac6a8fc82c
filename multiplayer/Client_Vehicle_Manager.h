#pragma once
// A player vehicle's shared state and life: the driver's name, the damage state and the
// player actions (headlights, horn) that every participant sees, contact damage counted by the
// owner, the countdown to the explosion, the wreck, and the respawn that the server performs
// by replacing the player object with a fresh vehicle. Beside the player actions it carries the
// siren with the flashing light bar as a flag of its own, so the player-action text stays the
// one every peer reads.
//
// The owner sends every change to the server as a command; the server sets the replicated
// variable; every copy applies it through the variable's change hook.

#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/PeerLimits.h"

#include <string>
#include <string_view>
#include <vector>

namespace ic {

class AudioSource;
class CarAudio_Unet;
class CarController_Unet;
class CarUserControl_Unet;
class Client_Vehicle_Local;
class Rigidbody;
class ZRK_NetworkManager;
namespace kit {
class LightBarFlasher;
}
namespace ui {
class Label;
}

class Client_Vehicle_Manager : public NetworkBehaviour {
    IC_COMPONENT(Client_Vehicle_Manager)
    using Self = Client_Vehicle_Manager;

public:
    static constexpr std::string_view HEADLIGHT_SYMBOL = "[HL]";
    static constexpr std::string_view HORN_SYMBOL = "[Horn]";
    static constexpr std::string_view EmptyAction_SYMBOL = "[EA]";

    Client_Vehicle_Local* Client_Local = nullptr;    // off in the template; the owner enables it
    CarUserControl_Unet* Client_Controls = nullptr;  // likewise
    CarController_Unet* CarController = nullptr;
    CarAudio_Unet* Car_Audio = nullptr;
    Rigidbody* Vehicle_Rigidbody = nullptr;

    SyncVar<std::string> syncPlayerName{this, &Self::OnNameChange};
    ui::Label* PlayerNamePlate = nullptr;
    SyncVar<int32_t> syncPlayerDmgState{this, 3, &Self::OnDmgStateChange};
    int32_t PlayerHealth = 100;
    std::vector<GameObject*> DamageEffects;  // at least three
    std::vector<GameObject*> DisableOnDeath;
    GameObject* NormalCarChassis = nullptr;
    GameObject* DestroyedCarChassis = nullptr;            // optional
    std::string ExplosionSoundEffect;                     // clip name
    AudioSource* VehicleExplosion_AudioSource = nullptr;  // on an object of its own
    SyncVar<std::string> syncPlayerAction{this, std::string("[HL]0,[Horn]0,[EA]0"), &Self::OnPlayerAction};
    int32_t HeadlightInt = 0;
    int32_t HornInt = 0;
    int32_t EmptyInt = 0;
    std::vector<GameObject*> HeadLights;
    AudioSource* VehicleHorn_AudioSource = nullptr;  // on an object of its own
    // ---- the siren: change bit 8, after the three above ----
    SyncVar<bool> sirenOn{this, false, &Self::OnSirenChange};
    bool SirenRequested = false;  // owner side: the siren last asked for
    kit::LightBarFlasher* LightBar = nullptr;
    AudioSource* Siren_AudioSource = nullptr;  // on an object of its own, like the horn
    // ---- an online pursuit's score of this car's player over the session, set by the server
    // (Server_PursuitReferee) on whichever car the player drives: one point for each bust the
    // player took part in and for each round escaped, and the whole seconds driven as the getaway.
    SyncVar<int32_t> score{this};
    SyncVar<int32_t> busts{this};
    SyncVar<int32_t> escapes{this};
    SyncVar<int32_t> getawaySeconds{this};

    Command<std::string> CmdSendServerMyName{this, "CmdSendServerMyName", &Self::DoCmdSendServerMyName};
    Command<int32_t> CmdSendServerMyNewHealth{this, "CmdSendServerMyNewHealth", &Self::DoCmdSendServerMyNewHealth};
    // A respawn builds a car and sends it to everyone: it costs the owner's budget accordingly.
    Command<int32_t> CmdTellServerToRespawn{this, "CmdTellServerToRespawn", &Self::DoCmdTellServerToRespawn, 0,
                                            peerlimits::kBuildObjectCost};
    Command<std::string> CmdSendServerMyPlayerAction{this, "CmdSendServerMyPlayerAction",
                                                     &Self::DoCmdSendServerMyPlayerAction};
    Command<bool> CmdSendServerMySiren{this, "CmdSendServerMySiren", &Self::DoCmdSendServerMySiren};

    // ---- network start-up ------------------------------------------------------------------
    void onStartClient() override;
    void onStartLocalPlayer() override;

    // ---- hooks -----------------------------------------------------------------------------
    void OnNameChange(std::string newNameValue);
    void OnDmgStateChange(int32_t newDmgStateValue);
    void OnPlayerAction(std::string newAction);
    void OnSirenChange(bool on);

    // ---- life ------------------------------------------------------------------------------
    void onCollisionEnter(const Collision& collision) override;
    Routine WaitForExplosion();
    Routine ExplodeVehicle();
    void RespawnVehicle();
    // The owner's reports of its car's motion stop: the car is handed back for a new one.
    void StopReporting();
    void DisableControls();
    void OnDisconnectPlayer();
    void SetEffectForDamageState(int stage);

    // ---- player actions --------------------------------------------------------------------
    void RequestPlayerActionSyncing(std::string ActionName);
    void ApplyPlayerActions(std::string Action);
    static std::string ValuesToData(int HL, int Horn, int EmptyAction);
    std::string DataToValue(const std::string& data, std::string_view symbol) const;
    int32_t DataToHeadLights(const std::string& data) const;
    int32_t DataToHorn(const std::string& data) const;
    int32_t DataToEmpty(const std::string& data) const;
    // The owner's siren switch (key F, the SIREN button); nothing on a wreck.
    void ToggleSiren();
    // Light bar flashing and siren sounding, or both off; a wreck stays silent and dark.
    void ApplySiren(bool on);

    // ---- command bodies (on the server) ----------------------------------------------------
    void DoCmdSendServerMyName(std::string MyName);
    void DoCmdSendServerMyNewHealth(int32_t NewDamageState);
    void DoCmdTellServerToRespawn(int32_t SelectVehicle);
    void DoCmdSendServerMyPlayerAction(std::string syncAction);
    // A text RequestPlayerActionSyncing makes: "[HL]h,[Horn]n,[EA]e" with h and n 0 or 1.
    static bool isPlayerActionText(const std::string& text);
    void DoCmdSendServerMySiren(bool on);

    const Operations* operations() const override;
    const Fields* fields() const override;

    // Explosion countdowns started by this copy (a test can count a second one).
    int countdownsStarted() const { return countdowns_; }
    // The health this car started with (its template's), and the game time its countdown
    // ends at, on the owner, while one runs (below 0 otherwise).
    int32_t startHealth() const { return startHealth_; }
    double explosionAt() const { return explosionAt_; }
    void awake() override;
    // Player-action commands the server's copy has taken in.
    int playerActionsReceived() const { return actionsReceived_; }

private:
    // A value after its token, as a decimal integer; throws std::invalid_argument or
    // std::out_of_range when it is not one.
    int32_t parseValue(const std::string& data, std::string_view symbol) const;
    void headLightsToggle() { RequestPlayerActionSyncing("HeadLights"); }
    void startHorn() { RequestPlayerActionSyncing("StartHorn"); }
    void stopHorn() { RequestPlayerActionSyncing("StopHorn"); }

    ZRK_NetworkManager* sessionManager() const;
    // Server side: turns down a command of the owner's that no client of ours sends.
    void refuse(const std::string& why);

    int countdowns_ = 0;
    bool nameRefusalTold_ = false;  // server side
    int32_t startHealth_ = 100;
    double explosionAt_ = -1;
    int actionsReceived_ = 0;
};

}  // namespace ic
