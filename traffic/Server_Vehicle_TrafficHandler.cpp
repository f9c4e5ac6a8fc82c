#include "traffic/Server_Vehicle_TrafficHandler.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "traffic/Traffic_Node.h"
#include "traffic/Traffic_SpawnPoint.h"

#include <cmath>

namespace ic {

namespace {

// A ray can hit a child part of a car or player, while isObstacle needs the tag of the topmost
// object.
const GameObject& rootOf(const GameObject& o) {
    const GameObject* at = &o;
    while (at->parent()) at = at->parent();
    return *at;
}

// Waits end at the frame their time is up, give or take rounding: what is left below this is none.
constexpr double kNoTimeLeft = 1e-6;

bool isObstacle(const GameObject& hit) {
    const std::string& tag = rootOf(hit).tag();
    return tag == "TrafficVehicle" || tag == "Player";
}

}  // namespace

void Server_Vehicle_TrafficHandler::start() {
    if (!isServer()) return;
    auto* spawn = UsedSpawnPoint ? UsedSpawnPoint->getComponent<Traffic_SpawnPoint>() : nullptr;
    CurrentNode = spawn ? spawn->FirstNode : nullptr;
    if (!CurrentNode)
        engine().log().error("{}: no first node to drive to (spawn point without a Traffic_SpawnPoint or FirstNode)",
                             gameObject().name());
}

void Server_Vehicle_TrafficHandler::fixedUpdate() {
    if (!isServer()) return;
    // Sensors comes first so that an obstacle seen in this step already cuts the torque
    // VehicleMove applies.
    Sensors();
    VehicleMove();
    CheckForWayPoints();
}

void Server_Vehicle_TrafficHandler::Sensors() {
    BrakeDistance = 5;
    auto* physics = engine().service<PhysicsWorld>();
    if (!physics) return;
    const Rigidbody* body = getComponent<Rigidbody>();
    for (GameObject* sensor : {FrontMiddleSensor, FrontLeftSensor, FrontRightSensor}) {
        if (!sensor) continue;
        const Vec3 origin = sensor->transform().position(), ahead = sensor->transform().forward();
        // The ray starts a little behind the sensor, inside the car's own body (which a ray
        // leaving it does not see): a car pressed against the bumper wraps round the sensor
        // itself, and a ray from there would miss it and drive on into it. Only the nearest hit
        // counts: a car behind a wall is not seen.
        auto hit = physics->raycastIgnoring(body, origin - ahead * SensorReach, ahead, SensorLength + SensorReach);
        if (!hit || !hit->object || !isObstacle(*hit->object)) continue;
        isSlowingDown = true;
        lastSighting_ = engine().time().time();
        // One slow-down at a time: a running one waits on until a second after this sighting.
        if (!slowDownPending_) startRoutine(SlowDownVehicle(1));
        if (distance(hit->point, origin) < BrakeDistance && !isBraking) {
            isBraking = true;
            startRoutine(StopVehicle(1, false));
        }
    }
}

void Server_Vehicle_TrafficHandler::VehicleMove() {
    if (!serverOnly("VehicleMove")) return;
    PhysicsWheel* rear = WheelColliders[2];
    // Wheel circumference times turns per minute, taken to km/h: radius 0.35 at 300 rpm gives
    // about 39.6.
    CurrentSpeed = rear ? 2 * kPi * rear->radius * rear->rpm() * 60 / 1000 : 0;

    // Torque is either full or nothing, so the cruising speed is held by switching the drive off
    // at MaxSpeed and on again below it.
    float torque = (CurrentSpeed < MaxSpeed && !isBraking && !isSlowingDown) ? MaxTorque : 0;
    CurrentTorque = torque;
    for (int i : {2, 3})
        if (WheelColliders[static_cast<size_t>(i)]) WheelColliders[static_cast<size_t>(i)]->setMotorTorque(torque);

    float steer = 0;
    if (CurrentNode) {
        Vec3 p = transform().inverseTransformPoint(CurrentNode->transform().position());
        // The sideways share of the direction sets the angle: a node at x 3, z 4 in the car's own
        // space is 5 away and gives 0.6 of MaxSteerAngle.
        float reach = p.length();
        // A node exactly at the car's centre has no direction: drive straight on.
        if (reach > 1e-6f) steer = p.x / reach * MaxSteerAngle;
    }
    for (int i : {0, 1})
        if (WheelColliders[static_cast<size_t>(i)]) WheelColliders[static_cast<size_t>(i)]->setSteerAngle(steer);

    // Sent at each step, changed or not, whereas brakes and lights are sent only when a stop
    // begins and ends.
    RpcRemoteVehicleMove(CurrentTorque, steer);
}

void Server_Vehicle_TrafficHandler::CheckForWayPoints() {
    if (!CurrentNode) return;
    // During a halt at a stop node the car is still within 5 of it; without the isBraking test
    // each step would start another stop.
    if (distance(transform().position(), CurrentNode->transform().position()) < 5 && !isBraking) GetNextNode();
}

void Server_Vehicle_TrafficHandler::GetNextNode() {
    auto* node = CurrentNode ? CurrentNode->getComponent<Traffic_Node>() : nullptr;
    if (node && node->Stop) {
        // Set here and not in the routine, so the guard holds from this moment. CurrentNode stays
        // on the stop node until the routine picks the next one.
        isBraking = true;
        startRoutine(StopVehicle(5, true));
        return;
    }
    CurrentNode = pickNextNode(CurrentNode);
}

GameObject* Server_Vehicle_TrafficHandler::pickNextNode(GameObject* from) {
    auto* node = from ? from->getComponent<Traffic_Node>() : nullptr;
    if (!node || node->NextNodes.empty()) {
        // A content error (the town's graph test catches it); the car keeps its node rather than crash.
        if (!reportedBadNode_)
            engine().log().error("{}: node {} has no next node", gameObject().name(),
                                 from ? from->name() : std::string("(none)"));
        reportedBadNode_ = true;
        return from;
    }
    return node->NextNodes[static_cast<size_t>(engine().random().range(0, static_cast<int>(node->NextNodes.size())))];
}

// Holds the brakes for waitTime, then lets go. The caller must set isBraking first; this routine
// clears it. chooseNextNode is true for a halt at a stop node and false for an obstacle, after
// which the car carries on to the node it already had.
Routine Server_Vehicle_TrafficHandler::StopVehicle(float waitTime, bool chooseNextNode) {
    ++stopsStarted_;
    CurrentBrakeTorque = MaxBrakeTorque;
    setBrakes(CurrentBrakeTorque);
    setBackLights(true);
    RpcRemoteStopVehicle(CurrentBrakeTorque, true);

    co_await WaitSeconds{waitTime};

    // The node has to change along with the release: with isBraking cleared and the stop node
    // still current, the next waypoint check would halt the car again.
    if (chooseNextNode) CurrentNode = pickNextNode(CurrentNode);
    isBraking = false;
    setBackLights(false);
    CurrentBrakeTorque = 0;
    setBrakes(0);
    RpcRemoteStopVehicle(0, false);
}

Routine Server_Vehicle_TrafficHandler::SlowDownVehicle(float time) {
    slowDownPending_ = true;
    MaxSpeed = 5;
    // Every sighting while it waits moves its end on, so the cruise comes back `time` seconds
    // after the last one.
    for (double left = time; left > kNoTimeLeft; left = lastSighting_ + time - engine().time().time())
        co_await WaitSeconds{left};
    slowDownPending_ = false;
    isSlowingDown = false;
    MaxSpeed = 30;  // the cruise after any slow-down, whatever it was before
}

void Server_Vehicle_TrafficHandler::onDisable() {
    // Its routines died with the object's deactivation.
    if (!gameObject().activeInHierarchy()) slowDownPending_ = false;
}

// Torque and steering arrive ready worked out, so a copy needs neither a node nor a speed of its
// own to apply them.
void Server_Vehicle_TrafficHandler::DoRpcRemoteVehicleMove(float torque, float steer) {
    for (int i : {2, 3})
        if (WheelColliders[static_cast<size_t>(i)]) WheelColliders[static_cast<size_t>(i)]->setMotorTorque(torque);
    for (int i : {0, 1})
        if (WheelColliders[static_cast<size_t>(i)]) WheelColliders[static_cast<size_t>(i)]->setSteerAngle(steer);
}

void Server_Vehicle_TrafficHandler::DoRpcRemoteStopVehicle(float brakeTorque, bool BackLight) {
    ++stopCallsApplied_;
    setBrakes(brakeTorque);
    setBackLights(BackLight);
}

// Brakes act on all four wheels, unlike the drive, and wheels that are not set are skipped.
void Server_Vehicle_TrafficHandler::setBrakes(float torque) {
    for (PhysicsWheel* w : WheelColliders)
        if (w) w->setBrakeTorque(torque);
}

void Server_Vehicle_TrafficHandler::setBackLights(bool on) {
    for (GameObject* light : BackLights)
        if (light) light->setActive(on);
}

const Fields* Server_Vehicle_TrafficHandler::fields() const {
    static const Fields f =
        Fields::of<Self>()
            .computed("CurrentNode",
                      [](const Self& s) { return s.CurrentNode ? s.CurrentNode->name() : std::string(); })
            .computed("UsedSpawnPoint",
                      [](const Self& s) { return s.UsedSpawnPoint ? s.UsedSpawnPoint->name() : std::string(); })
            .field("MaxSteerAngle", &Self::MaxSteerAngle)
            .field("MaxTorque", &Self::MaxTorque)
            .field("CurrentTorque", &Self::CurrentTorque)
            .field("MaxBrakeTorque", &Self::MaxBrakeTorque)
            .field("CurrentBrakeTorque", &Self::CurrentBrakeTorque)
            .field("CurrentSpeed", &Self::CurrentSpeed)
            .field("MaxSpeed", &Self::MaxSpeed)
            .field("isBraking", &Self::isBraking)
            .field("isSlowingDown", &Self::isSlowingDown)
            .field("BrakeDistance", &Self::BrakeDistance)
            .field("SensorLength", &Self::SensorLength)
            .field("SensorReach", &Self::SensorReach)
            .computed("BackLightsOn",
                      [](const Self& s) {
                          return !s.BackLights.empty() && s.BackLights.front() && s.BackLights.front()->activeSelf();
                      })
            .computed("stopsStarted", [](const Self& s) { return s.stopsStarted(); });
    return &f;
}

}  // namespace ic
