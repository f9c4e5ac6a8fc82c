#pragma once
// The vehicle package for the single-player cars: include this one header.
//
//   CarController    engine, gearbox, steering, brakes, assists, speed cap, nitrous, engine sound
//   CarDriver        who drives a car: PlayerCarInput, RouteDriver or a test's own
//   PlayerCarInput   the player's axes, keys and on-screen controls
//   CarControls      the on-screen controls (touch buttons or steering wheel, pedals)
//   VehicleSettings  shared settings: automatic gearbox, maximum angular velocity
//   CarCamera        the third-person chase camera; CarCameraConfig a car's own camera values
//   Route, RouteDriver   waypoint routes and the driver that follows them (fleeing cars)
//   CarRig           turns a car model into a drivable car; KitCar for the content kit's models
//   CarEngine, Gearbox, RoutePath   the plain maths behind them
//
//   auto& car = kit::spawnPoliceCar(engine, 0);
//   auto& controller = rigKitCar(car, kit::CarModel::PoliceSedan);
//   car.addComponent<PlayerCarInput>();
//   CarControls::build(hudCanvas);
//   camera.addComponent<CarCamera>().setTarget(&car);

#include "platform/vehicle/CarCamera.h"
#include "platform/vehicle/CarCameraConfig.h"
#include "platform/vehicle/CarControls.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/CarDriver.h"
#include "platform/vehicle/CarEngine.h"
#include "platform/vehicle/CarEngineSound.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/Gearbox.h"
#include "platform/vehicle/KitCar.h"
#include "platform/vehicle/PlayerCarInput.h"
#include "platform/vehicle/Route.h"
#include "platform/vehicle/RouteDriver.h"
#include "platform/vehicle/RoutePath.h"
#include "platform/vehicle/VehicleSettings.h"
