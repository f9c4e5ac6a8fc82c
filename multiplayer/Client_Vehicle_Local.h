#pragma once
// The local player's side of a vehicle, on only on the owner's copy: reads the keys, places
// the scene's one camera for the chosen stance after every frame update, and shows the wreck
// locally (message, death camera, not alive).
//
// The chase camera keeps its mount's place behind the car but stays level on the car's heading,
// so a car on its roof or side does not turn the view over; and every stance on the chase mount
// is pulled in along its line of sight where a building, a wall or a tree stands in the way.
// Once the camera is placed, the name plates over the other cars are laid out for it.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace ic {

class CameraFollow;
class Client_Vehicle_Manager;
class Client_Vehicle_UI;
class FreeLookRotator;

class Client_Vehicle_Local : public Component {
    IC_COMPONENT(Client_Vehicle_Local)

public:
    enum Stance : int { ChaseCam = 0, FreeLook = 1, FirstPerson = 2, DeathCam = 4, Paused = 5 };

    Client_Vehicle_Manager* Client_Manager = nullptr;
    Client_Vehicle_UI* Client_UI = nullptr;  // bound when enabled
    GameObject* SceneCamera = nullptr;       // bound when enabled
    GameObject* CameraPoint = nullptr;
    GameObject* FirstPersonCameraPoint = nullptr;
    GameObject* CameraAnchor = nullptr;
    FreeLookRotator* Mouserotator = nullptr;
    CameraFollow* Smoothfollow = nullptr;
    int CameraStance = ChaseCam;
    int OldCameraStance = ChaseCam;
    bool isAlive = true;
    bool IsPaused = false;
    bool CanRespawnAfterExplosion = true;
    // Set while a pursuit round holds this car (a police car in the getaway's head start).
    bool HeldByRound = false;
    float CameraClearance = 0.3f;  // m kept between the camera and what its line of sight meets

    void onEnable() override;
    void update() override;
    void lateUpdate() override;

    void HandlePlayerInput();
    void CameraBehaviour();
    void OnPlayerDiedLocal();
    // The pause key's toggle (also the on-screen pause button's).
    void TogglePause();
    // The input reader held on its brakes while paused or held by the round, released otherwise.
    void HoldCarWhilePaused();
    // The camera key's cycle through chase, free look and first person.
    void NextCameraStance();

    static const char* stanceName(int stance);
    // Where the chase mount put the camera and where the line of sight let it stay, last frame.
    Vec3 wantedCameraPosition() const { return wantedCamera_; }

    const Operations* operations() const override;
    const Fields* fields() const override;

private:
    // The chase mount's anchor on the car's heading, level whatever the car's roll and pitch.
    void levelAnchor();
    // The camera's place pulled in along its line of sight from the anchor.
    Vec3 clearedFrom(Vec3 wanted) const;
    Vec3 heading_ = Vec3::forward();
    float anchorHeight_ = -1;  // the anchor's height over the car, from the template
    Vec3 wantedCamera_{};
};

}  // namespace ic
