#include "scenes/multiplayer/CarTestScene.h"

#include "platform/audio/AudioService.h"
#include "platform/core/Engine.h"
#include "platform/net/Network.h"
#include "platform/physics/TestTrack.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/kit/Kit.h"
#include "scenes/multiplayer/VehicleTemplates.h"
#include "vehicle/CarUserControl_Unet.h"

namespace ic {

namespace {

// Does for the local player's car what the player-vehicle state will: switches its input
// reader on once, and keeps the camera behind it.
class CarTestSeat : public Component {
    IC_COMPONENT(CarTestSeat)
public:
    void lateUpdate() override {
        CarController_Unet* mine = nullptr;
        for (GameObject* o : engine().findAllWithComponent("CarController_Unet"))
            if (auto* c = o->getComponent<CarController_Unet>(); c && c->isLocalPlayer()) mine = c;
        if (!mine) return;
        if (mine->netId() != seated_) {
            seated_ = mine->netId();
            if (auto* input = mine->gameObject().getComponent<CarUserControl_Unet>()) input->setEnabled(true);
        }
        Transform& car = mine->transform();
        Vec3 flatForward = Vec3{car.forward().x, 0, car.forward().z}.normalized();
        transform().setPosition(car.position() - flatForward * 8.5f + Vec3{0, 3.2f, 0});
        transform().lookAt(car.position() + Vec3{0, 1, 0});
    }

private:
    uint32_t seated_ = 0;
};

void buildLobby(Engine& e) {
    auto& m = e.createObject("NetworkManager").addComponent<NetworkManager>();
    m.networkAddress = "127.0.0.1";
    m.networkPort = 7777;
    m.maxConnections = 8;
    m.offlineScene = kCarTestScene;
    m.onlineScene = kCarTestTrack;
    m.playerPrefab = vehicleTemplates()[0].name;
    m.spawnPrefabs = vehicleTemplateNames();
}

void buildTrack(Engine& e) {
    if (auto* r = e.service<Renderer>()) r->setSky(Sky::day());
    buildTestTrack(e);
    // Grass in 20 m cells (fog is worked out per vertex, so one huge quad would fade away), a
    // little below the solid ground, and cones along the lanes to see the speed by.
    GameObject& grass = e.createObject("Grass");
    grass.transform().setPosition({60, -0.02f, -300});
    kit::addMesh(grass, kit::terrainMesh(2400, 120, 0, 7), false);
    for (float z = -700; z <= 100; z += 25)
        for (float x : {25.0f, 95.0f}) kit::spawnCone(e, {x, 0, z});
    // Lanes well clear of the track's slope, ramp and wall, heading +Z.
    const float lanes[4] = {40, 80, 50, 70};
    for (int i = 0; i < 4; ++i) {
        GameObject& s = e.createObject("start" + std::to_string(i));
        s.transform().setPosition({lanes[i], 0, i < 2 ? -600.0f : -630.0f});
        s.addComponent<NetworkStartPosition>();
    }
    GameObject& camera = e.createObject("Main Camera");
    camera.addComponent<Camera>().farClip = 1500;
    camera.transform().setPosition({60, 4, -620});
    camera.addComponent<CarTestSeat>();
    if (auto* audio = e.service<AudioService>()) audio->setListener(&camera);
}

}  // namespace

void registerCarTestScenes(Engine& engine) {
    engine.registerScene(kCarTestScene, kCarTestSceneIndex, buildLobby);
    engine.registerScene(kCarTestTrack, kCarTestTrackIndex, buildTrack);
}

}  // namespace ic
