// The town: the game's city by day, with the players' start positions nose to tail in the
// boulevard's eastbound lanes, the one camera the local player's stances move, and the root of
// the in-game UI.

#include "scenes/multiplayer/MultiplayerScenes.h"

#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkManager.h"
#include "platform/render/Render.h"
#include "platform/ui/Ui.h"
#include "scenes/gameplay/City.h"
#include "vehicle/CarController_Unet.h"
#include "vehicle/CarUserControl_Unet.h"

#include <string>

namespace ic {

namespace {

// Between the avenue's junction and the market street's, clear of both crossings.
constexpr float kFirstStartX = -140;
constexpr float kStartSpacing = 11;
constexpr int kStartLanes = 2;
constexpr float kStartHeight = 0.4f;  // dropped onto the asphalt, never inside it
constexpr float kEastbound = 90;

// TODO: a stand-in seat until the player-vehicle components are built: it switches the local
// player's input reader on and keeps the scene camera behind that car. It steps aside as soon as
// a car carries its own local-player component.
class TownSeat : public Component {
    IC_COMPONENT(TownSeat)
public:
    static constexpr float kBehind = 8.5f, kAbove = 3.2f;
    GameObject* SceneCamera = nullptr;

    void lateUpdate() override {
        if (!engine().findAllWithComponent("Client_Vehicle_Local").empty()) return;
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
        SceneCamera->transform().setPosition(car.position() - flatForward * kBehind + Vec3{0, kAbove, 0});
        SceneCamera->transform().lookAt(car.position() + Vec3{0, 1, 0});
    }

private:
    uint32_t seated_ = 0;
};

}  // namespace

void buildTownScene(Engine& e) {
    ensureNetworkManager(e);
    if (auto* r = e.service<Renderer>()) r->setSky(Sky::day());
    const city::CityLayout layout = city::defaultCityLayout();
    GameObject& cityRoot = city::buildCity(e, layout);
    city::setStreetLights(cityRoot, false);

    const city::RoadLine* boulevard = layout.road("central_boulevard");
    GameObject& starts = e.createObject("start_positions");
    const float lanes[kStartLanes] = {city::kLaneCentre, city::kOuterLane};
    const int perLane = kTownStartPositions / kStartLanes;
    for (int i = 0; i < kTownStartPositions; ++i) {
        int lane = i % kStartLanes, slot = i / kStartLanes;
        // Eastbound traffic keeps right: south of the centre line.
        // The outer lane's cars stand half a place back, so no two doors open onto each other.
        float along = kFirstStartX + kStartSpacing * (static_cast<float>(perLane - 1 - slot) - 0.5f * static_cast<float>(lane));
        Vec3 p = boulevard->at(along) + Vec3{0, kStartHeight, -lanes[lane]};
        GameObject& start = e.createObject("StartPosition" + std::to_string(i), &starts);
        start.transform().setPosition(p);
        start.transform().setRotation(Quat::angleAxis(kEastbound, Vec3::up()));
        start.addComponent<NetworkStartPosition>();
    }

    GameObject& camera = e.createObject("SceneCamera");
    camera.transform().setPosition(boulevard->at(kFirstStartX - 24) + Vec3{0, 7, -3});
    camera.transform().lookAt(boulevard->at(kFirstStartX + 40) + Vec3{0, 0, -3});
    auto& cam = camera.addComponent<Camera>();
    cam.fieldOfView = 60;
    cam.farClip = 900;

    ui::addCanvas(e, "Client_UI");
    e.createObject("town_seat").addComponent<TownSeat>().SceneCamera = &camera;
}

}  // namespace ic
