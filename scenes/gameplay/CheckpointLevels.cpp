// The checkpoint levels' content: each level's gates along its course, its start cones and
// finish posts, the spawn points, the direction arrows over the cars' roofs, the finish
// cameras, the money display, the pickup sound and the level-complete panel, and the one set of
// references the three cars' check_point components share.
//
// Objects under check_levelN (active only in that level):
//   checkpoint1 .. checkpointK   the gates, trigger volumes tagged "checkpoint1", in driving order
//   levelN                       cones at the gates and the finish posts
//   course                       an open Route whose children wp1.. mark the driving line

#include "scenes/gameplay/CheckpointCourses.h"
#include "scenes/gameplay/LevelBuild.h"

#include "menu/levellock.h"
#include "scenes/gameplay/RideAlong.h"

#include "game/check_point.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <iterator>
#include <string>

namespace ic {

namespace {

using checkpoint::Course;
using checkpoint::Gate;

constexpr float kGateWidth = kit::kRoadWidth + 1.5f;  // wider than the road: no way round it
constexpr float kGateHeight = 5;
constexpr float kGateDepth = 3;  // a car at full speed moves half a metre per physics step
constexpr float kSpawnLift = 0.6f;
// Stacked over the roof, clear of the road ahead in the chase camera's view.
constexpr float kArrowHeight = 2.7f;
constexpr float kArrowAhead = 0.8f;
constexpr float kArrowSpacing = 0.32f;
// Where the braked car comes to rest, past the last gate.
constexpr float kFinishRunOut = 22;

constexpr Color kGateColour = Color::hex(0x18D4FF);
constexpr Color kFinishColour = Color::hex(0xFFFFFF);

// A gate across the road, facing +Z: two posts and a glowing banner. The finish gate's banner
// is chequered.
std::shared_ptr<Mesh> gateMesh(bool finish) {
    MeshBuilder m(finish ? "checkpoint_finish_gate" : "checkpoint_gate");
    const float half = kGateWidth * 0.5f;
    m.color(Color::hex(0x2A2F36)).noGlow();
    m.box({-half, kGateHeight * 0.5f, 0}, {0.45f, kGateHeight, 0.45f});
    m.box({half, kGateHeight * 0.5f, 0}, {0.45f, kGateHeight, 0.45f});
    if (!finish) {
        m.color(kGateColour).glow(kGateColour);
        m.box({0, kGateHeight - 0.45f, 0}, {kGateWidth, 0.9f, 0.3f});
        // Chevrons on the road surface lead the eye through.
        for (float x : {-4.5f, -1.5f, 1.5f, 4.5f}) m.flatRect({x, 0.03f, 0}, {1.4f, 0.5f});
    } else {
        const int cells = 14;
        const float cell = kGateWidth / cells;
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < cells; ++i) {
                Color c = (i + row) % 2 == 0 ? kFinishColour : Color::hex(0x111111);
                m.color(c).glow((i + row) % 2 == 0 ? Color::hex(0x777777) : Color::black());
                m.box({-half + cell * (static_cast<float>(i) + 0.5f),
                       kGateHeight - 0.25f - 0.45f * static_cast<float>(row), 0},
                      {cell, 0.45f, 0.3f});
            }
        m.color(kFinishColour).noGlow();
        m.flatRect({0, 0.03f, 0}, {kit::kRoadWidth, 0.6f});
    }
    return m.build();
}

// The direction arrow: a flat arrow pointing along +Z, glowing so that it reads at night.
std::shared_ptr<Mesh> arrowMesh() {
    MeshBuilder m("direction_arrow");
    const Color c = Color::hex(0xFFC21A);
    m.color(c).glow(Color::hex(0x996F00));
    m.box({0, 0, -0.3f}, {0.3f, 0.14f, 1.0f});
    const float y = 0.07f;
    const Vec3 head[8] = {{-0.5f, -y, 0.2f}, {0.5f, -y, 0.2f}, {0.02f, -y, 1.0f}, {-0.02f, -y, 1.0f},
                          {-0.5f, y, 0.2f},  {0.5f, y, 0.2f},  {0.02f, y, 1.0f},  {-0.02f, y, 1.0f}};
    m.hexahedron(head);
    return m.build();
}

Quat yaw(float degrees) { return Quat::angleAxis(degrees, Vec3::up()); }

void buildLevel(LevelBuild& b, size_t index, const Course& course, CheckPointReferences& refs,
                const std::shared_ptr<Mesh>& gate, const std::shared_ptr<Mesh>& finishGate) {
    Engine& e = b.e;
    GameObject& root = *b.refs.check_level[index];
    const std::vector<Gate> gates = checkpoint::gatesOf(course);

    GameObject& decor = e.createObject(numbered("level", index), &root);
    decor.setActive(false);
    refs.level[index] = &decor;

    for (size_t k = 0; k < gates.size(); ++k) {
        const Gate& g = gates[k];
        const bool finish = k + 1 == gates.size();
        GameObject& cp = e.createObject(numbered("checkpoint", k), &root);
        cp.setTag(check_point::kTag);
        cp.transform().setPosition(g.position);
        cp.transform().setRotation(yaw(g.heading));
        auto& volume = cp.addComponent<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {kGateWidth, kGateHeight, kGateDepth};
        volume.center = {0, kGateHeight * 0.5f, 0};
        kit::addMesh(cp, finish ? finishGate : gate, false);
        // Hidden until it is the current one.
        cp.setActive(false);
        refs.checkPoints_[index].push_back(&cp);

        // Cones on both kerbs mark where the gate will rise.
        const Vec3 across = yaw(g.heading) * Vec3{1, 0, 0};
        const Vec3 along = yaw(g.heading) * Vec3{0, 0, 1};
        for (float side : {-1.0f, 1.0f})
            for (float step : {-2.5f, 2.5f})
                kit::spawnCone(e, g.position + across * (side * (kit::kRoadWidth * 0.5f + 0.6f)) + along * step,
                               &decor);
        if (finish) {
            // Finish posts that stand all level long, so the driver sees where it ends.
            for (float side : {-1.0f, 1.0f}) {
                GameObject& post = kit::spawnBarrier(e, g.position + across * (side * (kit::kRoadWidth * 0.5f + 1.6f)),
                                                     g.heading + 90, &decor);
                post.setName("finish_post");
            }
        }
    }

    // A start line under the spawn point.
    const std::vector<Vec3> line = checkpoint::drivingLine(course, city::kLaneCentre);
    GameObject& startLine = e.createObject("start_line", &decor);
    {
        MeshBuilder m("start_line");
        m.color(Color::white()).noGlow();
        m.flatRect({0, 0.03f, 0}, {kit::kRoadWidth * 0.5f - 0.6f, 0.5f});
        kit::addMesh(startLine, m.build(), false);
    }
    const Vec3 first = checkpoint::legDirection(course.start, course.legs.front().to);
    startLine.transform().setPosition(
        line.front() - checkpoint::rightOf(first) * (city::kLaneCentre - kit::kRoadWidth * 0.25f) + first * 2.5f);
    startLine.transform().setRotation(yaw(checkpoint::headingOf(first)));

    // The driving line, for route followers and anyone reading the level.
    GameObject& courseObject = e.createObject("course", &root);
    auto& route = courseObject.addComponent<Route>();
    route.loop = false;
    for (size_t k = 0; k < line.size(); ++k) {
        GameObject& wp = e.createObject(numbered("wp", k), &courseObject);
        wp.transform().setPosition(line[k]);
    }

    // The spawn point: in the right-hand lane at the start, facing along the first leg.
    GameObject& spawn = *b.placement.c_sp[index];
    spawn.transform().setPosition(line.front() + Vec3{0, kSpawnLift, 0});
    spawn.transform().setRotation(yaw(checkpoint::headingOf(first)));
}

// The finish's row of nine camera tiles across the upper screen, in window fractions from the
// bottom-left corner as the cameras take them.
constexpr float kTileLeft = 0.03f, kTileStep = 0.105f, kTileWidth = 0.095f, kTileBottom = 0.57f, kTileHeight = 0.16f;

ViewportRect finishTile(size_t k) {
    return {kTileLeft + kTileStep * static_cast<float>(k), kTileBottom, kTileWidth, kTileHeight};
}

// A frame round each tile and a caption over the row, shown while the finish cameras are:
// laid out by the same fractions, so the frames sit on the tiles at any window shape.
void buildFinishFrame(LevelBuild& b) {
    GameObject& frame = ui::addElement(b.hud, "finish_frame");
    for (size_t k = 0; k + 1 < CheckPointReferences::kFinishCameras; ++k) {
        const ViewportRect v = finishTile(k);
        auto& tile = ui::addImage(frame, numbered("tile", k), ui::Color::clear(), ui::Place::fillParent());
        tile.outlineWidth = 3;
        tile.outlineColor = ui::Color::hex(0xFFD84A);
        tile.cornerRadius = 4;
        tile.raycastTarget = false;
        auto* rt = tile.gameObject().getComponent<ui::RectTransform>();
        rt->anchorMin = {v.x, 1 - v.y - v.height};
        rt->anchorMax = {v.x + v.width, 1 - v.y};
        rt->size = {6, 6};  // the outline just outside the picture
        rt->position = {};
        auto& n = ui::addLabel(tile.gameObject(), "number", std::to_string(k + 2), 18,
                               ui::Place::at(ui::Anchor::TopLeft, {6, 4}, {28, 22}));
        n.hAlign = ui::HAlign::Left;
        n.shadowColor = ui::Color(0, 0, 0, 0.8f);
    }
    auto& caption = ui::addLabel(frame, "caption", "PHOTO FINISH", 30,
                                 ui::Place::at(ui::Anchor::Top, {0, 154}, {420, 36}));
    caption.font = ui::FontStyle::Bold;
    caption.color = ui::Color::hex(0xFFD84A);
    caption.shadowColor = ui::Color(0, 0, 0, 0.8f);
    frame.setActive(false);
}

// Ten cameras round the place where the braked car stops: one fills the screen, nine watch
// from other angles in a strip of small views, like a replay wall.
void buildFinishCameras(LevelBuild& b, CheckPointReferences& refs, const Course& course) {
    const std::vector<Gate> gates = checkpoint::gatesOf(course);
    const Gate& last = gates.back();
    const Quat q = yaw(last.heading);
    const Vec3 along = q * Vec3{0, 0, 1}, across = q * Vec3{1, 0, 0};
    const Vec3 rest = last.position + along * kFinishRunOut;
    struct Shot {
        float along, across, height;
    };
    // Within the road's width, so no building stands between a camera and the car.
    constexpr Shot kShots[CheckPointReferences::kFinishCameras] = {
        {-14, -3.5f, 3.2f}, {16, 4.5f, 1.4f}, {-30, 0, 9},   {30, -4, 6},  {0, 5, 0.8f},
        {-8, -5, 1.2f},     {8, 0, 18},       {45, 2, 3.5f}, {-45, 4, 14}, {0, -4.5f, 28},
    };
    GameObject& group = b.e.createObject("finish_cameras");
    buildFinishFrame(b);
    for (size_t k = 0; k < std::size(kShots); ++k) {
        GameObject& cam = b.e.createObject(std::string("check_point.") + numbered("cam", k), &group);
        cam.transform().setPosition(rest + along * kShots[k].along + across * kShots[k].across +
                                    Vec3{0, kShots[k].height, 0});
        cam.transform().lookAt(rest);
        auto& camera = cam.addComponent<Camera>();
        if (k == 0) {
            camera.depth = 10;
        } else {
            // Nine views in a row over the main one, each in a frame the HUD draws.
            camera.depth = 11;
            camera.viewport = finishTile(k - 1);
            camera.farClip = 300;
        }
        cam.setActive(false);
        refs.cam[k] = &cam;
    }
}

}  // namespace

