// The multiplayer vehicles as the session uses them: the drivable templates with their motion
// replication, the lobby's display copies, and the network manager that lists them.

#include "scenes/multiplayer/MultiplayerScenes.h"

#include "multiplayer/Client_PlayerNotice.h"
#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Client_VehicleRefusal.h"
#include "multiplayer/Server_MotionCheck.h"
#include "multiplayer/PursuitRound.h"
#include "multiplayer/TownTimeOfDay.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/physics/Physics.h"
#include "platform/render/kit/Kit.h"
#include "scenes/multiplayer/VehicleLife.h"
#include "scenes/multiplayer/VehicleTemplates.h"
#include "scenes/traffic/TrafficCars.h"
#include "vehicle/CarController_Unet.h"

#include <cstdio>
#include <string>

namespace ic {

namespace {

constexpr const char* kCaptions[4] = {"PATROL", "SUV", "SPORTS", "MUSCLE"};

// The car as the vehicle code builds it, with the two components that share its motion and
// what it needs to live in the town (name, damage, wreck, lights, horn, the local controls).
void buildPlayerVehicle(GameObject& root, const VehicleTemplate& vehicle) {
    buildVehicle(root, vehicle);
    root.addComponent<Client_Transform_Sync>().CarTransform = &root;
    root.addComponent<Client_Rigidbody_Sync>().CarRigidbody = root.getComponent<Rigidbody>();
    auto& check = root.addComponent<Server_MotionCheck>();
    check.CarController = root.getComponent<CarController_Unet>();
    check.CarRigidbody = root.getComponent<Rigidbody>();
    attachVehicleLife(root, vehicle.model);
}

// A display copy: the same model and paint, lit, and nothing that drives or talks to the network.
void buildPreview(GameObject& root, const VehicleTemplate& vehicle) {
    GameObject& car = kit::spawnCar(root.engine(), vehicle.model, vehicle.paint, &root);
    car.setName("Model");
    kit::setHeadlights(car, true);
    if (kit::isPolice(vehicle.model)) {
        kit::setLightBar(car, true, true);
        car.addComponent<kit::LightBarFlasher>().period = 0.8f;
    }
}

}  // namespace

const std::array<MultiplayerVehicle, 4>& multiplayerVehicles() {
    static const std::array<std::string, 4> previews = [] {
        std::array<std::string, 4> out;
        for (size_t i = 0; i < out.size(); ++i) out[i] = "Preview_" + vehicleTemplates()[i].name;
        return out;
    }();
    static const std::array<MultiplayerVehicle, 4> list = [] {
        std::array<MultiplayerVehicle, 4> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {kCaptions[i], vehicleTemplates()[i].name.c_str(), previews[i].c_str()};
        return out;
    }();
    return list;
}

std::string vehicleFiguresText(size_t index) {
    const VehicleFigures f = vehicleFigures(index);
    const char* drive = f.drive == CarDriveType::FourWheelDrive    ? "4WD"
                        : f.drive == CarDriveType::FrontWheelDrive ? "FWD"
                                                                   : "RWD";
    char text[96];
    std::snprintf(text, sizeof text, "%s  \u00b7  %.0f km/h  \u00b7  0\u2013100 in %.1f s", drive,
                  static_cast<double>(f.topSpeedKmh), static_cast<double>(f.zeroTo100Seconds));
    return text;
}

void registerMultiplayerTemplates(Engine& engine) {
    const auto& list = multiplayerVehicles();
    for (size_t i = 0; i < list.size(); ++i) {
        const VehicleTemplate& vehicle = vehicleTemplates()[i];
        // Over the vehicle code's own registration of the same name, so every process builds
        // the same car with its replication.
        engine.registerTemplate(list[i].playerTemplate,
                                [vehicle](GameObject& root) { buildPlayerVehicle(root, vehicle); });
        if (!engine.hasTemplate(list[i].previewTemplate))
            engine.registerTemplate(list[i].previewTemplate,
                                    [vehicle](GameObject& root) { buildPreview(root, vehicle); });
    }
    if (!engine.hasTemplate(traffic::trafficCarTemplates().front())) traffic::registerTrafficCars(engine);
    if (!engine.hasTemplate(ZRK_NetworkManager::kRefusalTemplate))
        engine.registerTemplate(ZRK_NetworkManager::kRefusalTemplate, [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<Client_VehicleRefusal>();
        });
    if (!engine.hasTemplate(TownTimeOfDay::kTemplate))
        engine.registerTemplate(TownTimeOfDay::kTemplate, [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<TownTimeOfDay>();
        });
    if (!engine.hasTemplate(PursuitRound::kTemplate))
        engine.registerTemplate(PursuitRound::kTemplate, [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<PursuitRound>();
        });
    if (!engine.hasTemplate(ZRK_NetworkManager::kNoticeTemplate))
        engine.registerTemplate(ZRK_NetworkManager::kNoticeTemplate, [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<Client_PlayerNotice>();
        });
}

ZRK_NetworkManager& ensureNetworkManager(Engine& engine) {
    registerVehicleTemplates(engine);  // their skid trails
    registerMultiplayerTemplates(engine);
    if (GameObject* o = engine.find(ZRK_NetworkManager::kObjectName))
        if (auto* m = o->getComponent<ZRK_NetworkManager>()) return *m;
    GameObject& o = engine.createObject(ZRK_NetworkManager::kObjectName);
    auto& manager = o.addComponent<ZRK_NetworkManager>();
    for (const MultiplayerVehicle& v : multiplayerVehicles()) {
        manager.PlayerPrefabs.push_back(v.playerTemplate);
        manager.spawnPrefabs.push_back(v.playerTemplate);
    }
    manager.spawnPrefabs.push_back(ZRK_NetworkManager::kRefusalTemplate);
    manager.spawnPrefabs.push_back(ZRK_NetworkManager::kNoticeTemplate);
    manager.spawnPrefabs.push_back(TownTimeOfDay::kTemplate);
    manager.spawnPrefabs.push_back(PursuitRound::kTemplate);
    for (const std::string& t : traffic::trafficCarTemplates()) manager.spawnPrefabs.push_back(t);
    // Every client, the host's own included, loads the town when the server orders it: that
    // load is what sends the add-player request.
    manager.onlineScene = kTownScene;
    manager.offlineScene = kLobbyScene;
    manager.maxConnections = kTownStartPositions;
    manager.playerSpawnMethod = PlayerSpawnMethod::RoundRobin;
    return manager;
}

}  // namespace ic
