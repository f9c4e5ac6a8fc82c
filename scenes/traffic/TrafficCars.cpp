#include "scenes/traffic/TrafficCars.h"

#include "platform/core/Engine.h"
#include "platform/minimap/Minimap.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/kit/Kit.h"
#include "platform/vehicle/CarRig.h"
#include "platform/vehicle/KitCar.h"
#include "traffic/Server_Vehicle_TrafficHandler.h"
#include "traffic/Traffic_RigidbodySync.h"
#include "traffic/Traffic_WheelMovement.h"

#include <algorithm>
#include <cmath>

namespace ic::traffic {

namespace {

struct TrafficCarKind {
    std::string name;
    kit::CarModel model;
    Color paint;
    float mass;
    // Cruise a little below town speed, steer hard enough for the junction turns, look far
    // enough ahead to roll to a stop behind a queue.
    float maxSpeed, maxSteerAngle, sensorLength;
};

// Row order matters, as trafficCarTemplates returns the names in it. The last three numbers are
// top speed, steering angle and sensor length: 42, 32 and 12 for the taxi.
const std::vector<TrafficCarKind>& kinds() {
    static const std::vector<TrafficCarKind> list = {
        {"TrafficHatchback", kit::CarModel::Hatchback, Color::hex(0x3a7bd5), 1150, 38, 34, 11},
        {"TrafficTaxi", kit::CarModel::Taxi, Color::hex(0xf2c230), 1450, 42, 32, 12},
        {"TrafficVan", kit::CarModel::Van, Color::hex(0xe8e8e8), 2100, 32, 30, 13},
    };
    return list;
}

constexpr float kRayStartInside = 0.3f;  // m behind the front of the collision box

GameObject& sensor(GameObject& root, const char* name, Vec3 at, float yaw) {
    GameObject& o = root.engine().createObject(name, &root);
    o.transform().setLocalPosition(at);
    o.transform().setLocalRotation(Quat::angleAxis(yaw, Vec3::up()));
    return o;
}

void buildTrafficCar(GameObject& root, const TrafficCarKind& kind) {
    Engine& engine = root.engine();
    engine.beginBuild();
    root.setTag("TrafficVehicle");
    root.addComponent<NetworkIdentity>();
    CarRigOptions rig = kitRigOptions(kind.model);
    rig.mass = kind.mass;
    Rigidbody& body = rigChassis(root, rig);
    const kit::CarDimensions& dims = kit::dimensions(kind.model);

    GameObject& model = kit::spawnCar(engine, kind.model, kind.paint, &root);
    model.setName("Model");

    auto& driver = root.addComponent<Server_Vehicle_TrafficHandler>();
    root.addComponent<Traffic_RigidbodySync>();
    driver.MaxSpeed = kind.maxSpeed;
    driver.MaxSteerAngle = kind.maxSteerAngle;
    driver.SensorLength = kind.sensorLength;
    const char* mounts[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const char* visuals[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (size_t i = 0; i < 4; ++i) {
        auto* wheel = root.findChild(mounts[i])->getComponent<PhysicsWheel>();
        driver.WheelColliders[i] = wheel;
        if (GameObject* visual = model.findChild(visuals[i]))
            visual->addComponent<Traffic_WheelMovement>().TargetCollider = wheel;
    }

    // Back lights: two bright lamps at the tail, off until the car stops.
    auto lampMat = Material::make("traffic_back_light", Color::hex(0x8a0c0c));
    lampMat->emissive = Color::hex(0xff2a2a);
    const float tailZ = -0.5f * dims.length - 0.01f;
    const float lampY = std::max(dims.wheelRadius * 2.0f, 0.45f * dims.height + 0.2f);
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "BackLight_L" : "BackLight_R";
        GameObject& lamp = engine.createObject(name, &root);
        lamp.transform().setLocalPosition({(side == 0 ? -1.0f : 1.0f) * (0.5f * dims.width - 0.24f), lampY, tailZ});
        MeshBuilder mb(name);
        mb.color(Color::white()).box({0, 0, 0}, {0.34f, 0.14f, 0.06f});
        lamp.addComponent<MeshRenderer>(mb.build(), lampMat).castShadows = false;
        lamp.setActive(false);
        driver.BackLights.push_back(&lamp);
    }

    // Sensors just ahead of the bumper, so their rays start clear of the car's own body: one
    // in the middle and one at each front corner, all looking straight on, so they watch the
    // car's own path and not the cross traffic beside it.
    const float noseZ = 0.5f * dims.length + 0.3f;
    const float sensorY = std::max(0.5f, dims.wheelRadius + 0.25f);
    const float corner = 0.5f * dims.width - 0.2f;
    driver.FrontMiddleSensor = &sensor(root, "FrontMiddleSensor", {0, sensorY, noseZ}, 0);
    driver.FrontLeftSensor = &sensor(root, "FrontLeftSensor", {-corner, sensorY, noseZ}, 0);
    driver.FrontRightSensor = &sensor(root, "FrontRightSensor", {corner, sensorY, noseZ}, 0);
    // Their rays start a little inside the front of the car's collision box.
    driver.SensorReach = noseZ - (0.5f * rig.bodySize.z - kRayStartInside);
    root.addComponent<MinimapItem>();  // the town's HUD styles it as traffic
    engine.endBuild();
    body.setCenterOfMass({0, rig.centerOfMassHeight, rig.wheelOffset});
}

}  // namespace

const std::vector<std::string>& trafficCarTemplates() {
    // Filled once from the kinds table on the first call; callers share this one list.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const TrafficCarKind& s : kinds()) out.push_back(s.name);
        return out;
    }();
    return names;
}

void registerTrafficCars(Engine& engine) {
    // Each template holds its own copy of the kind, so a later build does not depend on this loop.
    for (const TrafficCarKind& s : kinds())
        engine.registerTemplate(s.name, [s](GameObject& root) { buildTrafficCar(root, s); });
}

}  // namespace ic::traffic
