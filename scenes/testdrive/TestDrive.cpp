#include "scenes/testdrive/TestDrive.h"

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/minimap/Minimap.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/render/kit/Palette.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;

// Lays the circuit out piece by piece, like a toy track: straights and right-hand quarter
// turns, clockwise seen from above. It leaves road meshes behind and collects the centre line.
class Circuit {
public:
    Circuit(Engine& e, GameObject& root, Vec3 start) : engine_(e), root_(root), pos_(start) {
        points_.push_back(start);
    }

    void straight(float length) {
        Vec3 dir = heading();
        GameObject& piece = engine_.createObject("road", &root_);
        piece.transform().setPositionAndRotation(pos_ + dir * (length * 0.5f), Quat::angleAxis(yaw_, Vec3::up()));
        kit::addMesh(piece, kit::roadStraightMesh(length), false);
        for (float s = 10; s < length; s += 10) points_.push_back(pos_ + dir * s);
        pos_ += dir * length;
        points_.push_back(pos_);
    }
    void turnRight(float radius) {
        GameObject& piece = engine_.createObject("road_curve", &root_);
        piece.transform().setPositionAndRotation(pos_, Quat::angleAxis(yaw_, Vec3::up()));
        kit::addMesh(piece, kit::roadCurveMesh(radius, std::max(8, static_cast<int>(radius / 2))), false);
        Vec3 right = Quat::angleAxis(yaw_, Vec3::up()) * Vec3::right();
        Vec3 centre = pos_ + right * radius;
        for (int i = 1; i <= 6; ++i) {
            float a = (yaw_ + 15.0f * i) * kDegToRad;
            // The point on the arc round `centre`, `a` being the heading there.
            points_.push_back(centre + Vec3{-std::cos(a), 0, std::sin(a)} * radius);
        }
        yaw_ += 90;
        pos_ = points_.back();
    }
    std::vector<Vec3> centreLine() const {
        std::vector<Vec3> out(points_.begin(), points_.end() - 1);  // the last point closes the loop
        return out;
    }

private:
    Vec3 heading() const { return Quat::angleAxis(yaw_, Vec3::up()) * Vec3::forward(); }
    Engine& engine_;
    GameObject& root_;
    Vec3 pos_;
    float yaw_ = 0;
    std::vector<Vec3> points_;
};

// The test drive's own buttons and read-outs: the speed and gear, the gearbox switch, the car
// switch and a reset.
class TestDrive : public Component {
    IC_COMPONENT(TestDrive)
public:
    uint64_t playerId = 0, cameraId = 0, speedLabelId = 0, gearLabelId = 0, gearButtonsId = 0, modeLabelId = 0;
    Vec3 startPosition{};
    float startYaw = 0;
    int model = 0;

    GameObject* byId(uint64_t id) const { return id ? engine().findById(id) : nullptr; }
    CarController* player() const {
        GameObject* o = byId(playerId);
        return o ? o->getComponent<CarController>() : nullptr;
    }

    void update() override {
        CarController* car = player();
        if (!car) return;
        if (auto* l = label(speedLabelId)) l->text = std::to_string(static_cast<int>(std::lround(car->speedKmh())));
        if (auto* l = label(gearLabelId)) {
            int g = car->gear();
            l->text = g == Gearbox::kReverse ? "R" : std::to_string(g);
        }
        if (!settings) settings = &VehicleSettings::shared(engine());
        bool manual = !settings->automaticGear;
        if (GameObject* b = byId(gearButtonsId); b && b->activeSelf() != manual) b->setActive(manual);
        if (auto* l = label(modeLabelId)) l->text = manual ? "MANUAL" : "AUTO";
    }

    void toggleGearbox() {
        auto& s = VehicleSettings::shared(engine());
        s.automaticGear = !s.automaticGear;
    }
    VehicleSettings* settings = nullptr;
    void resetCar() {
        CarController* car = player();
        if (!car || !car->body()) return;
        car->body()->teleport(startPosition + Vec3{0, 0.3f, 0}, Quat::angleAxis(startYaw, Vec3::up()));
        car->body()->setVelocity({});
        car->body()->setAngularVelocity({});
    }
    // Swaps the player's car for the next of the three police models, where the old one stood.
    void nextCar() {
        GameObject* old = byId(playerId);
        Vec3 at = startPosition;
        float yaw = startYaw;
        if (old) {
            at = old->transform().position();
            Vec3 f = old->transform().forward();
            yaw = std::atan2(f.x, f.z) * kRadToDeg;
            engine().destroy(*old);
        }
        model = (model + 1) % 3;
        GameObject& car = spawnPlayer(engine(), model, at, yaw);
        playerId = car.id();
        if (GameObject* cam = byId(cameraId))
            if (auto* chase = cam->getComponent<CarCamera>()) chase->setTarget(&car);
        for (GameObject* o : engine().findAllWithComponent(MinimapView::kTypeName))
            o->getComponent<MinimapView>()->setFollow(&car);
    }

