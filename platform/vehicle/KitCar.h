#pragma once
// Drivable cars from the content kit's models: the rig (body box, wheels where the model's
// wheels are) and a tuning per model, so the three police cars differ the way a showroom
// promises and a fleeing car is a match for them.
//
//   GameObject& car = kit::spawnPoliceCar(engine, 1);
//   CarController& c = rigKitCar(car, kit::CarModel::PoliceInterceptor);

#include "platform/render/kit/Kit.h"
#include "platform/vehicle/CarRig.h"

namespace ic {

class CarController;

// The rig options for a kit model (its dimensions and a plausible mass).
CarRigOptions kitRigOptions(kit::CarModel model);
// Rigs a car spawned from the kit and tunes its engine, drive and top speed for the model.
CarController& rigKitCar(GameObject& car, kit::CarModel model);
// The tuning alone, for a car rigged some other way.
void tuneForModel(CarController& car, kit::CarModel model);

// Every model of the kit as a drivable car template under the model's name ("police_sedan"):
// the kit's car in its own paint, rigged and tuned. Registered once per engine; the network
// layer creates the same cars on every client by these names.
void registerCarTemplates(Engine& engine);
// A drivable car from its template (registering the templates when needed), in `paint`.
CarController& spawnDrivableCar(Engine& engine, kit::CarModel model, Color paint, GameObject* parent = nullptr,
                                Vec3 position = {}, Quat rotation = {});

}  // namespace ic
