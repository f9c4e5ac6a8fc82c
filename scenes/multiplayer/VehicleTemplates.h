#pragma once
// The multiplayer vehicles, registered as templates by stable names so that every process of a
// game builds the same car from the same name. The order of vehicleTemplateNames() is the
// vehicle number the lobby passes around.
//
//   registerVehicleTemplates(engine);
//   GameObject* car = engine.instantiate(vehicleTemplateNames()[0], spawnPoint, rotation);
//
// Each car: a rigid body on four physics wheels ("WheelFL" .. "WheelRR", each with its wheel
// effects and skid sound), the kit model under "Model" (visible wheels, headlights), brake
// lights, tyre smoke, the drive model, the input reader (off), the engine audio, and the
// objects that the player-vehicle components attach: "NamePlate", "DamageEffects" (three
// effects, off), "HeadLights" (off), "HornAudio", "SirenAudio", a light bar with its flasher
// on the model (dark), "ExplosionAudio", "CameraAnchor" with
// "CameraPoint" and "FirstPersonCameraPoint". The root carries the tag "Player".

#include "platform/render/kit/Kit.h"
#include "vehicle/CarController_Unet.h"

#include <array>
#include <string>
#include <vector>

namespace ic {

class Engine;

// What makes one multiplayer car itself: its model and paint and the drive model's tuning.
struct VehicleTemplate {
    std::string name;       // the template's stable name
    std::string trailName;  // its skid-trail template
    kit::CarModel model;
    Color paint;
    float mass;  // kg
    float drag;  // the body's linear damping, 1/s
    float grip;  // tyre μ
    CarDriveType drive;
    float maximumSteerAngle;
    float steerHelper;
    float tractionControl;
    float fullTorqueOverAllWheels;  // N·m
    float reverseTorque;            // N·m per wheel
    float brakeTorque;              // N·m per wheel
    float slipLimit;
    float topspeed;  // in the unit of speedType
    SpeedType speedType = SpeedType::MPH;
    float centreOfMassHeight;  // above the ground, m
    float persistTime = 6;     // seconds a left-behind skid mark stays
};

// The four vehicles in lobby order: the three police cars of the kit, then the muscle car.
const std::vector<VehicleTemplate>& vehicleTemplates();

// What the lobby tells a player about a car: its drive and governed top speed, from the
// tuning, and its time from a standstill to 100 km/h on level asphalt, as measured.
struct VehicleFigures {
    CarDriveType drive;
    float topSpeedKmh;
    float zeroTo100Seconds;
};
VehicleFigures vehicleFigures(size_t index);
std::vector<std::string> vehicleTemplateNames();
// The display copies for a vehicle choice, in the same order: the model alone, no physics and
// no network ("MP_PoliceSedan_Preview", ...).
std::vector<std::string> previewTemplateNames();
// Registers every vehicle template, its skid-trail template and its display copy; safe to
// call again.
void registerVehicleTemplates(Engine& engine);
// Builds one vehicle onto `root` (what the registered builder does).
void buildVehicle(GameObject& root, const VehicleTemplate& tuning);

}  // namespace ic
