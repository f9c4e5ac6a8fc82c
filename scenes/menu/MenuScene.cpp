/*
 * Builds the main menu in code: a showroom set at night seen through one camera, and over it a
 * canvas with the menu's screens. buildMenuScene makes the set first, because the car panel's
 * arrows also step the camera, then the object carrying mainmanu, whose operations the buttons
 * call by name. Each panel builder returns its root, and parts the menu must reach later go into
 * mainmanu's fields or the lock lists. What is built later lies on top and takes the tap, so the
 * order of calls decides what covers what. Everything starts in the state of car 1, with the main
 * panel as the one open screen.
 */
#include "scenes/menu/MenuScene.h"

#include "game/Session.h"
#include "menu/cammove.h"
#include "menu/LockNotice.h"
#include "menu/levelimglock.h"
#include "menu/levelimglockc.h"
#include "menu/levelimglockpr.h"
#include "menu/mainmanu.h"
#include "menu/rotate.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/VehicleSettings.h"
#include "scenes/menu/CityPreparation.h"

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ic {

namespace {

using ui::Anchor;
using ui::Place;
using UiColor = ui::Color;

// ---- looks --------------------------------------------------------------------------------

constexpr UiColor kInk = UiColor::hex(0x0E1624);
constexpr UiColor kCard = UiColor::hex(0x16223A, 0.92f);
constexpr UiColor kBlue = UiColor::hex(0x2F80ED);
constexpr UiColor kRed = UiColor::hex(0xE5383B);
constexpr UiColor kGreen = UiColor::hex(0x27AE60);
constexpr UiColor kGold = UiColor::hex(0xF2C94C);
constexpr UiColor kMuted = UiColor::hex(0x9FB0CC);

// The showroom's turntables stand in a row along X; the camera rail runs parallel in front.
constexpr float kStandSpacing = 14;
constexpr float kTurntableRadius = 3.1f;
// Serves as both the cylinder's height and the car's height on it, so the car stands on the
// table's top whatever the value.
constexpr float kTurntableHeight = 0.28f;
const Vec3 kCameraOffset{-2.1f, 2.5f, -9.4f};  // from a turntable's centre; the car sits right of centre
// Has the same x as the camera offset, so the view runs straight along Z and only tilts down: from
// 2.5 m to 0.8 m over 9.4 m, about 10 degrees.
const Vec3 kCameraLookOffset{-2.1f, 0.8f, 0};

// Counts from 0, so the stands are at x = 0, 14 and 28. The middle one, at kStandSpacing, is also
// the centre of the deck and of the wall stripes.
Vec3 standCentre(int i) { return {kStandSpacing * static_cast<float>(i), 0, 0}; }

// Objects are numbered from 1 while the loops mostly run from 0, hence the many callers that pass
// i + 1.
std::string numbered(const char* stem, int n) { return stem + std::to_string(n); }

// Decorations let taps through to whatever they sit on.
template <class W> W& deco(W& widget) {
    // Returns the widget as its own type, so a caller can wrap the call that makes it and still
    // set its fields.
    widget.raycastTarget = false;
    return widget;
}

// Returns the label so that callers can chain the settings that are not parameters, such as
// hAlign. Offsets in a Place grow to the right and downwards from the anchor, which is why things
// anchored at the right or bottom edge carry negative ones.
ui::Label& text(GameObject& parent, std::string name, std::string s, float size, Place place,
                UiColor color = UiColor::white(), ui::FontStyle font = ui::FontStyle::Regular) {
    auto& l = ui::addLabel(parent, std::move(name), std::move(s), size, place);
    l.color = color;
    l.font = font;
    return l;
}

// The press is bound by component name and operation name, both plain strings. The compiler does
// not check them, so an operation renamed in mainmanu must be renamed here with exactly the same
// spelling.
ui::Button& button(GameObject& parent, std::string name, std::string caption, Place place, GameObject& target,
                   const char* operation, UiColor color = kBlue, float fontSize = 28) {
    auto& b = ui::addButton(parent, std::move(name), std::move(caption), place, fontSize);
    b.normalColor = color;
    b.pressedColor = color.lighter(-0.25f);
    b.bind(target, "mainmanu", operation);
    return b;
}

// A lock lying over a button: it takes the taps meant for what it covers, and answers each with
// the menu's error sound and what opens it.
ui::Button& speakingLock(GameObject& parent, std::string name, Place place, UiColor color, GameObject& menu,
                         std::string why) {
    auto& lock = ui::addButton(parent, std::move(name), "", place);
    // One colour for both states, so a pressed lock does not look like a button that works.
    lock.normalColor = lock.pressedColor = color;
    lock.shadowSize = 0;
    Engine& e = menu.engine();
    // The tap handler keeps the menu's id instead of a pointer and looks it up at each tap, so a
    // tap after the menu object is gone does nothing. It also lets the locks be built before
    // buildMenuScene adds the LockNotice they speak through.
    uint64_t menuId = menu.id();
    lock.onClick = [&e, menuId, why = std::move(why)] {
        if (GameObject* m = e.findById(menuId))
            if (auto* notice = m->getComponent<LockNotice>()) notice->say(why);
    };
    return lock;
}

ui::Image& card(GameObject& parent, std::string name, Place place, UiColor color = kCard) {
    auto& c = ui::addImage(parent, std::move(name), color, place);
    c.cornerRadius = 18;
    c.shadowSize = 16;
    return c;
}

// A padlock drawn from rectangles, centred in `parent`.
void padlock(GameObject& parent, float size, UiColor color) {
    // Only the outline of the shackle is drawn, and its corner radius is half its width, which
    // makes the top a round arch. At size 56 its lower edge is 1.7 below the centre while the
    // body's upper edge is 7.8 above it, so the body, built afterwards, hides the shackle's closed
    // bottom.
    auto& shackle = deco(ui::addImage(parent, "shackle", UiColor::clear(),
                                      Place::at(Anchor::Center, {0, -size * 0.28f}, {size * 0.56f, size * 0.62f})));
    shackle.cornerRadius = size * 0.28f;
    shackle.outlineWidth = size * 0.11f;
    shackle.outlineColor = color;
    auto& body = deco(ui::addImage(parent, "lock_body", color,
                                   Place::at(Anchor::Center, {0, size * 0.16f}, {size * 0.82f, size * 0.6f})));
    body.cornerRadius = size * 0.1f;
    auto& hole = deco(ui::addImage(parent, "keyhole", kInk,
                                   Place::at(Anchor::Center, {0, size * 0.14f}, {size * 0.12f, size * 0.24f})));
    hole.cornerRadius = size * 0.06f;
}

// ---- the showroom set -----------------------------------------------------------------------

// A flat floor in square cells of `cell` metres, lit by its lamps at the cells' corners.
std::shared_ptr<Mesh> floorGrid(const char* name, Vec2 size, float cell, Color color, float height = 0) {
    // The mesh is centred on the origin, so the object that carries it is placed at the middle of
    // its piece. The lamps light its corners, so smaller cells give smoother pools of light at the
    // price of more vertices.
    MeshBuilder b(name);
    b.color(color);
    const int nx = std::max(1, static_cast<int>(std::lround(size.x / cell))),
              nz = std::max(1, static_cast<int>(std::lround(size.y / cell)));
    // The cell count is rounded and the cells then stretched to fill the size exactly, so
    // neighbouring pieces meet without gaps. A deck piece of 5.75 by 5 m with 0.5 m cells gets 12
    // by 10 cells, each about 0.48 by 0.5 m.
    const Vec2 step{size.x / static_cast<float>(nx), size.y / static_cast<float>(nz)};
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j)
            b.flatRect({-size.x * 0.5f + step.x * (static_cast<float>(i) + 0.5f), height,
                        -size.y * 0.5f + step.y * (static_cast<float>(j) + 0.5f)},
                       step);
    return b.build();
}

std::shared_ptr<Material> floorMaterial() {
    // White, so that the colour built into each mesh decides the look, and one material serves
    // both the asphalt and the deck.
    auto m = Material::make("menu/floor", Color::white());
    // Lamps are worked out at the vertices only, so a mesh using this material needs a fine grid:
    // on one large rectangle, a lamp shining on its middle would hardly show.
    m->lampsPerVertex = true;
    return m;
}

// The material is shared through its key, so the glow set here belongs to everything using that
// key. Another colour needs another key; the three turntable rims pass the same key with the same
// colour.
std::shared_ptr<Material> glowMaterial(Engine& e, const std::string& key, Color color) {
    auto m = kit::sharedMaterial(e, key, color);
    m->emissive = color;
    m->unlit = true;
    return m;
}

// What the rest of the menu needs from the set. Cars and camera are plain pointers to objects the
// engine made, and stops[i] is the camera position in front of cars[i], so the two must stay in
// the same order.
struct Showroom {
    std::array<GameObject*, 3> cars{};
    GameObject* camera = nullptr;
    std::vector<Vec3> stops;
};

Showroom buildShowroomSet(Engine& e) {
    Showroom s;
    // Without a renderer the look of the sky is skipped, but the set is still built, so the menu
    // gets its cars and camera either way.
    if (auto* r = e.service<Renderer>()) {
        Sky sky = Sky::night();
        sky.horizon = Color::hex(0x24345a);
        sky.ambientSky = Color::hex(0x5068a8) * 0.45f;
        sky.ambientGround = Color::hex(0x403848) * 0.3f;
        // Fog is complete at 260 m, well inside the camera's far clip of 400 m, so distant things
        // fade out before the clip plane could cut them off.
        sky.fogStart = 70;
        sky.fogEnd = 260;
        r->setSky(sky);
        r->setShadowDistance(60);
    }
    GameObject& set = e.createObject("showroom");

    // The yard: asphalt in tiles (the renderer fogs by vertex), a road behind the showroom and
    // a row of buildings beyond it with their windows lit.
    GameObject& yard = e.createObject("yard", &set);
    // Small tiles: each is lit only by the lamps that reach it, and at the corners of its
    // metre cells rather than at every pixel.
    constexpr float kTile = 5;
    const auto floor = floorMaterial();
    // One mesh and one material serve all 576 ground tiles; only the objects differ.
    const auto tileMesh = floorGrid("ground", {kTile, kTile}, 1, kit::palette::asphaltDark);
    // Covers x from -60 to 120 and z from -50 to 30, which reaches well past both ends of the row
    // of stands.
    for (int x = 0; x < 36; ++x)
        for (int z = 0; z < 16; ++z) {
            GameObject& tile = e.createObject("ground", &yard);
            // The ground lies 2 cm under zero, the height at which roads and buildings are placed,
            // so that surfaces at the same height do not flicker through each other.
            tile.transform().setPosition(
                {-60 + kTile * (static_cast<float>(x) + 0.5f), -0.02f, -50 + kTile * (static_cast<float>(z) + 0.5f)});
            tile.addComponent<MeshRenderer>(tileMesh, floor).castShadows = false;
        }
    // The spacing is the kit's own kTile, not the 5 m kTile of the yard declared above; using the
    // wrong one would overlap the road pieces or pull them apart. The turn of 90 degrees lays the
    // road along X.
    for (int i = -4; i <= 8; ++i) kit::spawnRoad(e, kit::RoadPiece::Straight, {kit::kTile * i, 0, 16}, 90, &yard);
    const kit::BuildingStyle styles[] = {kit::BuildingStyle::Office, kit::BuildingStyle::Apartment,
                                         kit::BuildingStyle::Shop};
    // Buildings 16 m wide stand every 18 m, leaving gaps of 2 m. The floors step through 3, 8, 7,
    // 6, 5, 4 and then repeat, so neighbours never have the same height, and the seeds 40 to 48
    // are fixed rather than drawn at random.
    for (int i = 0; i < 9; ++i) {
        kit::BuildingPlan plan;
        plan.width = 16;
        plan.depth = 14;
        plan.floors = 3 + (i * 5) % 6;
        plan.style = styles[i % 3];
        plan.colour = i % 8;
        plan.seed = 40u + static_cast<uint32_t>(i);
        kit::spawnBuilding(e, plan, {-30.0f + 18.0f * i, 0, 33}, 180, &yard);
    }
    // The lamps stand at x = -7, 7, 21 and 35, halfway between the stands and one beyond each end,
    // so every stand has a street light on either side.
    for (int i = 0; i < 4; ++i) kit::spawnStreetLight(e, {-7.0f + kStandSpacing * i, 0, 9.5f}, 180, true, &yard);

    // The showroom floor: a raised deck with a back wall striped in the force's red and blue.
    // In pieces, like the yard, so each is lit only by the lamps that reach it.
    GameObject& deck = e.createObject("deck", &set);
    // Two gaps between stands plus 9 m beyond each outer stand: 46 m, which makes the eight
    // columns 5.75 m wide each.
    float deckLength = kStandSpacing * 2 + 18;
    constexpr int kDeckColumns = 8, kDeckRows = 4;
    constexpr float kDeckDepth = 20;
    const Vec2 piece{deckLength / kDeckColumns, kDeckDepth / kDeckRows};
    // Gives the middle of a column. The deck is centred on the second stand and runs from x = -9
    // to 37, so column 0 is at -6.125. The back wall uses the same function, which keeps its
    // joints in line with those of the deck.
    auto pieceX = [&](int column) {
        return kStandSpacing - deckLength * 0.5f + piece.x * (static_cast<float>(column) + 0.5f);
    };
    // Its top in half-metre cells lit at their corners, over a box a little lower for its sides.
    const Color deckColour = Color::hex(0x5a6070);
    auto deckSides = MeshBuilder("deck").color(deckColour).box({0, 0.05f, 0}, {piece.x, 0.10f, piece.y}).build();
    // The sides' box ends at 0.10 m and this sheet lies at 0.12 m, so the two do not flicker. 0.12
    // is thus the height of the deck's surface; the barriers, cones and turntables repeat it as a
    // plain number and must change with it.
    auto deckTop = floorGrid("deck_top", piece, 0.5f, deckColour, 0.12f);
    for (int i = 0; i < kDeckColumns; ++i)
        for (int j = 0; j < kDeckRows; ++j) {
            GameObject& part = e.createObject("deck_piece", &deck);
            // The rows run from z = -13 to 7, so the back wall, between 6.4 and 6.8, still stands
            // on the deck.
            part.transform().setPosition(
                {pieceX(i), 0, -3 - kDeckDepth * 0.5f + piece.y * (static_cast<float>(j) + 0.5f)});
            kit::addMesh(part, deckSides, false);
            GameObject& top = e.createObject("deck_top", &part);
            top.addComponent<MeshRenderer>(deckTop, floor).castShadows = false;
        }
    GameObject& wall = e.createObject("back_wall", &set);
    auto wallPiece =
        MeshBuilder("back_wall").color(Color::hex(0x1d2433)).box({0, 1.7f, 0}, {piece.x, 3.4f, 0.4f}).build();
    for (int i = 0; i < kDeckColumns; ++i) {
        GameObject& part = e.createObject("back_wall_piece", &wall);
        part.transform().setPosition({pieceX(i), 0, 6.6f});
        kit::addMesh(part, wallPiece);
    }
    // The stripes are built at their final coordinates and their objects stay at the origin. Their
    // back touches the wall's front at z = 6.4 and their face stands 4 cm proud of it, so the wall
    // cannot cover them.
    GameObject& stripeBlue = e.createObject("stripe_blue", &set);
    stripeBlue.addComponent<MeshRenderer>(
        MeshBuilder("stripe").box({kStandSpacing, 2.9f, 6.38f}, {deckLength, 0.14f, 0.04f}).build(),
        glowMaterial(e, "menu/stripe_blue", Color::hex(0x2d64ff)));
    GameObject& stripeRed = e.createObject("stripe_red", &set);
    stripeRed.addComponent<MeshRenderer>(
        MeshBuilder("stripe").box({kStandSpacing, 2.65f, 6.38f}, {deckLength, 0.14f, 0.04f}).build(),
        glowMaterial(e, "menu/stripe_red", Color::hex(0xe8282e)));
    for (int i = 0; i < 2; ++i) {
        // The middle of each gap between two stands: x = 7 and 21.
        float x = kStandSpacing * 0.5f + kStandSpacing * i;
        kit::spawnBarrier(e, {x, 0.12f, 3.5f}, 0, &set);
        kit::spawnCone(e, {x - 1.6f, 0.12f, 2.6f}, &set);
        kit::spawnCone(e, {x + 1.6f, 0.12f, 2.6f}, &set);
    }

    // The turntables, each with a glowing rim, a spot light above and its car.
    for (int i = 0; i < 3; ++i) {
        Vec3 c = standCentre(i);
        GameObject& table = e.createObject(numbered("turntable", i + 1), &set);
        table.transform().setPosition(c + Vec3{0, 0.12f, 0});
        kit::addMesh(table,
                     MeshBuilder("turntable")
                         .color(Color::hex(0x474e5c))
                         .cylinder({0, kTurntableHeight * 0.5f, 0}, Vec3::up(), kTurntableRadius, kTurntableHeight, 40)
                         .build());
        GameObject& rim = e.createObject("rim", &set);
        // The rim is 12 cm wider than the table and reaches from 0.11 to 0.17 m, so it shows as a
        // ring of light around the table's foot. It hangs on the set and does not turn.
        rim.transform().setPosition(c + Vec3{0, 0.14f, 0});
        rim.addComponent<MeshRenderer>(
            MeshBuilder("rim").cylinder({}, Vec3::up(), kTurntableRadius + 0.12f, 0.06f, 40).build(),
            glowMaterial(e, "menu/rim", Color::hex(0x3c7ce0)));
        auto& spin = table.addComponent<rotate>();
        spin.rotateY = true;
        spin.rotateSpeed = 0.4f;  // a slow turn at 60 frames a second

        // A child of the turntable, so it turns along with it and its position is relative to the
        // table. The index i also picks the kind of car, so kCarCards must list the cars in the
        // same order.
        GameObject& car = kit::spawnPoliceCar(e, i, &table);
        car.setName(numbered("car", i + 1));
        car.transform().setLocalPosition({0, kTurntableHeight, 0});
        car.transform().setLocalRotation(Quat::angleAxis(150, Vec3::up()));
        kit::setLightBar(car, true, true);
        car.addComponent<kit::LightBarFlasher>().period = 0.8f;
        kit::setHeadlights(car, true);
        // Only car 1 is shown at first. The camera's first stop, the stats card, the price tag and
        // the arrows start at car 1 as well, so another starting car means changing all of them.
        if (i != 0) car.setActive(false);
        s.cars[static_cast<size_t>(i)] = &car;

        GameObject& spot = e.createObject(numbered("stand_light", i + 1), &set);
        spot.transform().setPosition(c + Vec3{0, 7.5f, -2.5f});
        // The direction is the exact opposite of the lamp's offset from the stand, so it aims at
        // the stand's centre. Move the lamp and this vector must follow. The way there is 7.9 m,
        // about half the lamp's range.
        spot.transform().setRotation(Quat::lookRotation(Vec3{0, -7.5f, 2.5f}.normalized()));
        auto& light = spot.addComponent<Light>();
        light.type = LightType::Spot;
        light.color = Color::hex(0xf4f6ff);
        light.intensity = 1.8f;
        light.range = 16;
        light.spotAngle = 70;
        light.spotSoftness = 0.5f;

        // A soft fill from the camera's side, so the dark paint jobs read.
        GameObject& fill = e.createObject(numbered("fill_light", i + 1), &set);
        fill.transform().setPosition(c + Vec3{-1.5f, 3.2f, -5.5f});
        auto& fillLight = fill.addComponent<Light>();
        fillLight.color = Color::hex(0xc8d8ff);
        fillLight.intensity = 1.1f;
        // Far enough for its own stand, whose centre is 6.5 m away, but short of the centre of the
        // nearest neighbour at 14 m, so the fills do not add up on one car.
        fillLight.range = 11;

        s.stops.push_back(c + kCameraOffset);
    }

    GameObject& cam = e.createObject("menu_camera");
    // The loop above has filled the stops by now, and the first one belongs to car 1.
    cam.transform().setPosition(s.stops[0]);
    // Each stop has the same offset from its stand, so this one rotation suits them all and the
    // rail needs to be given positions only.
    cam.transform().setRotation(Quat::lookRotation(kCameraLookOffset - kCameraOffset));
    auto& camera = cam.addComponent<Camera>();
    camera.fieldOfView = 48;
    camera.farClip = 400;
    s.camera = &cam;
    return s;
}

// Gives every sound an object of its own, outside the showroom and the menu object. The caller
// gets a reference to the source for further settings, as the music does for looping.
AudioSource& sound(Engine& e, const char* name, const char* clip, float volume = 1) {
    auto& src = e.createObject(name).addComponent<AudioSource>();
    src.setClip(clip);
    src.volume = volume;
    return src;
}

// ---- panels ---------------------------------------------------------------------------------

GameObject& buildMainPanel(GameObject& canvas, GameObject& menu, mainmanu& m) {
    // The one screen that is not deactivated at the end of its builder, so the menu opens on it.
    GameObject& panel = ui::addElement(canvas, "mainmnau_panel");
    // Veils in three steps fade the view out towards the text: side by side, each as dark as
    // one, two or three layers of a 0.28 veil, so every pixel is blended once.
    const float veil = 0.28f;
    for (int i = 0; i < 3; ++i) {
        // The strips are 500, 70 and 70 wide, starting at x = 0, 500 and 570, with three, two and
        // one layers. That gives opacities of 1 - 0.72^3 = 0.63, then 0.48 and 0.28.
        float layers = static_cast<float>(3 - i);
        float x = i == 0 ? 0.0f : 430.0f + 70.0f * static_cast<float>(i), width = i == 0 ? 500.0f : 70.0f;
        deco(ui::addImage(panel, numbered("shade", i + 1), UiColor::hex(0x050a14, 1 - std::pow(1 - veil, layers)),
                          Place::at(Anchor::Left, {x, 0}, {width, 720})));
    }
    text(panel, "title", "INTERCEPTOR", 84, Place::at(Anchor::TopLeft, {60, 120}, {620, 110}), UiColor::white(),
         ui::FontStyle::Bold)
        .hAlign = ui::HAlign::Left;
    auto& bar = deco(ui::addImage(panel, "title_bar", kBlue, Place::at(Anchor::TopLeft, {64, 226}, {200, 8})));
    bar.cornerRadius = 4;
    deco(ui::addImage(panel, "title_bar_red", kRed, Place::at(Anchor::TopLeft, {270, 226}, {200, 8}))).cornerRadius = 4;
    text(panel, "tagline", "Pursuit. Checkpoint. Parking.", 30, Place::at(Anchor::TopLeft, {62, 246}, {600, 44}),
         kMuted)
        .hAlign = ui::HAlign::Left;

    button(panel, "maintocar", "PLAY", Place::at(Anchor::TopLeft, {60, 330}, {380, 96}), menu, "maintocar", kGreen, 44);

    // The small buttons: sound, rate, more games, privacy; the video and exit on the right.
    float y = 456;
    // The caption tells the present state and the operation leads to the other one: the button
    // reading SOUND ON runs soundoff. Both buttons lie at the same place, so just one of them may
    // be active at a time, at first this one.
    m.offbtn = &button(panel, "offbtn", "SOUND ON", Place::at(Anchor::TopLeft, {60, y}, {185, 64}), menu, "soundoff",
                       kBlue, 24)
                    .gameObject();
    m.onbtn = &button(panel, "onbtn", "SOUND OFF", Place::at(Anchor::TopLeft, {60, y}, {185, 64}), menu, "soundon",
                      UiColor::hex(0x5B6578), 24)
                   .gameObject();
    m.onbtn->setActive(false);
    button(panel, "RateUs", "RATE", Place::at(Anchor::TopLeft, {255, y}, {185, 64}), menu, "RateUs", kBlue, 24);
    // Rows are 76 apart for buttons 64 high. The two columns end at 255 + 185 = 440, flush with
    // the wide PLAY and MULTIPLAYER buttons.
    button(panel, "MoreGames", "MORE GAMES", Place::at(Anchor::TopLeft, {60, y + 76}, {185, 64}), menu, "MoreGames",
           kBlue, 22);
    button(panel, "PrivecyPolicy", "PRIVACY", Place::at(Anchor::TopLeft, {255, y + 76}, {185, 64}), menu,
           "PrivecyPolicy", kBlue, 22);
    button(panel, "multiplayer", "MULTIPLAYER", Place::at(Anchor::TopLeft, {60, y + 152}, {380, 64}), menu,
           "multiplayer", UiColor::hex(0xD4A017), 26);
    button(panel, "addd", "WATCH A VIDEO", Place::at(Anchor::BottomRight, {-40, -130}, {250, 70}), menu, "addd",
           UiColor::hex(0x8E44AD), 24);
    button(panel, "maintoexit", "EXIT", Place::at(Anchor::BottomRight, {-40, -40}, {250, 70}), menu, "maintoexit", kRed,
           26);
    return panel;
}

// Words and gauge lengths for the showroom only; nothing here reaches the driving. The three
// numbers are fractions of a full gauge, from 0 to 1.
struct CarCard {
    const char* name;
    const char* line;
    const char* facts;
    float speed, pull, handling;
};

constexpr CarCard kCarCards[3] = {
    {"PATROL SEDAN", "The force's workhorse.", "240 km/h  |  1,850 kg  |  rear drive", 0.80f, 0.62f, 0.72f},
    {"INTERCEPTOR SUV", "Heavy, all-wheel drive, pulls hardest.", "230 km/h  |  2,050 kg  |  all-wheel drive", 0.76f,
     0.86f, 0.64f},
    {"PURSUIT SPORTS", "Light and the quickest of the three.", "250 km/h  |  1,650 kg  |  rear drive", 0.92f, 0.78f,
     0.88f},
};

// `car` counts from 1 to 3 and is not checked; any other number would read outside kCarCards.
GameObject& statsCard(GameObject& parent, int car) {
    const CarCard& c = kCarCards[car - 1];
    auto& panel = card(parent, numbered("spec", car), Place::at(Anchor::Left, {40, 10}, {420, 330}));
    GameObject& o = panel.gameObject();
    auto& name = text(o, "name", c.name, 36, Place::at(Anchor::TopLeft, {24, 18}, {372, 50}), UiColor::white(),
                      ui::FontStyle::Bold);
    name.hAlign = ui::HAlign::Left;
    // Keeps a longer name on its one line inside the card instead of letting it run over the edge.
    name.shrinkToFit = true;
    text(o, "line", c.line, 20, Place::at(Anchor::TopLeft, {24, 66}, {360, 30}), kMuted).hAlign = ui::HAlign::Left;
    const char* names[3] = {"TOP SPEED", "ACCELERATION", "HANDLING"};
    const float values[3] = {c.speed, c.pull, c.handling};
    for (int i = 0; i < 3; ++i) {
        // The rows start at 112, 168 and 224. The last gauge ends at 224 + 26 + 16 = 266 on a card
        // 330 high, which leaves the bottom for the facts line; a fourth row would run into it.
        float y = 112.0f + 56.0f * i;
        text(o, numbered("stat_label", i + 1), names[i], 18, Place::at(Anchor::TopLeft, {24, y}, {360, 24}), kMuted)
            .hAlign = ui::HAlign::Left;
        auto& gauge = ui::addBar(o, numbered("stat", i + 1), Place::at(Anchor::TopLeft, {24, y + 26}, {372, 16}),
                                 values[i]);
        gauge.fillColor = i == 0 ? kBlue : (i == 1 ? kRed : kGreen);
        gauge.cornerRadius = 6;
    }
    text(o, "facts", c.facts, 19, Place::at(Anchor::BottomLeft, {24, -14}, {360, 30})).hAlign = ui::HAlign::Left;
    // The three cards lie at the same place, so only the first may start visible.
    if (car != 1) o.setActive(false);
    return o;
}

// One press does two things: the binding made by button() runs the menu's operation, and onClick
// steps the camera rail. The two sides spell their operations differently, such as rght1 for the
// menu and right1 for the rail, so each name must go to its own side.
GameObject& arrowButton(GameObject& parent, const char* name, const char* caption, Place place, GameObject& menu,
                        const char* operation, GameObject& camera, const char* cameraOperation) {
    auto& b = button(parent, name, caption, place, menu, operation, UiColor::hex(0x1B2A47, 0.9f), 56);
    // Half of the 80 by 80 size all four arrows use, which makes them round.
    b.cornerRadius = 40;
    // The camera follows the carousel: the same press steps the rail.
    Engine& e = camera.engine();
    // As with the locks, the camera is looked up by id at each press. If it is gone, the menu
    // still changes cars and only the camera move is left out.
    uint64_t cameraId = camera.id();
    std::string op = cameraOperation;
    b.onClick = [&e, cameraId, op] {
        if (GameObject* cam = e.findById(cameraId))
            if (auto* rail = cam->getComponent<cammove>()) rail->invoke(op);
    };
    return b.gameObject();
}

// Stores in mainmanu nearly everything it makes that changes from car to car: cards, arrows, tags,
// locks, buy buttons and messages. Parts of one kind are stacked at the same place, so showing one
// means hiding its fellows.
GameObject& buildShowroomPanel(GameObject& canvas, GameObject& menu, mainmanu& m, GameObject& camera) {
    GameObject& panel = ui::addElement(canvas, "car_selection_panel");
    text(panel, "title", "SHOWROOM", 40, Place::at(Anchor::Top, {0, 78}, {500, 56}), UiColor::white(),
         ui::FontStyle::Bold);

    m.spec1 = &statsCard(panel, 1);
    m.spec2 = &statsCard(panel, 2);
    m.spec3 = &statsCard(panel, 3);

    // right2 lies over right1: in car 2's state reached from car 1 both are shown and right2
    // must take the press.
    m.left1 = &arrowButton(panel, "left1", "<", Place::at(Anchor::Left, {490, 10}, {80, 80}), menu, "lft1", camera,
                           "lft1");
    m.left2 = &arrowButton(panel, "left2", "<", Place::at(Anchor::Left, {490, 10}, {80, 80}), menu, "lft2", camera,
                           "lft2");
    m.right1 = &arrowButton(panel, "right1", ">", Place::at(Anchor::Right, {-40, 10}, {80, 80}), menu, "rght1", camera,
                            "right1");
    m.right2 = &arrowButton(panel, "right2", ">", Place::at(Anchor::Right, {-40, 10}, {80, 80}), menu, "rght2", camera,
                            "right2");
    // Car 1 has nothing to its left, so right1 is the only arrow shown at first.
    m.left1->setActive(false);
    m.left2->setActive(false);
    m.right2->setActive(false);

    // Price tags under the car.
    const char* prices[3] = {"INCLUDED", "3,000 COINS", "7,000 COINS"};
    // The prices are captions only. The buy buttons pass no amount to the menu, so a changed price
    // has to be changed here as well as where it is charged.
    std::array<GameObject*, 3> tags{};
    for (int i = 0; i < 3; ++i) {
        auto& tag = card(panel, numbered("ptxt", i + 1), Place::at(Anchor::Bottom, {110, -150}, {300, 60}),
                         UiColor::hex(0x0E1624, 0.85f));
        text(tag.gameObject(), "Label", prices[i], 28, Place::fillParent(), i == 0 ? kMuted : kGold,
             ui::FontStyle::Bold);
        if (i != 0) tag.gameObject().setActive(false);
        tags[static_cast<size_t>(i)] = &tag.gameObject();
    }
    m.ptxt1 = tags[0];
    m.ptxt2 = tags[1];
    m.ptxt3 = tags[2];

    button(panel, "cartomain", "BACK", Place::at(Anchor::BottomLeft, {40, -40}, {220, 76}), menu, "cartomain",
           UiColor::hex(0x5B6578));
    button(panel, "cartomode", "SELECT", Place::at(Anchor::BottomRight, {-50, -48}, {260, 80}), menu, "cartomode",
           kGreen, 32);

    // A locked car's lock lies over SELECT and takes its taps, so a locked car never reaches
    // the mode panel; its buy button sits just above.
    // The price shows once, on the tag under the car; the buy button just buys.
    auto lockOver = [&](const char* lockName, const char* buyName, const char* operation) {
        // Built after SELECT, so it lies on top. It spans 36 to 324 from the right edge and 36 to
        // 140 from the bottom, while SELECT spans 50 to 310 and 48 to 128, so no edge of SELECT is
        // left to tap. The buy button starts at 156, clear of the lock.
        auto& lock = speakingLock(panel, lockName, Place::at(Anchor::BottomRight, {-36, -36}, {288, 104}),
                                  UiColor::hex(0x2A1A22), menu, LockNotice::carText());
        lock.cornerRadius = 18;
        lock.outlineWidth = 2;
        lock.outlineColor = kRed.withAlpha(0.8f);
        GameObject& icon = ui::addElement(lock.gameObject(), "icon", Place::at(Anchor::Left, {30, 0}, {56, 56}));
        padlock(icon, 56, kRed);
        deco(text(lock.gameObject(), "Label", "LOCKED", 32, Place::at(Anchor::Left, {100, 0}, {170, 60}),
                  UiColor::white(), ui::FontStyle::Bold));
        auto& buy = button(panel, buyName, "BUY", Place::at(Anchor::BottomRight, {-50, -156}, {260, 72}), menu,
                           operation, UiColor::hex(0xD4A017), 28);
        // Both start hidden because car 1, the one first on show, comes with the game. A lock
        // shown without its buy button would leave no way to buy from this screen.
        lock.gameObject().setActive(false);
        buy.gameObject().setActive(false);
        return std::pair{&lock.gameObject(), &buy.gameObject()};
    };
    // Two pairs are enough for three cars, as the first is included. std::tie spreads each
    // returned pair over the two menu fields.
    std::tie(m.lockimg1, m.buy1) = lockOver("lockimg1", "buy1", "unlockcar1");
    std::tie(m.lockimg2, m.buy2) = lockOver("lockimg2", "buy2", "unloackcar2");

    // Both messages use the same spot under the title and start hidden, so they are meant to be
    // shown one at a time.
    auto message = [&](const char* name, const char* words, UiColor color) {
        auto& box = card(panel, name, Place::at(Anchor::Top, {0, 150}, {520, 70}), color);
        text(box.gameObject(), "Label", words, 30, Place::fillParent(16, 0, 16, 0), UiColor::white(),
             ui::FontStyle::Bold)
            .shrinkToFit = true;
        box.gameObject().setActive(false);
        return &box.gameObject();
    };
    m.sorry_txt = message("sorry_txt", "Sorry, not enough coins", kRed.withAlpha(0.95f));
    m.puchased_txt = message("puchased_txt", "Purchased! The car is yours", kGreen.withAlpha(0.95f));
    panel.setActive(false);
    return panel;
}

// Takes no mainmanu, unlike the two panels before it: nothing in here changes after it is built,
// and the buttons reach the menu through their operations alone.
GameObject& buildModePanel(GameObject& canvas, GameObject& menu) {
    GameObject& panel = ui::addElement(canvas, "mode_panel");
    // Only dims the view. As a decoration it stops no taps, so a tap beside the cards goes to
    // whatever is active underneath.
    deco(ui::addImage(panel, "shade", UiColor::hex(0x050a14, 0.55f), Place::fillParent()));
    text(panel, "title", "CHOOSE A MODE", 44, Place::at(Anchor::Top, {0, 80}, {700, 60}), UiColor::white(),
         ui::FontStyle::Bold);
    struct Mode {
        const char* op;
        const char* name;
        const char* about;
        const char* count;
        UiColor color;
    };
    // The level counts are plain words, whereas the level panels take theirs from kPursuitLevels,
    // kCheckpointLevels and kParkingLevels. When one of those changes, its line here must be
    // changed by hand.
    const Mode modes[3] = {
        {"modetopursuit", "PURSUIT", "Ram the getaway cars until every one is busted.", "5 LEVELS", kRed},
        {"modetocheckpoint", "CHECKPOINT", "Drive through the checkpoints in order, against the clock.", "10 LEVELS",
         kBlue},
        {"modetoparking", "PARKING", "Put the car in the marked bay. Touch nothing.", "15 LEVELS", kGreen},
    };
    for (int i = 0; i < 3; ++i) {
        const Mode& md = modes[i];
        // Cards 330 wide with their centres 370 apart, at x = -370, 0 and 370, leave gaps of 40.
        // The operation doubles as the button's object name.
        auto& b = button(panel, md.op, "", Place::at(Anchor::Center, {-370.0f + 370.0f * i, 20}, {330, 380}), menu,
                         md.op, UiColor::hex(0x16223A, 0.95f));
        b.cornerRadius = 22;
        b.outlineWidth = 3;
        b.outlineColor = md.color;
        GameObject& o = b.gameObject();
        deco(ui::addImage(o, "stripe", md.color, Place::at(Anchor::Top, {0, 0}, {330, 12}))).cornerRadius = 6;
        text(o, "name", md.name, 40, Place::at(Anchor::Top, {0, 50}, {300, 60}), UiColor::white(), ui::FontStyle::Bold);
        auto& about = text(o, "about", md.about, 22, Place::at(Anchor::Top, {0, 130}, {280, 120}), kMuted);
        about.wrap = true;
        text(o, "count", md.count, 26, Place::at(Anchor::Bottom, {0, -40}, {280, 40}), md.color, ui::FontStyle::Bold);
    }
    button(panel, "modetocar", "BACK", Place::at(Anchor::BottomLeft, {40, -40}, {220, 76}), menu, "modetocar",
           UiColor::hex(0x5B6578));
    panel.setActive(false);
    return panel;
}

// A level panel: a grid of level buttons, with a lock lying over each closed level's button.
// The lock images are named after the display's field (the later displays' by component).
GameObject& buildLevelPanel(GameObject& canvas, GameObject& menu, const char* panelName, const char* title,
                            const char* levelOp, int count, const char* backOp, const std::string& lockPrefix,
                            UiColor accent, std::vector<GameObject*>& locks) {
    // Also appends the locks to `locks`, the list of the component that looks after this mode's
    // levels. levelOp and backOp serve both as the operation and as the object name of their
    // buttons.
    GameObject& panel = ui::addElement(canvas, panelName);
    deco(ui::addImage(panel, "shade", UiColor::hex(0x050a14, 0.6f), Place::fillParent()));
    text(panel, "title", title, 44, Place::at(Anchor::Top, {0, 80}, {800, 60}), UiColor::white(), ui::FontStyle::Bold);
    constexpr int kColumns = 5;
    constexpr float kCell = 150, kSize = 124;
    // Rounds up, so a last row that is only partly filled still counts: 10 levels make 2 rows and
    // 11 would make 3.
    int rows = (count + kColumns - 1) / kColumns;
    // Puts the middle of the grid 20 below the screen's centre, however many rows there are. Three
    // rows are at y = -130, 20 and 170.
    float top = -0.5f * kCell * static_cast<float>(rows - 1) + 20;
    for (int k = 1; k <= count; ++k) {
        // Level 7 gets column 1 and row 1, which in a grid of three rows puts it at x = 150 * (1 -
        // 2) = -150 and y = 20. The 2 in the formula below is the middle one of five columns, so
        // it has to change together with kColumns.
        int col = (k - 1) % kColumns, row = (k - 1) / kColumns;
        Place place = Place::at(Anchor::Center,
                                {kCell * (static_cast<float>(col) - 2), top + kCell * static_cast<float>(row)},
                                {kSize, kSize});
        auto& b = button(panel, numbered(levelOp, k), std::to_string(k), place, menu, numbered(levelOp, k).c_str(),
                         UiColor::hex(0x1B2A47, 0.95f), 48);
        b.outlineWidth = 3;
        b.outlineColor = accent;
        b.cornerRadius = 20;
        // Drawn after its button, so it is on top and catches the tap.
        // Opaque, so the closed level's number does not show through.
        auto& lock = speakingLock(panel, lockPrefix + std::to_string(k), place, UiColor::hex(0x0A0F1A), menu,
                                  LockNotice::levelText(k));
        lock.cornerRadius = 20;
        lock.outlineWidth = 3;
        lock.outlineColor = UiColor::hex(0x2A3550);
        GameObject& icon = ui::addElement(lock.gameObject(), "icon", Place::at(Anchor::Center, {0, 0}, {54, 54}));
        padlock(icon, 54, kMuted);
        if (k == 1) lock.gameObject().setActive(false);  // level 1 is always open
        // Level 1's lock goes into the list too, although it is hidden, so that the lock of level
        // k is always at index k - 1.
        locks.push_back(&lock.gameObject());
    }
    button(panel, backOp, "BACK", Place::at(Anchor::BottomLeft, {40, -40}, {220, 76}), menu, backOp,
           UiColor::hex(0x5B6578));
    panel.setActive(false);
    return panel;
}

GameObject& buildLoadingPanel(GameObject& canvas) {
    // Unlike the shades of the mode and level panels this is no decoration, so while it shows it
    // also keeps taps from the screens beneath.
    auto& panel = ui::addImage(canvas, "loading_panel", UiColor::hex(0x070c18), Place::fillParent());
    panel.gradientTo = UiColor::hex(0x15233f);
    GameObject& o = panel.gameObject();
    text(o, "title", "INTERCEPTOR", 64, Place::at(Anchor::Center, {0, -90}, {800, 90}), UiColor::white(),
         ui::FontStyle::Bold);
    // The bars are 200 wide and centred at -105 and 105, which leaves a gap of 10 in the middle.
    deco(ui::addImage(o, "bar_blue", kBlue, Place::at(Anchor::Center, {-105, -30}, {200, 8}))).cornerRadius = 4;
    deco(ui::addImage(o, "bar_red", kRed, Place::at(Anchor::Center, {105, -30}, {200, 8}))).cornerRadius = 4;
    text(o, "Label", "LOADING...", 34, Place::at(Anchor::Center, {0, 40}, {600, 50}), kMuted);
    auto& tip = text(o, "tip", "Tip: a car slower than 25 km/h is busted by a single ram.", 24,
                     Place::at(Anchor::Bottom, {0, -60}, {900, 40}), kMuted);
    tip.wrap = true;
    o.setActive(false);
    return o;
}

GameObject& buildExitPanel(GameObject& canvas, GameObject& menu) {
    GameObject& panel = ui::addElement(canvas, "exit_panel");
    ui::addImage(panel, "shade", UiColor::hex(0x050a14, 0.7f), Place::fillParent());  // nothing under it takes a tap
    // Built after the shade and therefore above it, so its two buttons still get their taps.
    auto& box = card(panel, "box", Place::at(Anchor::Center, {0, 0}, {560, 300}));
    text(box.gameObject(), "title", "Leave the game?", 40, Place::at(Anchor::Top, {0, 40}, {500, 60}), UiColor::white(),
         ui::FontStyle::Bold);
    text(box.gameObject(), "line", "Your coins and open levels are saved.", 22,
         Place::at(Anchor::Top, {0, 104}, {500, 36}), kMuted);
    button(box.gameObject(), "quitgame", "QUIT", Place::at(Anchor::Bottom, {-130, -40}, {220, 76}), menu, "quitgame",
           kRed);
    button(box.gameObject(), "exittomain", "STAY", Place::at(Anchor::Bottom, {130, -40}, {220, 76}), menu, "exittomain",
           kGreen);
    panel.setActive(false);
    return panel;
}

}  // namespace

