// The parking levels' content: for each course a glowing target bay with its target volume, the
// guide arrows and the solid obstacles, all under the level's object so that only the chosen
// level exists in the world; and the spawn point of each level.

#include "scenes/gameplay/LevelBuild.h"
#include "scenes/gameplay/CarParkShuttle.h"
#include "scenes/gameplay/ParkingCourses.h"

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/render/kit/Palette.h"
#include "platform/ui/Ui.h"

#include <iterator>
#include <memory>
#include <string>

namespace ic {

namespace {

constexpr const char* kFailTag = "fail";
constexpr const char* kFrontTag = "front";
constexpr const char* kArrowTag = "arrow";
constexpr float kSpawnLift = 0.4f;  // the car drops onto its wheels from just above the asphalt

const Color kTargetGlow = Color::hex(0x38e07b);
const Color kArrowGlow = Color::hex(0xffc933);
const Color kSignBlue = Color::hex(0x1f5fd6);

// The bay's lines painted over in a glowing colour, a little wider than the lot's own, so the
// target reads from the driving camera at a glance.
std::shared_ptr<Mesh> targetOutlineMesh() {
    MeshBuilder b("parking_target");
    b.color(kTargetGlow).glow(kTargetGlow);
    const float hx = parking::kBayWidth * 0.5f, hz = parking::kBayLength * 0.5f, w = 0.18f, y = 0.035f;
    b.flatRect({-hx, y, 0}, {w, parking::kBayLength + w});
    b.flatRect({hx, y, 0}, {w, parking::kBayLength + w});
    b.flatRect({0, y, -hz}, {parking::kBayWidth + w, w});
    // The entry line is dashed: it is the way in.
    for (float x = -hx + 0.25f; x < hx - 0.1f; x += 0.6f) b.flatRect({x, y, hz}, {0.3f, w});
    return b.build();
}

// A "P" board on a post, standing behind the bay's far end; the letter faces the way in.
std::shared_ptr<Mesh> parkingSignMesh() {
    MeshBuilder b("parking_sign");
    b.color(kit::palette::metal);
    b.box({0, 1.2f, -0.05f}, {0.1f, 2.4f, 0.1f});
    b.color(kSignBlue).glow(kSignBlue * 0.6f);
    b.box({0, 2.75f, 0}, {1.0f, 1.0f, 0.06f});
    b.color(Color::white()).glow(Color::white() * 0.9f);
    // The letter, on the face towards +Z: a stem and a bowl. Seen from +Z the viewer's left is
    // +X, so the stem goes there.
    const float z = 0.04f;
    b.box({0.18f, 2.75f, z}, {0.14f, 0.72f, 0.03f});
    b.box({0.0f, 3.04f, z}, {0.36f, 0.13f, 0.03f});
    b.box({0.0f, 2.76f, z}, {0.36f, 0.13f, 0.03f});
    b.box({-0.19f, 2.9f, z}, {0.13f, 0.4f, 0.03f});
    return b.build();
}

// A flat chevron on the ground pointing along +Z.
std::shared_ptr<Mesh> guideArrowMesh() {
    MeshBuilder b("guide_arrow");
    b.color(kArrowGlow).glow(kArrowGlow * 0.8f);
    const float y = 0.04f;
    b.groundQuad({-0.25f, y, -1.0f}, {0.25f, y, -1.0f}, {0.25f, y, 0.2f}, {-0.25f, y, 0.2f});
    b.triangle({-0.75f, y, 0.2f}, {0.75f, y, 0.2f}, {0, y, 1.1f}, {0, y - 1, 0.4f});
    return b.build();
}

void makeSolid(GameObject& o, Vec3 size) {
    auto& box = o.addComponent<BoxCollider>();
    box.size = size;
    box.center = {0, size.y * 0.5f, 0};
    o.setTag(kFailTag);
}

GameObject& placeObstacle(Engine& e, const parking::Obstacle& ob, GameObject& level) {
    GameObject* o = nullptr;
    switch (ob.prop) {
        case parking::Prop::Cone: o = &kit::spawnCone(e, ob.position, &level); break;
        case parking::Prop::Barrier: o = &kit::spawnBarrier(e, ob.position, ob.heading, &level); break;
        case parking::Prop::JerseyBarrier: o = &kit::spawnJerseyBarrier(e, ob.position, ob.heading, &level); break;
        case parking::Prop::ParkedCar: {
            Color paint =
                kit::palette::trafficPaints[static_cast<size_t>(ob.paint) % std::size(kit::palette::trafficPaints)];
            if (ob.model == kit::CarModel::Taxi) paint = Color::hex(0xf2c531);
            o = &kit::spawnCar(e, ob.model, paint, &level);
            o->setName("parked_car");
            o->transform().setPositionAndRotation(ob.position, Quat::angleAxis(ob.heading, Vec3::up()));
            break;
        }
    }
    makeSolid(*o, ob.size);
    return *o;
}

void buildCourse(LevelBuild& b, const parking::Course& c, GameObject& level, GameObject& spawn) {
    Engine& e = b.e;
    const city::Bay& bay = b.layout.bays[c.bay];
    Quat bayTurn = Quat::angleAxis(bay.heading, Vec3::up());

    GameObject& target = e.createObject("target", &level);
    target.transform().setPositionAndRotation(bay.centre, bayTurn);
    kit::addMesh(target, targetOutlineMesh(), false);
    GameObject& sign = e.createObject("sign", &target);
    sign.transform().setLocalPosition({0, 0, -(parking::kBayLength * 0.5f + 0.45f)});
    kit::addMesh(sign, parkingSignMesh());

    // The target volume turns with the bay, so its size is given across and along the bay.
    GameObject& front = e.createObject("front", &level);
    front.setTag(kFrontTag);
    front.transform().setPositionAndRotation(c.front.centre, bayTurn);
    auto& volume = front.addComponent<BoxCollider>();
    volume.isTrigger = true;
    volume.size = parking::kFrontSize;

    int n = 0;
    auto arrowMesh = guideArrowMesh();
    for (const parking::GuideArrow& a : c.arrows) {
        GameObject& arrow = e.createObject("guide" + std::to_string(++n), &level);
        arrow.setTag(kArrowTag);
        arrow.transform().setPositionAndRotation(a.position, Quat::angleAxis(a.heading, Vec3::up()));
        kit::addMesh(arrow, arrowMesh, false);
        auto& box = arrow.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = parking::kArrowSize;
        box.center = {0, parking::kArrowSize.y * 0.5f, 0};
    }

    // The way in as plain points (where a car's rear axle goes): "wp1".. driven forwards, then
    // "rp1".. backed along where the level wants the car reversed in. A replay or a test driver
    // follows them; nothing in the rules reads them.
    GameObject& course = e.createObject("course", &level);
    for (size_t k = 0; k < c.path.size(); ++k) {
        if (k <= c.reverseFrom)
            e.createObject("wp" + std::to_string(k + 1), &course).transform().setPosition(c.path[k]);
        if (k >= c.reverseFrom)
            e.createObject("rp" + std::to_string(k - c.reverseFrom + 1), &course).transform().setPosition(c.path[k]);
    }

    GameObject& obstacles = e.createObject("obstacles", &level);
    for (const parking::Obstacle& ob : c.obstacles) placeObstacle(e, ob, obstacles);
    for (const parking::Mover& mv : c.movers) {
        Color paint =
            kit::palette::trafficPaints[static_cast<size_t>(mv.paint) % std::size(kit::palette::trafficPaints)];
        GameObject& car = kit::spawnCar(e, mv.model, paint, &obstacles);
        car.setName("moving_car");
        car.transform().setPosition(mv.from);
        auto& body = car.addComponent<Rigidbody>();
        body.isKinematic = true;
        body.useGravity = false;
        makeSolid(car, mv.size);
        auto& shuttle = car.addComponent<CarParkShuttle>();
        shuttle.from = mv.from;
        shuttle.to = mv.to;
        shuttle.speed = mv.speed;
    }

    spawn.transform().setPosition(c.spawn + Vec3{0, kSpawnLift, 0});
    spawn.transform().setRotation(Quat::angleAxis(c.spawnHeading, Vec3::up()));
}

}  // namespace

void buildParkingLevels(LevelBuild& b) {
    std::vector<parking::Course> courses = parking::parkingCourses(b.layout);
    if (courses.size() != b.refs.pr_level.size()) {
        // A lot too small for the courses: the levels stay empty and start at the car park.
        b.e.log().error("parking levels: the car park has {} bays in rows of {}, the courses need 3 rows of 14; "
                        "the parking levels have no content",
                        b.layout.bays.size(), b.layout.carPark.baysPerRow);
        const city::SpawnPoint* at = b.layout.spawn("car_park");
        for (GameObject* sp : b.placement.pr_sp) {
            if (!at) break;
            sp->transform().setPosition(at->position + Vec3{0, kSpawnLift, 0});
            sp->transform().setRotation(Quat::angleAxis(at->heading, Vec3::up()));
        }
        return;
    }
    b.e.beginBuild();
    for (size_t i = 0; i < courses.size(); ++i) buildCourse(b, courses[i], *b.refs.pr_level[i], *b.placement.pr_sp[i]);
    b.e.endBuild();

    // What the chosen level asks, under its name where the other modes show their countdown.
    if (modeFromLevelNumbers() == Mode::Parking) {
        const parking::Course& c = courses[static_cast<size_t>(Session::pr_levelno - 1)];
        auto& brief = ui::addLabel(b.hud, "parking_brief", c.title, 22,
                                   ui::Place::at(ui::Anchor::Top, {0, 56}, {392, 64}));
        brief.shrinkToFit = true;
        brief.wrap = true;
        brief.vAlign = ui::VAlign::Top;
        brief.color = ui::Color::hex(0xE8EEF7);
        brief.shadowColor = ui::Color(0, 0, 0, 0.7f);
        brief.shadowOffset = {2, 2};
    }
}

}  // namespace ic
