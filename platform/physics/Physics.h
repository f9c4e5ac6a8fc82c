#pragma once
// The physics service and its components: include this one header.
//
//   PhysicsWorld     the service: steps the world, sends contact and trigger events, ray casts,
//                    collision layers
//   Rigidbody        a moving body (mass, drag, kinematic freeze, centre of mass, spin cap)
//   BoxCollider, SphereCollider, CapsuleCollider, ConvexHullCollider, MeshCollider, PlaneCollider
//                    shapes; solid or trigger volumes; static when no body is above them
//   PhysicsWheel     a car wheel: suspension, spin, brake, Magic Formula tyre slip
//   TestTrack.h      a test track and a test car (tests, benchmarks, tools)
//
// Set-up, once per engine and before any physics component wakes:
//     engine.addService(std::make_unique<ic::PhysicsWorld>(engine));
// A car:
//     auto& car = engine.createObject("car");
//     car.addComponent<ic::Rigidbody>().mass = 1500;
//     car.addComponent<ic::BoxCollider>().size = {1.8f, 0.6f, 4.2f};
//     auto& mount = engine.createObject("WheelFL", &car);   // and three more
//     mount.transform().setLocalPosition({-0.8f, -0.1f, 1.3f});
//     auto& wheel = mount.addComponent<ic::PhysicsWheel>();
//     wheel.setMotorTorque(300);  // every physics step, from the car's controller
//
// Units: metres, kilograms, seconds, newtons; speeds in m/s; angles in degrees, except the
// rates a physics body reports (rad/s) and wheel spin (rpm, or rad/s by angularVelocity()).

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ConvexHullCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/PlaneCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