// The order matters: the set supplies the camera for the arrows, the menu object must exist before
// any button can bind to it, and the canvas is filled from the bottom screen to the top one.
void buildMenuScene(Engine& e) {
    Showroom room = buildShowroomSet(e);
    auto& rail = room.camera->addComponent<cammove>();
    rail.posiotions = room.stops;

    GameObject& menu = e.createObject("mainmanu");
    // The button bindings find this component by its name on the menu object. The lock lists and
    // the LockNotice go on the same object, where the tapped locks look for the notice.
    auto& m = menu.addComponent<mainmanu>();
    m.car1 = room.cars[0];
    m.car2 = room.cars[1];
    m.car3 = room.cars[2];
    m.ang = &VehicleSettings::shared(e, "au1");

    // ---- sounds ----
    m.btnclickl = &sound(e, "btnclickl", "button_click");
    // Used twice: by the menu itself and, further down, by the LockNotice, so it must be made
    // before the notice is set up.
    m.error_sound = &sound(e, "error_sound", "error");
    m.unlock_sound = &sound(e, "unlock_sound", "unlock");
    // No pointer is kept to the music: it starts by itself and loops.
    auto& music = sound(e, "menu_music", "music", 0.35f);
    music.loop = true;
    music.playOnAwake = true;

    // ---- the screens ----
    GameObject& canvas = ui::addCanvas(e, "menu_canvas");
    m.mainmnau_panel = &buildMainPanel(canvas, menu, m);
    m.car_selection_panel = &buildShowroomPanel(canvas, menu, m, *room.camera);
    m.mode_panel = &buildModePanel(canvas, menu);
    // The three lock components are added before the level panels because buildLevelPanel writes
    // straight into their lists. Each mode has its own component, so the lists do not mix.
    auto& pursuitLocks = menu.addComponent<levelimglock>();
    auto& checkpointLocks = menu.addComponent<levelimglockc>();
    auto& parkingLocks = menu.addComponent<levelimglockpr>();
    m.pursuit_level = &buildLevelPanel(canvas, menu, "pursuit_level", "PURSUIT", "p_level", kPursuitLevels,
                                       "pursuittomode", "levels", kRed, pursuitLocks.levels);
    m.checkpoint_level = &buildLevelPanel(canvas, menu, "checkpoint_level", "CHECKPOINT", "checkpoint_level",
                                          kCheckpointLevels, "checkpointotmode", "levelimglockc.levels", kBlue,
                                          checkpointLocks.levels);
    m.parking_level = &buildLevelPanel(canvas, menu, "parking_level", "PARKING", "parking_level", kParkingLevels,
                                       "parkingtomode", "levelimglockpr.levels", kGreen, parkingLocks.levels);
    // The coin counter shows over every panel; the loading and exit screens come later and cover it.
    auto& coins = card(canvas, "coin_counter", Place::at(Anchor::Top, {0, 14}, {200, 54}),
                       UiColor::hex(0x0E1624, 0.85f));
    // Half the height of 54, which rounds the card into a pill; the coin inside becomes a disc the
    // same way, with 17 for a size of 34.
    coins.cornerRadius = 27;
    auto& coin = deco(ui::addImage(coins.gameObject(), "coin", kGold, Place::at(Anchor::Left, {12, 0}, {34, 34})));
    coin.cornerRadius = 17;
    coin.outlineWidth = 3;
    coin.outlineColor = UiColor::hex(0xB8860B);
    // The 0 is only what the label starts with; the menu keeps the label so that it can write the
    // number of coins.
    m.txt = &text(coins.gameObject(), "txt", "0", 30, Place::at(Anchor::Left, {56, 0}, {132, 50}), kGold,
                  ui::FontStyle::Bold);
    m.txt->hAlign = ui::HAlign::Left;
    // What a tapped lock says, over every panel it can be tapped on.
    auto& notice = menu.addComponent<LockNotice>();
    notice.error_sound = m.error_sound;
    auto& lockTxt = card(canvas, "lock_txt", Place::at(Anchor::Bottom, {0, -48}, {560, 64}), kRed.withAlpha(0.95f));
    // Starts empty, since the words differ from lock to lock and arrive with the tap. Shrinking
    // keeps a long reason on the strip.
    text(lockTxt.gameObject(), "Label", "", 28, Place::fillParent(16, 0, 16, 0), UiColor::white(), ui::FontStyle::Bold)
        .shrinkToFit = true;
    lockTxt.gameObject().setActive(false);
    notice.lock_txt = &lockTxt.gameObject();
    // These two come last on the canvas so that they cover everything before them, the lock notice
    // included. A new panel added after them would show through on top of the loading screen.
    m.loading_panel = &buildLoadingPanel(canvas);
    m.exit_panel = &buildExitPanel(canvas, menu);
    // Only starts a routine that waits a frame, so the menu built above gets drawn before any work
    // on the city begins.
    menu.addComponent<CityPreparation>();
}

}  // namespace ic
