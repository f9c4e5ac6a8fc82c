// The town: the game's city, by day or by night as its server chose, with the players' start
// positions nose to tail in the boulevard's eastbound lanes, the traffic, the server's watch
// for cars that fall out of the town, the one camera the local player's stances move, and the
// root of the in-game UI.

#include "scenes/multiplayer/MultiplayerScenes.h"

#include "multiplayer/Server_FallOutWatch.h"
#include "multiplayer/Server_PursuitReferee.h"
#include "multiplayer/Server_TimeOfDay.h"
#include "multiplayer/TownTimeOfDay.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/net/NetworkManager.h"
#include "platform/render/Render.h"
#include "platform/ui/Ui.h"
#include "scenes/city/City.h"
#include "scenes/city/StreetLightSwitch.h"
#include "scenes/multiplayer/PursuitUi.h"
#include "scenes/multiplayer/TownUi.h"
#include "scenes/traffic/TrafficCars.h"
#include "scenes/traffic/TrafficGraph.h"
#include "traffic/Server_TrafficManager.h"

#include <string>

namespace ic {

namespace {

// Between the avenue's junction and the market street's, clear of both crossings.
constexpr float kFirstStartX = -140;
constexpr float kStartSpacing = 11;
constexpr int kStartLanes = 2;
constexpr float kStartHeight = 0.4f;  // dropped onto the asphalt, never inside it
constexpr float kEastbound = 90;
// Beyond the land, the harbour and the fall-out volumes, what a car may be reported in: a car
// thrown over the wall or falling in still is; one far past them is no car's.
constexpr float kTownMargin = 50;
constexpr float kTownCeiling = 300;

}  // namespace

void buildTownScene(Engine& e) {
    ensureNetworkManager(e);
    if (auto* r = e.service<Renderer>()) r->setSky(Sky::day());
    const city::CityLayout layout = city::defaultCityLayout();
    GameObject& cityRoot = city::buildCity(e, layout);
    city::setStreetLights(cityRoot, false);
    // The night's lamps, as in the single-player night levels: on while the object is active,
    // which the networked time of day sees to on every process.
    GameObject& nightLights = e.createObject(TownTimeOfDay::kNightLights);
    nightLights.addComponent<StreetLightSwitch>().city = &cityRoot;
    nightLights.setActive(false);
    e.createObject("Server_TimeOfDay").addComponent<Server_TimeOfDay>();

    const city::RoadLine* boulevard = layout.road("central_boulevard");
    GameObject& starts = e.createObject("start_positions");
    const float lanes[kStartLanes] = {city::kLaneCentre, city::kOuterLane};
    const int perLane = kTownStartPositions / kStartLanes;
    for (int i = 0; i < kTownStartPositions; ++i) {
        int lane = i % kStartLanes, slot = i / kStartLanes;
        // Eastbound traffic keeps right: south of the centre line.
        // The outer lane's cars stand half a place back, so no two doors open onto each other.
        float along = kFirstStartX +
                      kStartSpacing * (static_cast<float>(perLane - 1 - slot) - 0.5f * static_cast<float>(lane));
        Vec3 p = boulevard->at(along) + Vec3{0, kStartHeight, -lanes[lane]};
        GameObject& start = e.createObject("StartPosition" + std::to_string(i), &starts);
        start.transform().setPosition(p);
        start.transform().setRotation(Quat::angleAxis(kEastbound, Vec3::up()));
        start.addComponent<NetworkStartPosition>();
    }

    // Traffic: the road graph worked out from the same layout, its spawn points clear of the
    // players' starts, and the server's spawner that puts a car on each.
    traffic::GraphSettings graphSettings;
    for (GameObject* start : starts.children()) graphSettings.keepClear.push_back(start->transform().position());
    GameObject& graphRoot = e.createObject("TrafficGraph");
    std::vector<GameObject*> trafficSpawns =
        traffic::placeTrafficGraph(e, traffic::buildTrafficGraph(layout, graphSettings), graphRoot);
    auto& trafficManager = e.createObject("Server_TrafficManager").addComponent<Server_TrafficManager>();
    trafficManager.TrafficVehiclePrefabs = traffic::trafficCarTemplates();
    trafficManager.TrafficSpawns = trafficSpawns;

    // The town is closed by walls and by fall-out volumes past its open edge: the server puts
    // a car that falls in one, or below the streets anywhere, back at a start position.
    auto& fallOutWatch = e.createObject("Server_FallOutWatch").addComponent<Server_FallOutWatch>();
    for (const city::FallZone& zone : layout.fallZones)
        fallOutWatch.FallOutVolumes.push_back(cityRoot.findChild(zone.name));
    fallOutWatch.StreetLevel = city::kFallZoneTop;
    fallOutWatch.TownMin = {layout.landWest - kTownMargin, city::kFallZoneTop - city::kFallZoneDepth - kTownMargin,
                            layout.landSouth - kTownMargin};
    fallOutWatch.TownMax = {layout.quayEdgeX + layout.harbourWidth + kTownMargin, kTownCeiling,
                            layout.landNorth + kTownMargin};

    // An online pursuit's rules, on the server of a town in pursuit; and what every screen shows
    // of it. Both rest in a free drive.
    e.createObject(Server_PursuitReferee::kObjectName).addComponent<Server_PursuitReferee>();
    buildPursuitMeter(e);

    GameObject& camera = e.createObject("SceneCamera");
    camera.transform().setPosition(boulevard->at(kFirstStartX - 24) + Vec3{0, 7, -3});
    camera.transform().lookAt(boulevard->at(kFirstStartX + 40) + Vec3{0, 0, -3});
    auto& cam = camera.addComponent<Camera>();
    cam.fieldOfView = 60;
    cam.farClip = 900;

    std::vector<std::pair<std::string, std::string>> captions;
    for (const MultiplayerVehicle& v : multiplayerVehicles()) captions.emplace_back(v.playerTemplate, v.caption);
    buildClientUi(ui::addCanvas(e, "Client_UI"), captions);
}

}  // namespace ic
