// The multiplayer vehicles' templates and the network manager that lists them.

#include "scenes/multiplayer/MultiplayerScenes.h"

#include "multiplayer/Client_Rigidbody_Sync.h"
#include "multiplayer/Client_Transform_Sync.h"
#include "multiplayer/Client_VehicleRefusal.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/net/Network.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/kit/Kit.h"

namespace ic {

namespace {

// TODO: stand-in drivable bodies until the multiplayer car's templates join the build: a kit
// police car on a plain rigid body, enough to carry the session flow and motion replication.
constexpr kit::CarModel kModels[4] = {kit::CarModel::PoliceSedan, kit::CarModel::PoliceInterceptor, kit::CarModel::PoliceSports,
                                      kit::CarModel::Muscle};

void buildStandInVehicle(GameObject& root, kit::CarModel model) {
    Engine& e = root.engine();
    const kit::CarDimensions& d = kit::dimensions(model);
    GameObject& car = kit::isPolice(model) ? kit::spawnPoliceCar(e, static_cast<int>(model), &root)
                                           : kit::spawnCar(e, model, Color::hex(0x1d3b8f), &root);
    car.setName("body_kit");
    root.setTag("Player");
    auto& box = root.addComponent<BoxCollider>();
    box.size = {d.width, d.height * 0.8f, d.length};
    box.center = {0, d.height * 0.45f, 0};
    auto& body = root.addComponent<Rigidbody>();
    body.mass = 1600;
    body.drag = 0.05f;
    root.addComponent<NetworkIdentity>();
    root.addComponent<Client_Transform_Sync>().CarTransform = &root;
    root.addComponent<Client_Rigidbody_Sync>().CarRigidbody = &body;
}

void buildPreview(GameObject& root, kit::CarModel model) {
    Engine& e = root.engine();
    GameObject& car = kit::isPolice(model) ? kit::spawnPoliceCar(e, static_cast<int>(model), &root)
                                           : kit::spawnCar(e, model, Color::hex(0x1d3b8f), &root);
    car.setName("body_kit");
    kit::setHeadlights(car, true);
    if (kit::isPolice(model)) {
        kit::setLightBar(car, true, true);
        car.addComponent<kit::LightBarFlasher>().period = 0.8f;
    }
}

}  // namespace

const std::array<MultiplayerVehicle, 4>& multiplayerVehicles() {
    static const std::array<MultiplayerVehicle, 4> list{{
        {"PATROL", "StandIn_PatrolCar", "Preview_PatrolCar"},
        {"SUV", "StandIn_PatrolSuv", "Preview_PatrolSuv"},
        {"SPORTS", "StandIn_PatrolSports", "Preview_PatrolSports"},
        {"MUSCLE", "StandIn_UnmarkedMuscle", "Preview_UnmarkedMuscle"},
    }};
    return list;
}

void registerMultiplayerTemplates(Engine& engine) {
    const auto& list = multiplayerVehicles();
    for (size_t i = 0; i < list.size(); ++i) {
        kit::CarModel model = kModels[i];
        if (!engine.hasTemplate(list[i].playerTemplate))
            engine.registerTemplate(list[i].playerTemplate, [model](GameObject& root) { buildStandInVehicle(root, model); });
        if (!engine.hasTemplate(list[i].previewTemplate))
            engine.registerTemplate(list[i].previewTemplate, [model](GameObject& root) { buildPreview(root, model); });
    }
    if (!engine.hasTemplate(ZRK_NetworkManager::kRefusalTemplate))
        engine.registerTemplate(ZRK_NetworkManager::kRefusalTemplate, [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<Client_VehicleRefusal>();
        });
}

ZRK_NetworkManager& ensureNetworkManager(Engine& engine) {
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
    // Every client, the host's own included, loads the town when the server orders it: that
    // load is what sends the add-player request.
    manager.onlineScene = kTownScene;
    manager.offlineScene = kLobbyScene;
    manager.maxConnections = kTownStartPositions;
    manager.playerSpawnMethod = PlayerSpawnMethod::RoundRobin;
    return manager;
}

}  // namespace ic
