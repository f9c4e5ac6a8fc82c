#pragma once
// The driver of one traffic car. On the server it steers from node to node along the traffic
// graph, holds a cruising speed on the rear wheels, looks ahead with three ray sensors for
// other cars and players, rolls when it sees one and brakes to a stop when one is close, halts
// at stop nodes, and sends every wheel input it applies to the clients, whose copies apply the
// same inputs. Clients run no driving logic of their own.

#include "platform/core/Routine.h"
#include "platform/net/NetworkBehaviour.h"

#include <array>
#include <vector>

namespace ic {

class PhysicsWheel;

class Server_Vehicle_TrafficHandler : public NetworkBehaviour {
    IC_COMPONENT(Server_Vehicle_TrafficHandler)
    using Self = Server_Vehicle_TrafficHandler;

public:
    GameObject* CurrentNode = nullptr;              // run time, server only
    GameObject* UsedSpawnPoint = nullptr;           // set by the spawner
    float MaxSteerAngle = 0;                        // degrees, with the node straight to the side
    std::array<PhysicsWheel*, 4> WheelColliders{};  // 0, 1 steer; 2, 3 drive
    float MaxTorque = 800;
    float CurrentTorque = 0;
    float MaxBrakeTorque = 2150;
    float CurrentBrakeTorque = 0;
    float CurrentSpeed = 0;  // km/h at wheel 2
    float MaxSpeed = 0;      // km/h; drive torque only below it
    bool isBraking = false;
    bool isSlowingDown = false;
    float BrakeDistance = 5;
    std::vector<GameObject*> BackLights;
    float SensorLength = 0;
    // How far behind each sensor its ray starts, inside the car's own body, so that a car
    // touching the bumper is seen; distances are still measured from the sensor.
    float SensorReach = 0;
    GameObject* FrontMiddleSensor = nullptr;
    GameObject* FrontLeftSensor = nullptr;
    GameObject* FrontRightSensor = nullptr;

    ClientRpc<float, float> RpcRemoteVehicleMove{this, "RpcRemoteVehicleMove", &Self::DoRpcRemoteVehicleMove};
    ClientRpc<float, bool> RpcRemoteStopVehicle{this, "RpcRemoteStopVehicle", &Self::DoRpcRemoteStopVehicle};

    void start() override;
    void fixedUpdate() override;
    void onDisable() override;

    void Sensors();
    void VehicleMove();
    void CheckForWayPoints();
    void GetNextNode();
    Routine StopVehicle(float waitTime, bool chooseNextNode);
    Routine SlowDownVehicle(float time);

    void DoRpcRemoteVehicleMove(float torque, float steer);
    void DoRpcRemoteStopVehicle(float brakeTorque, bool BackLight);

    // How many stops and slow-downs this car has started (for tests and the traffic report).
    int stopsStarted() const { return stopsStarted_; }
    // How many stop calls this copy has applied (each stop sends two).
    int stopCallsApplied() const { return stopCallsApplied_; }

    const Fields* fields() const override;

private:
    void setBrakes(float torque);
    void setBackLights(bool on);
    GameObject* pickNextNode(GameObject* from);

    double lastSighting_ = 0;       // game time of the last obstacle a sensor saw
    bool slowDownPending_ = false;  // a SlowDownVehicle routine is waiting
    int stopsStarted_ = 0;
    int stopCallsApplied_ = 0;
    bool reportedBadNode_ = false;
};

}  // namespace ic
