/*
 * Turns an already built car into one that can be damaged, wrecked, reset and driven by its owner.
 * It adds the manager, the local controls and the reset component to the car's root, then connects
 * them to each other and to child objects found by name. The wreck is a second body, built up
 * front and kept hidden beside the normal one. What only the driving player needs starts disabled,
 * since the same template serves every copy of the car.
 */
#include "scenes/multiplayer/VehicleLife.h"

#include "multiplayer/Client_PlayerLink.h"
#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Client_Vehicle_Local.h"
#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Client_Vehicle_Reset.h"
#include "multiplayer/PlayerNamePlate.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/minimap/Minimap.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicle/CameraFollow.h"
#include "platform/vehicle/FreeLookRotator.h"
#include "vehicle/CarAudio_Unet.h"
#include "vehicle/CarController_Unet.h"
#include "vehicle/CarUserControl_Unet.h"

namespace ic {

// The controller, audio, rigidbody and both sync components are looked up on the root, not
// created, so the caller must add them first, as buildPlayerVehicle does. A lookup made too early
// would leave its field without a target.
void attachVehicleLife(GameObject& root, kit::CarModel model, const VehicleLifeSettings& settings) {
    Engine& engine = root.engine();
    // Closed by endBuild on the last line; an early return added in between would leave the build
    // open.
    engine.beginBuild();
    auto& manager = root.addComponent<Client_Vehicle_Manager>();
    manager.CarController = root.getComponent<CarController_Unet>();
    manager.Client_Controls = root.getComponent<CarUserControl_Unet>();
    manager.Car_Audio = root.getComponent<CarAudio_Unet>();
    manager.Vehicle_Rigidbody = root.getComponent<Rigidbody>();
    manager.PlayerHealth = settings.startHealth;

    // Child names are the contract with the vehicle's builder: a part that is not found is
    // skipped, and its field or list keeps its default. Renaming a child there silently drops the
    // feature here.
    if (GameObject* effects = root.findChild("DamageEffects"))
        for (GameObject* e : effects->children()) manager.DamageEffects.push_back(e);
    if (GameObject* lights = root.findChild("HeadLights")) manager.HeadLights.push_back(lights);
    if (GameObject* horn = root.findChild("HornAudio"))
        manager.VehicleHorn_AudioSource = horn->getComponent<AudioSource>();
    if (GameObject* boom = root.findChild("ExplosionAudio"))
        manager.VehicleExplosion_AudioSource = boom->getComponent<AudioSource>();
    if (GameObject* siren = root.findChild("SirenAudio"))
        manager.Siren_AudioSource = siren->getComponent<AudioSource>();
    if (GameObject* body = root.findChild("Model")) manager.LightBar = body->getComponent<kit::LightBarFlasher>();
    manager.ExplosionSoundEffect = "explosion";

    // The wreck: the body goes dark and burnt, the lamps and the brake lights go out.
    manager.NormalCarChassis = root.findChild("Model");
    // Hung under the same root as the normal body, so it follows the car and needs no placing at
    // the moment of the explosion.
    GameObject& wreck = kit::spawnCar(engine, model, Color::hex(0x1f1b18), &root);
    wreck.setName("WreckedBody");
    // Searched within the wreck only, so the normal body's lamps stay as they are.
    for (const char* lamp : {"headlight_l", "headlight_r"})
        if (GameObject* l = wreck.findChild(lamp)) l->setActive(false);
    wreck.setActive(false);
    manager.DestroyedCarChassis = &wreck;
    // The body is not in this list, because the manager holds it separately as NormalCarChassis.
    // "HeadLights" is in both this list and the manager's HeadLights.
    for (const char* hide : {"HeadLights", "BrakeLights", "TyreSmoke"})
        if (GameObject* o = root.findChild(hide)) manager.DisableOnDeath.push_back(o);

    if (GameObject* plate = root.findChild("NamePlate")) plate->addComponent<PlayerNamePlate>();

    auto& local = root.addComponent<Client_Vehicle_Local>();
    local.Client_Manager = &manager;
    local.CameraAnchor = root.findChild("CameraAnchor");
    local.CameraPoint = root.findChild("CameraPoint");
    local.FirstPersonCameraPoint = root.findChild("FirstPersonCameraPoint");
    local.CanRespawnAfterExplosion = settings.canRespawnAfterExplosion;
    // Without an anchor there is nothing to carry the camera components, and both pointers keep
    // their defaults. Otherwise both start disabled, so that another player's car does not run
    // them.
    if (local.CameraAnchor) {
        local.Mouserotator = &local.CameraAnchor->addComponent<FreeLookRotator>();
        local.Mouserotator->setEnabled(false);
        local.Smoothfollow = &local.CameraAnchor->addComponent<CameraFollow>();
        local.Smoothfollow->setEnabled(false);
    }
    local.setEnabled(false);  // the owner's copy switches it on
    // Manager and local part now point at each other; both live on the same root.
    manager.Client_Local = &local;

    // The reset key is the town's reset in place, with its limits and its replication.
    if (manager.Client_Controls) manager.Client_Controls->m_ResetOnKey = false;
    auto& reset = root.addComponent<Client_Vehicle_Reset>();
    reset.Client_Manager = &manager;
    reset.Vehicle_Rigidbody = manager.Vehicle_Rigidbody;
    // The reset gets the same two sync components that replicate the car's motion.
    reset.TransformSync = root.getComponent<Client_Transform_Sync>();
    reset.RigidbodySync = root.getComponent<Client_Rigidbody_Sync>();
    root.addComponent<Client_PlayerLink>();
    // On the minimap: the HUD gives each player's icon its colour and name.
    root.addComponent<MinimapItem>();
    engine.endBuild();
}

}  // namespace ic