    void gearUp() {
        if (CarController* car = player()) car->gearUp();
    }
    void gearDown() {
        if (CarController* car = player()) car->gearDown();
    }

    static GameObject& spawnPlayer(Engine& e, int model, Vec3 at, float yaw) {
        // One build: the car wakes with its name, tag and place, as the scene gives them.
        e.beginBuild();
        const kit::CarModel kind = kit::policeModel(model);
        GameObject& car = spawnDrivableCar(e, kind, kit::ownPaint(kind)).gameObject();
        car.setName("PlayerCar");
        car.setTag("Player");
        car.transform().setPositionAndRotation(at, Quat::angleAxis(yaw, Vec3::up()));
        e.endBuild();
        car.addComponent<PlayerCarInput>();
        auto& item = car.addComponent<MinimapItem>();
        item.color = ui::Color::hex(0x2F80ED);
        item.size = 24;
        item.order = 10;
        return car;
    }

    const Operations* operations() const override {
        static const Operations ops = Operations::of<TestDrive>({{"toggleGearbox", &TestDrive::toggleGearbox},
                                                                 {"resetCar", &TestDrive::resetCar},
                                                                 {"nextCar", &TestDrive::nextCar},
                                                                 {"gearUp", &TestDrive::gearUp},
                                                                 {"gearDown", &TestDrive::gearDown}});
        return &ops;
    }
    void inspect(nlohmann::json& out) const override { out["carModel"] = model; }

private:
    ui::Label* label(uint64_t id) const {
        GameObject* o = byId(id);
        return o ? o->getComponent<ui::Label>() : nullptr;
    }
};

}  // namespace

