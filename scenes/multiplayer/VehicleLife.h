#pragma once
// What a multiplayer vehicle needs to live in the town: its shared state and life cycle
// (name, damage, wreck, respawn, headlights, horn, siren), the local player's camera stances and
// keys (off until the owner's copy switches them on), the name plate over the car, a charred
// body for the wreck, the reset in place, the link figures of the player list and the icon on
// the minimap. Added onto a vehicle template after its car is built, wired to the
// objects the template names ("NamePlate", "DamageEffects", "HeadLights", "HornAudio",
// "ExplosionAudio", "CameraAnchor" with "CameraPoint", "FirstPersonCameraPoint", "Model").

#include "platform/render/kit/Kit.h"

namespace ic {

class GameObject;

struct VehicleLifeSettings {
    int startHealth = 100;
    bool canRespawnAfterExplosion = true;
};

// `model` is the kit model the car is built from: the wreck is a charred copy of it.
void attachVehicleLife(GameObject& vehicleRoot, kit::CarModel model, const VehicleLifeSettings& settings = {});

}  // namespace ic