void buildCheckpointLevels(LevelBuild& b) {
    Engine& e = b.e;
    CheckPointReferences refs;
    const auto gate = gateMesh(false), finishGate = gateMesh(true);
    const auto& all = checkpoint::courses();
    for (size_t i = 0; i < all.size(); ++i) buildLevel(b, i, all[i], refs, gate, finishGate);

    const bool checkpointGame = modeFromLevelNumbers() == Mode::Checkpoint;
    const size_t chosenLevel = checkpointGame ? static_cast<size_t>(Session::c_levelno - 1) : 0;
    buildFinishCameras(b, refs, all[chosenLevel]);

    // The arrows ride over the chosen car's roof, one above the other, each aiming itself.
    const auto arrow = arrowMesh();
    GameObject* arrows[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        GameObject& a = *b.placement.arrow[i];
        kit::addMesh(a, arrow, false);
        auto& ride = a.addComponent<RideAlong>();
        ride.car = &b.chosen;
        ride.offset = {0, kArrowHeight + kArrowSpacing * static_cast<float>(i), kArrowAhead};
        arrows[i] = &a;
    }
    refs.Arrow = arrows[0];
    refs.Arrow1 = arrows[1];
    refs.Arrow2 = arrows[2];

    // The money display, under the pause button; only checkpoint games earn it. Its caption
    // says what it counts, so it is not mistaken for the coins the finish pays.
    auto& money = ui::addLabel(b.hud, "dtext", "0", 36, ui::Place::at(ui::Anchor::TopRight, {-24, 144}, {220, 44}));
    auto& moneyCaption = ui::addLabel(money.gameObject(), "caption", "CASH  +80 PER CHECKPOINT", 18,
                                      ui::Place::at(ui::Anchor::TopRight, {0, -22}, {320, 22}));
    moneyCaption.hAlign = ui::HAlign::Right;
    moneyCaption.color = ui::Color::hex(0xB8C4D6);
    moneyCaption.shadowColor = ui::Color::hex(0x000000, 0.6f);
    money.hAlign = ui::HAlign::Right;
    money.color = ui::Color::hex(0xFFD84A);
    money.shadowColor = ui::Color::hex(0x000000, 0.6f);
    money.gameObject().setActive(checkpointGame);
    refs.dtext = &money;

    auto& pickup = e.createObject("pickupsound").addComponent<AudioSource>();
    pickup.setClip("pickup");
    refs.pickupsound = &pickup;

    refs.cmpltpanal =
        &completePanel(b, "cmpltpanal", "LEVEL COMPLETE",
                       {{"nxtforcheck", "NEXT"}, {"restartforcheckpoint", "RESTART"}, {"gametomain", "MENU"}});
    refs.cmpltpanal->addComponent<levellock>();

    if (auto* controls = b.refs.canGroup ? b.refs.canGroup->getComponent<CarControls>() : nullptr) {
        refs.brek = controls->brakePedal();
        refs.lft = controls->handbrakeButton();
    }
    refs.r_camera = b.refs.rc_Camera;
    refs.slider1 = b.refs.slider1;
    refs.AdsPanel = b.refs.AdsPanel;
    refs.level_outcome = b.refs.level_outcome;
    for (size_t i = 0; i < 3; ++i) refs.car[i] = b.cars[i];

    for (check_point* c : b.placement.check)
        if (c) static_cast<CheckPointReferences&>(*c) = refs;
}

}  // namespace ic
