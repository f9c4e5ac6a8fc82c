/*
 * Keeps one table of per-model handling figures and applies it in two steps. The mass goes into
 * the rig options together with the kit's dimensions, so it is fixed when the body is made;
 * torque, drive layout, top speed and drag are written to the controller afterwards. Templates
 * wrap building and rigging under the model's name, and spawning instantiates such a template,
 * then repaints the car if asked.
 */
#include "platform/vehicle/KitCar.h"

#include "platform/core/Engine.h"
#include "platform/vehicle/CarController.h"

namespace ic {

namespace {

struct ModelTuning {
    float mass;         // kg
    float torqueScale;  // of the base engine's curve
    DriveLayout drive;
    float topSpeed;      // km/h, the governor
    // Rows in tuningOf that give only four values get this drag.
    float drag = 0.46f;  // ½·ρ·Cd·A
};

ModelTuning tuningOf(kit::CarModel m) {
    using kit::CarModel;
    switch (m) {
        // The three player cars: the sedan to start with, the heavy all-wheel-drive interceptor
        // that pulls hardest out of corners, and the light, quick sports car.
        case CarModel::PoliceSedan: return {1850, 1.00f, DriveLayout::RearWheels, 240};
        case CarModel::PoliceInterceptor: return {2050, 1.18f, DriveLayout::AllWheels, 230, 0.55f};
        case CarModel::PoliceSports: return {1650, 0.88f, DriveLayout::RearWheels, 250, 0.38f};
        // Getaway and everyday cars.
        case CarModel::Muscle: return {1750, 1.05f, DriveLayout::RearWheels, 230};
        case CarModel::Sedan:
        case CarModel::Taxi: return {1550, 0.75f, DriveLayout::FrontWheels, 200};
        case CarModel::Hatchback: return {1250, 0.6f, DriveLayout::FrontWheels, 185};
        case CarModel::Suv: return {2100, 0.95f, DriveLayout::AllWheels, 200, 0.55f};
        case CarModel::Pickup: return {2200, 1.0f, DriveLayout::RearWheels, 190, 0.58f};
        case CarModel::Van: return {2400, 0.85f, DriveLayout::RearWheels, 170, 0.62f};
    }
    // Reached only by a value that matches no case above.
    return {1600, 0.8f, DriveLayout::FrontWheels, 200};
}

}  // namespace

CarRigOptions kitRigOptions(kit::CarModel model) {
    const kit::CarDimensions& d = kit::dimensions(model);
    return CarRigOptions::forModel(d.length, d.width, d.height, d.wheelRadius, d.wheelBase, d.track, d.wheelOffset,
                                   tuningOf(model).mass);
}

// Leaves the body's mass alone: a car rigged some other way keeps the mass it was given.
void tuneForModel(CarController& car, kit::CarModel model) {
    ModelTuning t = tuningOf(model);
    // Scales the curve in place, so call this once per controller: a second call for the
    // interceptor would give 1.18 × 1.18, about 1.39 times the base torque.
    for (auto& p : car.engineModel.curve) p.torque *= t.torqueScale;
    car.drive = t.drive;
    car.topSpeed = t.topSpeed;
    car.dragCoefficient = t.drag;
}

CarController& rigKitCar(GameObject& car, kit::CarModel model) {
    CarController& c = rigCar(car, kitRigOptions(model));
    tuneForModel(c, model);
    return c;
}

void registerCarTemplates(Engine& engine) {
    using kit::CarModel;
    for (CarModel model :
         {CarModel::PoliceSedan, CarModel::PoliceInterceptor, CarModel::PoliceSports, CarModel::Hatchback,
          CarModel::Sedan, CarModel::Suv, CarModel::Pickup, CarModel::Van, CarModel::Muscle, CarModel::Taxi}) {
        // A name already taken keeps its template, so calling this again is harmless.
        if (engine.hasTemplate(kit::modelName(model))) continue;
        engine.registerTemplate(kit::modelName(model), [model](GameObject& root) {
            // The model's parts must exist before rigging, because rigCar finds the wheel meshes
            // by child name.
            kit::buildCar(root, model, kit::ownPaint(model));
            rigKitCar(root, model);
        });
    }
}

CarController& spawnDrivableCar(Engine& engine, kit::CarModel model, Color paint, GameObject* parent, Vec3 position,
                                Quat rotation) {
    // One missing name registers every model still absent.
    if (!engine.hasTemplate(kit::modelName(model))) registerCarTemplates(engine);
    // Inside one build, so that nothing of the car wakes before it has its paint.
    engine.beginBuild();
    GameObject& car = *engine.instantiate(kit::modelName(model), position, rotation, parent);
    if (paint != kit::ownPaint(model)) kit::repaintCar(car, paint);
    engine.endBuild();
    return *car.getComponent<CarController>();
}

}  // namespace ic