void buildTestDrive(Engine& e) {
    if (!e.service<PhysicsWorld>())
        e.log().error("testdrive: the engine has no physics service; the cars will not move");
    if (auto* r = e.service<Renderer>()) r->setSky(Sky::day());

    // ---- the ground and the circuit ----
    // Grass in 20 m cells (the renderer fogs by vertex, so one huge quad would vanish in the
    // haze), flat round the circuit and rolling into hills further out; its collider is the
    // same mesh, so the hills are solid too.
    // The grass is drawn a little below the roads (which have no collider of their own) so the
    // two never fight over a pixel; the solid ground is level with the roads.
    GameObject& ground = e.createObject("Ground");
    ground.transform().setPosition({65, 0, 70});
    GameObject& grass = e.createObject("Grass", &ground);
    grass.transform().setLocalPosition({0, -0.02f, 0});
    auto terrain = kit::terrainMesh(900, 45, 16, 7);
    kit::addMesh(grass, terrain, false);
    auto& groundCollider = ground.addComponent<MeshCollider>();
    for (const Vertex& v : terrain->vertices()) groundCollider.vertices.push_back(v.position);
    groundCollider.indices = terrain->indices();

    GameObject& roads = e.createObject("Circuit");
    Circuit c(e, roads, {0, 0, 0});
    // It closes when the straights across match (60 = 22 + 60 + 48 − 30 − 40) and the long
    // sides differ by what the radii take (124 = 140 + 22 − 48 − 30 + 40).
    c.straight(140);
    c.turnRight(22);  // tight
    c.straight(60);
    c.turnRight(48);  // sweeping
    c.straight(124);
    c.turnRight(30);
    c.straight(60);
    c.turnRight(40);  // back onto the start straight
    auto& route = e.createObject("CircuitRoute").addComponent<Route>();
    route.waypoints = c.centreLine();
    route.roadWidth = kit::kRoadWidth;

    // Props in the infield and around: cones, a ramp and trees, for scale and speed.
    for (int i = 0; i < 6; ++i) kit::spawnCone(e, {50.0f + 4.0f * i, 0, 60});
    kit::spawnRamp(e, {4, 1.2f, 8}, {70, 0, 110});
    {
        GameObject& rampBody = e.createObject("RampCollider");
        rampBody.transform().setPosition({70, 0, 110});
        auto& hull = rampBody.addComponent<ConvexHullCollider>();
        hull.points = {{-2, 0, -4}, {2, 0, -4}, {-2, 0, 4}, {2, 0, 4}, {-2, 1.2f, 4}, {2, 1.2f, 4}};
    }
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (int i = 0; i < 60; ++i) {
        float a = next() * 2 * kPi, r = 150 + next() * 160;
        kit::spawnTree(e, i % 3, {60 + std::cos(a) * r, 0, 80 + std::sin(a) * r}, next() * 360);
    }

    // ---- the cars ----
    const float startYaw = 0;
    Vec3 start{1.5f, 0, 20};
    GameObject& player = TestDrive::spawnPlayer(e, 0, start, startYaw);
    const RoutePath& path = route.path();
    const kit::CarModel getaway[] = {kit::CarModel::Muscle, kit::CarModel::Sedan};
    for (int i = 0; i < 2; ++i) {
        RoutePoint at = path.at(80.0f + 70.0f * i);
        float yaw = std::atan2(at.tangent.x, at.tangent.z) * kRadToDeg;
        GameObject& car = spawnDrivableCar(e, getaway[i], kit::palette::criminalPaints[i]).gameObject();
        car.setName("car" + std::to_string(i + 1));
        car.setTag("car" + std::to_string(i + 1));
        car.transform().setPositionAndRotation(at.position, Quat::angleAxis(yaw, Vec3::up()));
        auto& driver = car.addComponent<RouteDriver>();
        driver.setRoute(&route);
        driver.maxSpeed = i == 0 ? 105.0f : 90.0f;
        driver.laneOffset = 3;  // the inner of the two lanes on its side
        car.addComponent<MinimapItem>().color = ui::Color::hex(0xFF3B30);
    }

    // ---- camera ----
    GameObject& camera = e.createObject("rc_Camera");
    auto& lens = camera.addComponent<Camera>();
    lens.farClip = 900;
    camera.addComponent<CarCamera>().setTarget(&player);
    if (auto* audio = e.service<AudioService>()) audio->setListener(&camera);

    // ---- HUD: controls, minimap, speed and the test drive's buttons ----
    GameObject& hud = ui::addCanvas(e, "HUD");
    CarControls::build(hud, "canGroup");
    auto& map =
        ui::addElement(hud, "Minimap", Place::at(Anchor::TopRight, {-24, 24}, {230, 230})).addComponent<MinimapView>();
    map.setFollow(&player);
    map.range = 110;

    auto& dash = ui::addPanel(hud, "Dash", Place::at(Anchor::Bottom, {0, -24}, {190, 96}));
    auto& speed = ui::addLabel(dash.gameObject(), "Speed", "0", 54, Place::at(Anchor::Left, {14, -6}, {110, 64}));
    speed.font = ui::FontStyle::Bold;
    speed.hAlign = ui::HAlign::Right;
    auto& unit = ui::addLabel(dash.gameObject(), "Unit", "km/h", 18, Place::at(Anchor::BottomLeft, {70, -6}, {60, 24}));
    unit.color = ui::Color(1, 1, 1, 0.7f);
    auto& gear = ui::addLabel(dash.gameObject(), "Gear", "1", 40, Place::at(Anchor::Right, {-14, -6}, {48, 56}));
    gear.font = ui::FontStyle::Bold;
    gear.color = ui::Color::hex(0xFFD60A);

    GameObject& drive = e.createObject("TestDrive");
    auto& td = drive.addComponent<TestDrive>();
    td.playerId = player.id();
    td.cameraId = camera.id();
    td.speedLabelId = speed.gameObject().id();
    td.gearLabelId = gear.gameObject().id();
    td.startPosition = start;
    td.startYaw = startYaw;

    auto& carButton = ui::addButton(hud, "NextCar", "CAR", Place::at(Anchor::TopLeft, {24, 24}, {110, 52}), 22);
    carButton.bind(drive, "TestDrive", "nextCar");
    auto& resetButton = ui::addButton(hud, "Reset", "RESET", Place::at(Anchor::TopLeft, {146, 24}, {110, 52}), 22);
    resetButton.bind(drive, "TestDrive", "resetCar");
    auto& modeButton = ui::addButton(hud, "Gearbox", "AUTO", Place::at(Anchor::TopLeft, {268, 24}, {130, 52}), 22);
    modeButton.bind(drive, "TestDrive", "toggleGearbox");
    td.modeLabelId = modeButton.gameObject().findChild("Label")->id();

    GameObject& gearButtons = ui::addElement(hud, "GearButtons", Place::fillParent());
    auto& up = ui::addButton(gearButtons, "upbtn", "+", Place::at(Anchor::Left, {36, -60}, {72, 72}), 40);
    up.bind(drive, "TestDrive", "gearUp");
    auto& down = ui::addButton(gearButtons, "dwnbtn", "−", Place::at(Anchor::Left, {36, 24}, {72, 72}), 40);
    down.bind(drive, "TestDrive", "gearDown");
    gearButtons.setActive(false);
    td.gearButtonsId = gearButtons.id();
}

}  // namespace ic
