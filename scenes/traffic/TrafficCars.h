#pragma once
// The traffic car templates: a hatchback, a taxi and a delivery van from the content kit, each
// a rigid body on four physics wheels with visible wheels that follow them, back lights, three
// front sensors and the traffic driver, tagged "TrafficVehicle". Registered by stable names so
// that the network layer builds the same car on every client.

#include <string>
#include <vector>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::traffic {

// The registered template names, in the order the traffic manager draws from.
const std::vector<std::string>& trafficCarTemplates();
void registerTrafficCars(Engine& engine);

}  // namespace ic::traffic
