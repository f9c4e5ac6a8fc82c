#include "multiplayer/Client_Vehicle_Local.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_Reset.h"
#include "multiplayer/Client_Vehicle_UI.h"
#include "multiplayer/NamePlateLayout.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/CameraClearance.h"
#include "platform/vehicle/CameraFollow.h"
#include "platform/vehicle/FreeLookRotator.h"
#include "vehicle/CarUserControl_Unet.h"

namespace ic {

// DeathCam has no case here, so the label is blank while the wreck is watched.
const char* Client_Vehicle_Local::stanceName(int stance) {
    switch (stance) {
        case ChaseCam: return "Chase Cam";
        case FreeLook: return "Free Look";
        case FirstPerson: return "First Person";
        case Paused: return "Game Paused!";
        default: return "";
    }
}

void Client_Vehicle_Local::onEnable() {
    SceneCamera = engine().find("SceneCamera");
    GameObject* ui = engine().find("Client_UI");
    Client_UI = ui ? ui->getComponent<Client_Vehicle_UI>() : nullptr;
    if (Client_UI) {
        Client_UI->Bind(getComponent<Client_Vehicle_Manager>(), this);
    }
    CameraStance = ChaseCam;
}

void Client_Vehicle_Local::update() { HandlePlayerInput(); }

// After every frame update, so the mounts have their final pose of the frame; the plates go
// where this frame's camera sees their cars.
void Client_Vehicle_Local::lateUpdate() {
    CameraBehaviour();
    if (auto* plates = NamePlateLayout::of(engine()))
        plates->arrange(SceneCamera ? SceneCamera->getComponent<Camera>() : nullptr);
}

void Client_Vehicle_Local::NextCameraStance() {
    if (!isAlive || IsPaused) return;
    // FirstPerson is 2 and no stance has the value 3, so the cycle wraps there: 0, 1, 2, 0.
    CameraStance = CameraStance == FirstPerson ? ChaseCam : CameraStance + 1;
}

void Client_Vehicle_Local::TogglePause() {
    if (!isAlive) return;
    IsPaused = !IsPaused;
    if (IsPaused) {
        OldCameraStance = CameraStance;
        CameraStance = Paused;
    } else {
        CameraStance = OldCameraStance;
    }
    if (Client_UI) Client_UI->PauseMenu(IsPaused);
    HoldCarWhilePaused();
}

// The game runs on behind the panel, so a car left with its inputs would drive off unattended:
// while the panel is open its inputs are released and it stands on its brakes. A pursuit round
// holds it the same way.
void Client_Vehicle_Local::HoldCarWhilePaused() {
    if (Client_Manager && Client_Manager->Client_Controls)
        Client_Manager->Client_Controls->m_HoldOnBrakes = IsPaused || HeldByRound;
}

void Client_Vehicle_Local::HandlePlayerInput() {
    Input* input = engine().service<Input>();
    if (!input) return;
    if (input->getKeyDown("C")) NextCameraStance();
    if (input->getKeyDown("Escape")) TogglePause();
    if (!Client_Manager) return;
    if (input->getKeyDown("R") && isAlive)
        if (auto* reset = getComponent<Client_Vehicle_Reset>()) reset->ResetCar();
    if (input->getKeyDown("F") && isAlive) Client_Manager->ToggleSiren();
    if (input->getKeyDown("H") && isAlive) Client_Manager->RequestPlayerActionSyncing("HeadLights");
    // Dead, the horn is stopped once if it sounds, not asked to stop again every frame.
    bool stopHorn = isAlive ? input->getKeyUp("G") : Client_Manager->HornInt != 0;
    if (input->getKeyDown("G") && isAlive)
        Client_Manager->RequestPlayerActionSyncing("StartHorn");
    else if (stopHorn)
        Client_Manager->RequestPlayerActionSyncing("StopHorn");
}

void Client_Vehicle_Local::CameraBehaviour() {
    GameObject* mount = nullptr;
    bool rotator = false;
    switch (CameraStance) {
        case ChaseCam:
        case Paused:
            mount = CameraPoint;
            if (CameraAnchor) {
                CameraAnchor->transform().setLocalEuler({0, 0, 0});
                levelAnchor();
            }
            break;
        case FreeLook:
            mount = CameraPoint;
            rotator = true;
            // The free look turns the anchor on the car itself, where the template has it.
            if (CameraAnchor && anchorHeight_ >= 0) CameraAnchor->transform().setLocalPosition({0, anchorHeight_, 0});
            break;
        case FirstPerson: mount = FirstPersonCameraPoint; break;
        default: break;
    }
    if (CameraStance != DeathCam) {
        if (Mouserotator) Mouserotator->setEnabled(rotator);
        if (Smoothfollow) Smoothfollow->setEnabled(false);
    }
    if (SceneCamera) {
        if (CameraStance == DeathCam) {
            SceneCamera->transform().lookAt(transform().position());
        } else if (mount) {
            wantedCamera_ = mount->transform().position();
            SceneCamera->transform().setPosition(mount == CameraPoint ? clearedFrom(wantedCamera_) : wantedCamera_);
            SceneCamera->transform().setRotation(mount->transform().rotation());
        }
    }
    if (Client_UI) Client_UI->ChangeCameraStanceText(stanceName(CameraStance));
}

void Client_Vehicle_Local::levelAnchor() {
    Transform& anchor = CameraAnchor->transform();
    if (anchorHeight_ < 0) anchorHeight_ = anchor.localPosition().y;
    Vec3 f = transform().forward();
    Vec3 flat{f.x, 0, f.z};
    // On its nose or its tail the car has no heading to follow: the last one holds.
    if (flat.lengthSquared() > 0.01f) heading_ = flat.normalized();
    // Over the car, not through its floor: a car on its roof would put the anchor in the road.
    anchor.setPositionAndRotation(transform().position() + Vec3{0, anchorHeight_, 0},
                                  Quat::lookRotation(heading_, Vec3::up()));
}

Vec3 Client_Vehicle_Local::clearedFrom(Vec3 wanted) const {
    auto* physics = engine().service<PhysicsWorld>();
    if (!physics || !CameraAnchor) return wanted;
    ClearanceSettings settings;
    settings.margin = CameraClearance;
    settings.mask = layers::kSight;
    const Rigidbody* own = Client_Manager ? Client_Manager->Vehicle_Rigidbody : nullptr;
    return clearLineOfSight(*physics, own, CameraAnchor->transform().position(), wanted, settings);
}

void Client_Vehicle_Local::OnPlayerDiedLocal() {
    if (Client_UI) Client_UI->ShowMessageToPlayer("Respawning..", "Center", 3, 100);
    // With isAlive false, NextCameraStance and TogglePause return early, so the keys cannot leave
    // this stance.
    CameraStance = DeathCam;
    isAlive = false;
}

const Operations* Client_Vehicle_Local::operations() const {
    static const Operations ops = Operations::of<Client_Vehicle_Local>(
        {{"TogglePause", &Client_Vehicle_Local::TogglePause},
         {"NextCameraStance", &Client_Vehicle_Local::NextCameraStance}});
    return &ops;
}

const Fields* Client_Vehicle_Local::fields() const {
    static const Fields f = Fields::of<Client_Vehicle_Local>()
                                .field("CameraStance", &Client_Vehicle_Local::CameraStance)
                                .field("OldCameraStance", &Client_Vehicle_Local::OldCameraStance)
                                .field("isAlive", &Client_Vehicle_Local::isAlive)
                                .field("IsPaused", &Client_Vehicle_Local::IsPaused)
                                .field("HeldByRound", &Client_Vehicle_Local::HeldByRound)
                                .field("CanRespawnAfterExplosion", &Client_Vehicle_Local::CanRespawnAfterExplosion)
                                .computed("wantedCameraPosition", [](const Client_Vehicle_Local& l) {
                                    Vec3 p = l.wantedCameraPosition();
                                    return std::vector<float>{p.x, p.y, p.z};
                                });
    return &f;
}

}  // namespace ic
