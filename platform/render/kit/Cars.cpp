// Low-poly cars: a body of five segments along the car (overhangs, wheel arches, doors), a glass
// cabin with a painted roof and pillars, bumpers, lamps and a livery drawn as thin panels.

#include "platform/core/Engine.h"
#include "platform/render/kit/KitShared.h"
#include "platform/render/kit/Palette.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace ic::kit {

namespace {

// `shapeOf` fills this with designated initialisers, which must follow the declaration order.
struct Livery {
    bool doorPanels = false;  // white doors and roof on a dark car
    bool sideBand = false;
    // Read only when `sideBand` is set.
    Color band = palette::policeWhite;
    bool roofSign = false;  // taxi sign
    bool pushBar = false;
    bool bed = false;  // pickup load bed
};

// `shapeOf` fills these by position, and neighbours share a type, so swapping two fields compiles
// but silently changes the cars. Positions along the car are z values with the front at +z.
struct CarShape {
    CarDimensions d;
    // Heights above the ground: the underside of the body, the line where body meets cabin, and
    // the top of the painted roof.
    float clearance, belt, roof;
    // How far the body top falls below `belt` at the nose and at the tail. Lamp heights are
    // derived from these too.
    float hoodDrop, tailDrop;
    float cabinRear, cabinFront;        // at the belt line
    float cabinTopRear, cabinTopFront;  // at the roof
    float cabinInset;                   // how much narrower the cabin top is, each side
    Livery livery;
};

// A value outside the enum falls through to the sedan. That call ends at once because the sedan
// has its own case.
CarShape shapeOf(CarModel m) {
    // length width height | wheel radius width | wheel base track offset
    // clang-format off
    switch (m) {
        case CarModel::PoliceSedan:
            // For the three police models the overall height includes the light bar, whose lenses
            // reach 0.17 above the roof: 1.45 + 0.17 = 1.62 here. Change `roof` and the third
            // number together.
            return {{4.8f, 1.9f, 1.62f, 0.35f, 0.26f, 2.8f, 1.62f, 0.0f}, 0.32f, 0.92f, 1.45f, 0.10f, 0.06f, -1.35f,
                    0.85f, -0.9f, 0.22f, 0.2f, {.doorPanels = true, .pushBar = true}};
        case CarModel::PoliceInterceptor:
            return {{4.9f, 2.0f, 2.02f, 0.40f, 0.3f, 2.9f, 1.72f, 0.05f}, 0.42f, 1.12f, 1.85f, 0.10f, 0.04f, -2.05f,
                    0.95f, -1.98f, 0.35f, 0.16f, {.sideBand = true, .band = palette::policeWhite, .pushBar = true}};
        case CarModel::PoliceSports:
            return {{4.5f, 1.95f, 1.42f, 0.34f, 0.3f, 2.65f, 1.66f, -0.05f}, 0.22f, 0.78f, 1.25f, 0.12f, 0.05f, -1.15f,
                    0.55f, -0.6f, -0.05f, 0.2f, {.sideBand = true, .band = palette::policeBlue}};
        case CarModel::Hatchback:
            return {{3.9f, 1.75f, 1.5f, 0.31f, 0.22f, 2.45f, 1.5f, 0.0f}, 0.3f, 0.88f, 1.5f, 0.1f, 0.02f, -1.8f, 0.7f,
                    -1.65f, 0.05f, 0.17f, {}};
        case CarModel::Sedan:
            return {{4.6f, 1.85f, 1.45f, 0.33f, 0.24f, 2.7f, 1.58f, 0.0f}, 0.3f, 0.9f, 1.45f, 0.1f, 0.06f, -1.3f, 0.8f,
                    -0.85f, 0.2f, 0.18f, {}};
        case CarModel::Suv:
            return {{4.7f, 1.95f, 1.82f, 0.38f, 0.28f, 2.8f, 1.68f, 0.0f}, 0.4f, 1.08f, 1.82f, 0.1f, 0.04f, -2.0f, 0.9f,
                    -1.92f, 0.3f, 0.16f, {}};
        case CarModel::Pickup:
            // The cabin ends at z = -0.55 while the body runs back to -2.6, and the space between
            // holds the load bed.
            return {{5.2f, 2.0f, 1.85f, 0.4f, 0.3f, 3.2f, 1.72f, 0.0f}, 0.45f, 1.1f, 1.85f, 0.08f, 0.0f, -0.55f, 1.0f,
                    -0.5f, 0.45f, 0.14f, {.bed = true}};
        case CarModel::Van:
            return {{5.0f, 2.0f, 2.2f, 0.36f, 0.26f, 3.0f, 1.7f, 0.1f}, 0.35f, 1.05f, 2.2f, 0.06f, 0.0f, -2.45f, 1.35f,
                    -2.45f, 0.85f, 0.1f, {}};
        case CarModel::Muscle:
            return {{4.7f, 1.95f, 1.3f, 0.35f, 0.32f, 2.75f, 1.66f, 0.0f}, 0.25f, 0.85f, 1.3f, 0.08f, 0.04f, -1.25f,
                    0.35f, -0.8f, -0.15f, 0.2f, {}};
        case CarModel::Taxi:
            // Body, cabin and wheels repeat the sedan's figures, and only the overall height and
            // the sign differ. A change to the sedan's shape has to be repeated here to keep them
            // alike.
            return {{4.6f, 1.85f, 1.62f, 0.33f, 0.24f, 2.7f, 1.58f, 0.0f}, 0.3f, 0.9f, 1.45f, 0.1f, 0.06f, -1.3f, 0.8f,
                    -0.85f, 0.2f, 0.18f, {.roofSign = true}};
    }
    // clang-format on
    return shapeOf(CarModel::Sedan);
}

// The table is built on first use and lives until the program ends, so references into it stay
// valid. It relies on the models being numbered 0 to 9: an eleventh needs a larger array and loop
// here and a higher clamp in `dimensions`.
const std::array<CarDimensions, 10>& allDimensions() {
    static const std::array<CarDimensions, 10> dims = [] {
        std::array<CarDimensions, 10> a{};
        for (int i = 0; i < 10; ++i) a[static_cast<size_t>(i)] = shapeOf(static_cast<CarModel>(i)).d;
        return a;
    }();
    return dims;
}

// A slab of the body between two positions along the car, from `bottom` to `top`; the front
// or back end may drop (a sloping bonnet or boot) and pull in.
void bodySegment(MeshBuilder& b, float hw, float z0, float z1, float bottom, float top, float topAt0, float topAt1,
                 float pull0, float pull1) {
    const float taper = 0.05f;  // the sides lean in a little above the sills
    // The lower four corners come first, then the upper four in the same order. An end height of
    // zero or less means "no drop, use `top`", which is why callers pass -1. The pulls move only
    // the upper edge, so the end face leans while its foot stays at z0 or z1.
    Vec3 k[8] = {{-hw, bottom, z0},
                 {hw, bottom, z0},
                 {hw, bottom, z1},
                 {-hw, bottom, z1},
                 {-(hw - taper), topAt0 > 0 ? topAt0 : top, z0 + pull0},
                 {hw - taper, topAt0 > 0 ? topAt0 : top, z0 + pull0},
                 {hw - taper, topAt1 > 0 ? topAt1 : top, z1 - pull1},
                 {-(hw - taper), topAt1 > 0 ? topAt1 : top, z1 - pull1}};
    b.hexahedron(k);
}

// A thin panel lying on the car's side at x = ±x (both sides), for liveries.
void sidePanels(MeshBuilder& b, float x, float z0, float z1, float y0, float y1) {
    for (float s : {-1.0f, 1.0f}) {
        float px = s * x;
        // Both sides use the same corner order, so the last point, on the car's centre line, is
        // what tells their outward directions apart.
        b.quad({px, y0, z0}, {px, y0, z1}, {px, y1, z1}, {px, y1, z0}, {0, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f});
    }
}

}  // namespace

// Wheels 0 and 1 are the front pair, 2 and 3 the rear, with even numbers on the -x side.
// `buildCar` names its wheels in this order. The centre is one radius up, so the tyre touches y =
// 0. For the police sedan, wheel 0 is at (-0.81, 0.35, 1.4).
Vec3 CarDimensions::wheelPosition(int i) const {
    float x = (i % 2 == 0 ? -1.0f : 1.0f) * track * 0.5f;
    float z = wheelOffset + (i < 2 ? 1.0f : -1.0f) * wheelBase * 0.5f;
    return {x, wheelRadius, z};
}

// A model number out of range is clamped to the nearest end of the table instead of reading past
// it.
const CarDimensions& dimensions(CarModel model) {
    return allDimensions()[static_cast<size_t>(std::clamp(static_cast<int>(model), 0, 9))];
}

// Repeats the sums that place the tail lamp boxes in both body meshes, so the three must change
// together. Side 0 is -x and any other value is +x. For the sedan, side 0 gives (-0.675, 0.72,
// -2.25).
Vec3 tailLightPosition(CarModel model, int side) {
    const CarShape s = shapeOf(model);
    float hw = s.d.width * 0.5f, hl = s.d.length * 0.5f;
    return {(side == 0 ? -1.0f : 1.0f) * (hw - 0.25f), s.belt - s.tailDrop - 0.12f, -hl + 0.05f};
}

// The name is also part of the body mesh's cache key in `buildCar`, so two models must not share
// one.
const char* modelName(CarModel m) {
    switch (m) {
        case CarModel::PoliceSedan: return "police_sedan";
        case CarModel::PoliceInterceptor: return "police_interceptor";
        case CarModel::PoliceSports: return "police_sports";
        case CarModel::Hatchback: return "hatchback";
        case CarModel::Sedan: return "sedan";
        case CarModel::Suv: return "suv";
        case CarModel::Pickup: return "pickup";
        case CarModel::Van: return "van";
        case CarModel::Muscle: return "muscle";
        case CarModel::Taxi: return "taxi";
    }
    return "car";
}

// Decides whether `buildCar` fits a light bar. A new police model has to be added here as well as
// in `ownPaint`.
bool isPolice(CarModel m) {
    return m == CarModel::PoliceSedan || m == CarModel::PoliceInterceptor || m == CarModel::PoliceSports;
}

namespace {

// One slab of body, the cabin, the roof and dark blocks where the wheels are: a car as seen
// from a block away.
std::shared_ptr<Mesh> distantCarBody(CarModel model) {
    const CarShape s = shapeOf(model);
    const CarDimensions& d = s.d;
    MeshBuilder b(std::string(modelName(model)) + "_body_far");
    float hw = d.width * 0.5f, hl = d.length * 0.5f;
    b.color(palette::tyre);
    // The real wheels stop being drawn past their own maximum distance, so this mesh carries plain
    // blocks in their place.
    for (int i = 0; i < 4; ++i) {
        Vec3 w = d.wheelPosition(i);
        b.box({w.x * 0.98f, w.y, w.z}, {d.wheelWidth, d.wheelRadius * 2, d.wheelRadius * 2});
    }
    // No colour is given for painted parts. `buildCar` supplies it through the material, so cars
    // of different colours can share one mesh per model.
    b.paint();
    bodySegment(b, hw, -hl, hl, s.clearance + 0.1f, s.belt, s.belt - s.tailDrop, s.belt - s.hoodDrop, 0.12f, 0.14f);
    float cx0 = hw - 0.1f, cx1 = hw - s.cabinInset;
    // The base is 0.1 in from the body on each side and the top is in by `cabinInset`, which gives
    // the sloping side glass.
    Vec3 cab[8] = {{-cx0, s.belt, s.cabinRear},    {cx0, s.belt, s.cabinRear},     {cx0, s.belt, s.cabinFront},
                   {-cx0, s.belt, s.cabinFront},   {-cx1, s.roof, s.cabinTopRear}, {cx1, s.roof, s.cabinTopRear},
                   {cx1, s.roof, s.cabinTopFront}, {-cx1, s.roof, s.cabinTopFront}};
    b.color(palette::glass);
    b.hexahedron(cab);
    if (s.livery.doorPanels)
        b.color(palette::policeWhite);
    else
        b.paint();
    // A thin lid whose top is 0.015 above the glass, so the roof colour covers the cabin's own top
    // face.
    b.box({0, s.roof + 0.005f, (s.cabinTopRear + s.cabinTopFront) * 0.5f},
          {cx1 * 2, 0.02f, s.cabinTopFront - s.cabinTopRear});
    // The lamps have the same places and sizes as in the near mesh, so they do not jump when the
    // meshes are swapped.
    for (float sx : {-1.0f, 1.0f}) {
        b.color(palette::headlight).glow(palette::headlightGlow);
        b.box({sx * (hw - 0.3f), s.belt - s.hoodDrop - 0.1f, hl - 0.1f}, {0.42f, 0.12f, 0.08f});
        b.color(palette::taillight).glow(palette::taillightGlow);
        b.box({sx * (hw - 0.25f), s.belt - s.tailDrop - 0.12f, -hl + 0.05f}, {0.4f, 0.14f, 0.08f});
        b.noGlow();
    }
    return b.build();
}

}  // namespace

std::shared_ptr<Mesh> carBodyMesh(CarModel model, bool distant) {
    if (distant) return distantCarBody(model);
    const CarShape s = shapeOf(model);
    const CarDimensions& d = s.d;
    const Livery& liv = s.livery;
    MeshBuilder b(std::string(modelName(model)) + "_body");
    float hw = d.width * 0.5f, hl = d.length * 0.5f;
    // The wheel centres along the car, by the same sum as `wheelPosition`. The two must agree or
    // the tyres would sit off-centre in their arches.
    float zf = d.wheelOffset + d.wheelBase * 0.5f, zr = d.wheelOffset - d.wheelBase * 0.5f;
    // The opening is 0.1 longer than the tyre at each end and 0.06 higher. On the police sedan
    // `arch` is 0.45 and `archTop` 0.76.
    float arch = d.wheelRadius + 0.1f, archTop = d.wheelRadius * 2 + 0.06f;

    // Wheel wells: dark inside, so the openings read as holes.
    b.color(palette::tyre);
    // The box ends 0.02 short of each tyre's inner face, so it fills the space between the wheels
    // without cutting into them.
    for (float z : {zf, zr})
        b.box({0, (s.clearance + archTop) * 0.5f, z},
              {d.track - d.wheelWidth - 0.04f, archTop - s.clearance, arch * 2});

    // The body, painted.
    b.paint();
    float noseTop = s.belt - s.hoodDrop, tailTop = s.belt - s.tailDrop;
    // The five segments share their end positions, so the body has no gaps. On the police sedan
    // the cuts fall at z = -2.4, -1.85, -0.95, 0.95, 1.85 and 2.4. Only the outermost ends drop
    // and pull in.
    bodySegment(b, hw, -hl, zr - arch, s.clearance, s.belt, tailTop, -1, 0.12f, 0);
    // Over a wheel the body starts at `archTop` instead of `clearance`, and that difference is the
    // wheel opening.
    bodySegment(b, hw, zr - arch, zr + arch, archTop, s.belt, -1, -1, 0, 0);
    bodySegment(b, hw, zr + arch, zf - arch, s.clearance, s.belt, -1, -1, 0, 0);
    bodySegment(b, hw, zf - arch, zf + arch, archTop, s.belt, -1, -1, 0, 0);
    bodySegment(b, hw, zf + arch, hl, s.clearance, s.belt, -1, noseTop, 0, 0.14f);

    if (liv.bed) {
        // Load bed walls behind the cab, and a dark bed floor.
        b.paint();
        float bedTop = s.belt + 0.32f;
        // Each side wall runs from 0.1 ahead of the tail to the back of the cab. On the pickup
        // that is z = -2.5 to -0.55, a length of 1.95.
        b.box({-(hw - 0.07f), (s.belt + bedTop) * 0.5f, (-hl + 0.1f + s.cabinRear) * 0.5f},
              {0.1f, bedTop - s.belt, s.cabinRear + hl - 0.1f});
        b.box({hw - 0.07f, (s.belt + bedTop) * 0.5f, (-hl + 0.1f + s.cabinRear) * 0.5f},
              {0.1f, bedTop - s.belt, s.cabinRear + hl - 0.1f});
        b.box({0, (s.belt + bedTop) * 0.5f, -hl + 0.17f}, {d.width - 0.1f, bedTop - s.belt, 0.1f});
        b.color(palette::trim);
        // Raised 0.01 so the floor does not share a plane with the painted body top beneath it.
        b.flatRect({0, s.belt + 0.01f, (-hl + s.cabinRear) * 0.5f}, {d.width - 0.24f, s.cabinRear + hl - 0.3f});
    }

    // Cabin: glass all round, a painted roof and pillars.
    float cx0 = hw - 0.1f, cx1 = hw - s.cabinInset, roofBase = s.roof - 0.07f;
    Vec3 cab[8] = {{-cx0, s.belt, s.cabinRear},      {cx0, s.belt, s.cabinRear},       {cx0, s.belt, s.cabinFront},
                   {-cx0, s.belt, s.cabinFront},     {-cx1, roofBase, s.cabinTopRear}, {cx1, roofBase, s.cabinTopRear},
                   {cx1, roofBase, s.cabinTopFront}, {-cx1, roofBase, s.cabinTopFront}};
    b.color(palette::glass);
    // The glass stops at `roofBase`, 0.07 below the roof, where the painted slab begins.
    b.hexahedron(cab);
    if (liv.doorPanels)
        b.color(palette::policeWhite);
    else
        b.paint();
    // The slab's lower edge overhangs the glass by 0.03 all round and its upper edge pulls back
    // in, which gives the roof a bevelled rim.
    Vec3 roof[8] = {{-cx1 - 0.03f, roofBase, s.cabinTopRear - 0.03f}, {cx1 + 0.03f, roofBase, s.cabinTopRear - 0.03f},
                    {cx1 + 0.03f, roofBase, s.cabinTopFront + 0.03f}, {-cx1 - 0.03f, roofBase, s.cabinTopFront + 0.03f},
                    {-cx1 + 0.02f, s.roof, s.cabinTopRear},           {cx1 - 0.02f, s.roof, s.cabinTopRear},
                    {cx1 - 0.02f, s.roof, s.cabinTopFront},           {-cx1 + 0.02f, s.roof, s.cabinTopFront}};
    b.hexahedron(roof);
    // Door-panel cars have just drawn a white roof, so the paint must be selected again or their
    // pillars would be white.
    b.paint();
    for (float sx : {-1.0f, 1.0f}) {
        float out = 0.025f;
        // The pillars follow the slanting cabin edges, moved 0.025 outwards so they stand proud of
        // the glass.
        b.strut({sx * (cx0 + out), s.belt, s.cabinFront - 0.03f}, {sx * (cx1 + out), roofBase, s.cabinTopFront - 0.03f},
                0.08f);
        b.strut({sx * (cx0 + out), s.belt, s.cabinRear + 0.03f}, {sx * (cx1 + out), roofBase, s.cabinTopRear + 0.03f},
                0.1f);
        float zb = (s.cabinTopRear + s.cabinTopFront) * 0.5f;
        // A middle pillar is added only if it stays more than 0.3 from both ends of the cabin at
        // the belt. On the police sedan it falls at z = -0.34, between the limits -1.05 and 0.55.
        if (zb > s.cabinRear + 0.3f && zb < s.cabinFront - 0.3f)
            b.strut({sx * (cx0 + out), s.belt, zb}, {sx * (cx1 + out), roofBase, zb}, 0.08f);
    }

    // Liveries.
    if (liv.doorPanels) {
        b.color(palette::policeWhite);
        // The panel keeps 0.02 clear of both wheel arches. The blue stripe below lies 0.006
        // further out, so it shows on top of the white.
        sidePanels(b, hw + 0.006f, zr + arch + 0.02f, zf - arch - 0.02f, s.clearance + 0.06f, s.belt - 0.03f);
        b.color(palette::policeBlue);
        sidePanels(b, hw + 0.012f, zr + arch + 0.02f, zf - arch - 0.02f, s.clearance + 0.2f, s.clearance + 0.27f);
    }
    if (liv.sideBand) {
        b.color(liv.band);
        float y0 = s.belt - 0.24f, y1 = s.belt - 0.1f;
        // The sides lean in with height: follow them so the band sits on the surface.
        float x = hw - 0.05f * ((y0 + y1) * 0.5f - s.clearance) / (s.belt - s.clearance) + 0.008f;
        // The 0.05 used for x is the `taper` of `bodySegment` and must change with it. On the
        // interceptor the band's middle is at 0.95, about 76% of the way from sill to belt, so x =
        // 1 - 0.038 + 0.008 = 0.97.
        sidePanels(b, x, -hl + 0.05f, hl - 0.2f, y0, y1);
    }
    if (liv.roofSign) {
        b.color(Color::hex(0xf7e27a)).glow(Color::hex(0xffe89a));
        b.box({0, s.roof + 0.1f, (s.cabinTopRear + s.cabinTopFront) * 0.5f}, {0.6f, 0.2f, 0.25f});
        b.noGlow();
    }

    // Bumpers, grille, lamps.
    b.color(palette::trim);
    // The bumpers reach 0.04 beyond the body at each end, and the length in `CarDimensions` does
    // not count that.
    b.box({0, s.clearance + 0.1f, hl - 0.02f}, {d.width - 0.06f, 0.22f, 0.12f});
    b.box({0, s.clearance + 0.1f, -hl + 0.02f}, {d.width - 0.06f, 0.22f, 0.12f});
    // The grille leans back from 0.002 in front of the nose to 0.06 behind it, because the nose
    // itself pulls in towards its top.
    b.quad({-0.35f, s.clearance + 0.25f, hl + 0.002f}, {0.35f, s.clearance + 0.25f, hl + 0.002f},
           {0.35f, noseTop - 0.14f, hl - 0.06f}, {-0.35f, noseTop - 0.14f, hl - 0.06f},
           {0, s.clearance + 0.3f, hl - 1});
    if (liv.pushBar) {
        // The bars take the trim colour still set for the bumpers, so this block must stay ahead
        // of the lamps.
        b.box({0, s.clearance + 0.28f, hl + 0.12f}, {0.9f, 0.08f, 0.06f});
        b.box({-0.35f, s.clearance + 0.22f, hl + 0.1f}, {0.07f, 0.42f, 0.07f});
        b.box({0.35f, s.clearance + 0.22f, hl + 0.1f}, {0.07f, 0.42f, 0.07f});
    }
    for (float sx : {-1.0f, 1.0f}) {
        b.color(palette::headlight).glow(palette::headlightGlow);
        // `addHeadlights` puts its light sources at the same x and height. Move one and the beam
        // no longer comes from the lamp.
        b.box({sx * (hw - 0.3f), noseTop - 0.1f, hl - 0.1f}, {0.42f, 0.12f, 0.08f});
        b.color(palette::taillight).glow(palette::taillightGlow);
        b.box({sx * (hw - 0.25f), tailTop - 0.12f, -hl + 0.05f}, {0.4f, 0.14f, 0.08f});
        b.noGlow();
    }
    return b.build();
}

// The wheel is centred on the origin with its axle along x, so turning the object about its local
// x axis spins it in place.
std::shared_ptr<Mesh> wheelMesh(float radius, float width) {
    MeshBuilder b("wheel");
    b.color(palette::tyre);
    b.cylinder({}, Vec3::right(), radius, width, 12);  // 12 sides: the rim touches y = ±radius
    // Hub caps and a spoke cross on each side, flat on the tyre's faces: the cross shows the
    // wheel turning. Cars are many, so every triangle here counts.
    for (float side : {-1.0f, 1.0f}) {
        float x = side * (width * 0.5f + 0.008f);
        // The wheel's centre lies behind both faces, so this one point serves the two sides.
        Vec3 inside{0, 0, 0};
        b.color(palette::hub);
        const int n = 6;
        // A fan of six triangles makes a hexagon reaching 0.6 of the radius, 0.008 clear of the
        // tyre's face.
        for (int i = 0; i < n; ++i) {
            float t0 = 2 * kPi * static_cast<float>(i) / n, t1 = 2 * kPi * static_cast<float>(i + 1) / n;
            float r = radius * 0.6f;
            b.triangle({x, 0, 0}, {x, std::cos(t0) * r, std::sin(t0) * r}, {x, std::cos(t1) * r, std::sin(t1) * r},
                       inside);
        }
        b.color(palette::trim);
        // The cross lies another 0.008 out so the hub does not hide it. Its arms reach half the
        // radius, just inside the hexagon's flat sides at 0.52.
        float xs = side * (width * 0.5f + 0.016f), a = radius * 0.5f, t = radius * 0.09f;
        b.quad({xs, -a, -t}, {xs, a, -t}, {xs, a, t}, {xs, -a, t}, inside);
        b.quad({xs, -t, -a}, {xs, -t, a}, {xs, t, a}, {xs, t, -a}, inside);
    }
    return b.build();
}

// Only the dark base and the centre block. The lenses are separate objects because each needs its
// own material and light.
std::shared_ptr<Mesh> lightBarMesh() {
    MeshBuilder b("lightbar");
    b.color(palette::trim);
    b.box({0, 0.03f, 0}, {1.2f, 0.06f, 0.3f});
    b.box({0, 0.1f, 0}, {0.16f, 0.1f, 0.26f});
    return b.build();
}

// Painted rather than coloured, so one mesh serves both lenses and the material makes it red or
// blue.
std::shared_ptr<Mesh> lightBarLensMesh() {
    MeshBuilder b("lightbar_lens");
    b.paint();
    b.box({0, 0, 0}, {0.48f, 0.12f, 0.24f});
    return b.build();
}

// ---- spawning -------------------------------------------------------------------------

namespace {

// Each bar owns its lens materials, so cars flash independently.
std::shared_ptr<Material> lensMaterial(Color c, const char* name) { return Material::make(name, c * 0.55f); }

// Hangs the bar on the car at roof height, with a lens and a point light on each side. Both lights
// start off, and `setLightBar` later finds the lenses by the names given here, so the names must
// match.
void addLightBar(Engine& engine, GameObject& car, const CarShape& s) {
    GameObject& bar = detail::place(engine, "lightbar", {0, s.roof, (s.cabinTopRear + s.cabinTopFront) * 0.5f}, 0,
                                    &car);
    addMesh(bar, detail::cachedMesh(engine, "kit/lightbar", lightBarMesh)).maxDistance = lod::kLightBarMax;
    const char* names[2] = {"lightbar_red", "lightbar_blue"};
    const Color colours[2] = {palette::lightRed, palette::lightBlue};
    for (int i = 0; i < 2; ++i) {
        // The lenses are 0.48 wide, so at x = ±0.32 each spans 0.08 to 0.56. Their inner ends meet
        // the 0.16 wide centre block and their outer ends stay within the base.
        GameObject& lens = detail::place(engine, names[i], {i == 0 ? -0.32f : 0.32f, 0.11f, 0}, 0, &bar);
        lens.addComponent<MeshRenderer>(detail::cachedMesh(engine, "kit/lightbar_lens", lightBarLensMesh),
                                        lensMaterial(colours[i], names[i]))
            .maxDistance = lod::kLightBarMax;
        auto& light = lens.addComponent<Light>();
        light.type = LightType::Point;
        light.color = colours[i];
        light.intensity = 2.5f;
        light.range = 9;
        light.setEnabled(false);
    }
}

void addHeadlights(Engine& engine, GameObject& car, const CarShape& s) {
    float hw = s.d.width * 0.5f, hl = s.d.length * 0.5f;
    const char* names[2] = {"headlight_l", "headlight_r"};
    for (int i = 0; i < 2; ++i) {
        float x = (i == 0 ? -1.0f : 1.0f) * (hw - 0.3f);
        // The source sits at the very front of the car, 0.06 ahead of the lamp box's face, so it
        // does not start inside the body.
        GameObject& h = detail::place(engine, names[i], {x, s.belt - s.hoodDrop - 0.1f, hl}, 0, &car);
        h.transform().setLocalRotation(Quat::angleAxis(7, Vec3::right()));  // aimed a little down at the road
        auto& l = h.addComponent<Light>();
        l.type = LightType::Spot;
        l.color = palette::headlightGlow;
        l.intensity = 2.2f;
        l.range = 32;
        l.spotAngle = 55;
        l.spotSoftness = 0.5f;
        // Off until `setHeadlights` finds these objects by name and turns them on.
        l.setEnabled(false);
    }
}

}  // namespace

// `buildCar` opens a build section of its own inside this one, so the begin and end calls nest and
// each must have its partner.
GameObject& spawnCar(Engine& engine, CarModel model, Color paint, GameObject* parent) {
    engine.beginBuild();
    GameObject& car = engine.createObject(modelName(model), parent);
    buildCar(car, model, paint);
    engine.endBuild();
    return car;
}

// Replaces the body's material rather than changing the colour inside it, so a car that uses the
// same material keeps its paint. The far mesh belongs to the same renderer and follows along. A
// car without a body or renderer is left as it is.
void repaintCar(GameObject& car, Color paint) {
    if (GameObject* body = car.findChild("body"))
        if (auto* r = body->getComponent<MeshRenderer>()) r->material = detail::paintMaterial(car.engine(), paint);
}

// Models without a police livery get the first criminal paint as a default.
Color ownPaint(CarModel model) {
    switch (model) {
        case CarModel::PoliceSedan: return palette::policeBlack;
        case CarModel::PoliceInterceptor: return palette::policeNavy;
        case CarModel::PoliceSports: return palette::policeWhite;
        default: return palette::criminalPaints[0];
    }
}

// Fills an object that already exists, keeping its place in the scene. The child names set here
// are what `repaintCar`, `setHeadlights` and `setLightBar` search for.
void buildCar(GameObject& car, CarModel model, Color paint) {
    Engine& engine = car.engine();
    const CarShape s = shapeOf(model);
    const CarDimensions& d = s.d;
    engine.beginBuild();
    GameObject& body = engine.createObject("body", &car);
    std::string key = std::string("kit/car/") + modelName(model);
    auto& bodyR = body.addComponent<MeshRenderer>(detail::cachedMesh(engine, key,
                                                                     [model] { return carBodyMesh(model); }),
                                                  detail::paintMaterial(engine, paint));
    bodyR.farMesh = detail::cachedMesh(engine, key + "/far", [model] { return carBodyMesh(model, true); });
    bodyR.farDistance = lod::kCarFar;
    // Models with equal tyres share a wheel mesh, as the sedan and taxi do at 0.33 by 0.24. The
    // key keeps two decimals, so sizes that differ only in the third would be taken for the same
    // wheel.
    std::string wheelKey = fmt::format("kit/wheel/{:.2f}/{:.2f}", d.wheelRadius, d.wheelWidth);
    auto wheel = detail::cachedMesh(engine, wheelKey, [&] { return wheelMesh(d.wheelRadius, d.wheelWidth); });
    const char* wheelNames[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    const char* skidNames[4] = {"skid_fl", "skid_fr", "skid_rl", "skid_rr"};
    for (int i = 0; i < 4; ++i) {
        Vec3 p = d.wheelPosition(i);
        GameObject& w = detail::place(engine, wheelNames[i], p, 0, &car);
        addMesh(w, wheel).maxDistance = lod::kWheelMax;  // the far body has wheels of its own
        // An empty marker on the ground directly below each wheel.
        detail::place(engine, skidNames[i], {p.x, 0, p.z}, 0, &car);
    }
    addHeadlights(engine, car, s);
    if (isPolice(model)) addLightBar(engine, car, s);
    // Must come after all the parts are added, since it reaches only renderers that exist by now.
    for (MeshRenderer* r : car.getComponentsInChildren<MeshRenderer>(true)) r->groundShadow = true;
    engine.endBuild();
}

GameObject& spawnPoliceCar(Engine& engine, int model, GameObject* parent) {
    return spawnCar(engine, policeModel(model), ownPaint(policeModel(model)), parent);
}

GameObject& spawnCriminalCar(Engine& engine, int variant, GameObject* parent) {
    static constexpr CarModel models[] = {CarModel::Muscle, CarModel::Sedan, CarModel::Pickup, CarModel::Muscle,
                                          CarModel::Suv};
    int n = static_cast<int>(std::size(models));
    // In C++ the remainder of a negative number is negative, so n is added before the second
    // remainder. Variant -1 gives -1 + 5 = 4, the last entry. The muscle car is listed twice and
    // so turns up in two of five consecutive variants.
    int v = ((variant % n) + n) % n;
    Color paint = palette::criminalPaints[static_cast<size_t>(v) % std::size(palette::criminalPaints)];
    return spawnCar(engine, models[v], paint, parent);
}

GameObject& spawnTrafficCar(Engine& engine, int variant, GameObject* parent) {
    static constexpr CarModel models[] = {CarModel::Hatchback, CarModel::Sedan,     CarModel::Van,    CarModel::Suv,
                                          CarModel::Taxi,      CarModel::Hatchback, CarModel::Pickup, CarModel::Sedan};
    int n = static_cast<int>(std::size(models));
    // Wraps negative variants as in `spawnCriminalCar`: -3 becomes 5, a hatchback. Hatchback and
    // sedan appear twice in the list, which makes them twice as common when variants are counted
    // through.
    int v = ((variant % n) + n) % n;
    // A taxi keeps its fixed yellow, while the others take a colour by their place in the list.
    Color paint = models[v] == CarModel::Taxi
                      ? Color::hex(0xf2c531)
                      : palette::trafficPaints[static_cast<size_t>(v) % std::size(palette::trafficPaints)];
    return spawnCar(engine, models[v], paint, parent);
}

// A car that already has a bar is left alone, so repeated calls do not stack bars. `model` must be
// the one the car was built with, because the roof height comes from it.
void addRoofLightBar(GameObject& car, CarModel model) {
    if (car.findChild("lightbar")) return;
    Engine& engine = car.engine();
    engine.beginBuild();
    addLightBar(engine, car, shapeOf(model));
    // The shadow pass in `buildCar` ran before this bar existed, so its renderers need the flag
    // set here.
    if (auto* bar = car.findChild("lightbar"))
        for (MeshRenderer* r : bar->getComponentsInChildren<MeshRenderer>(true)) r->groundShadow = true;
    engine.endBuild();
}

// Sets both lenses to exactly the given state. Cars without a bar are skipped lens by lens. The
// material is changed in place, which works only because each lens was given its own.
void setLightBar(GameObject& car, bool red, bool blue) {
    const char* names[2] = {"lightbar_red", "lightbar_blue"};
    const Color colours[2] = {palette::lightRed, palette::lightBlue};
    const bool on[2] = {red, blue};
    for (int i = 0; i < 2; ++i) {
        GameObject* lens = car.findChild(names[i]);
        if (!lens) continue;
        if (auto* r = lens->getComponent<MeshRenderer>(); r && r->material) {
            r->material->emissive = on[i] ? colours[i] * 1.6f : Color::black();
            // The unlit shade repeats the 0.55 of `lensMaterial`, so a lens switched off looks as
            // it did when built.
            r->material->baseColor = on[i] ? colours[i] : colours[i] * 0.55f;
        }
        if (auto* l = lens->getComponent<Light>()) l->setEnabled(on[i]);
    }
}

// Switches only the light sources. The glow of the lamp boxes is part of the body mesh and stays
// the same.
void setHeadlights(GameObject& car, bool on) {
    for (const char* n : {"headlight_l", "headlight_r"})
        if (GameObject* h = car.findChild(n))
            if (auto* l = h->getComponent<Light>()) l->setEnabled(on);
}

// ---- the flasher ----------------------------------------------------------------------

void LightBarFlasher::update() {
    // 0 shows red, 1 blue and 2 neither.
    int want = 2;
    if (flashing) {
        // The phase comes from the engine's clock, not from when flashing began, so bars with
        // equal periods flash in step. With a period of 0.5, time 10.3 leaves 0.3, a phase of 0.6,
        // and shows blue.
        double phase = std::fmod(engine().time().time(), static_cast<double>(std::max(period, 0.05f))) / period;
        want = phase < 0.5 ? 0 : 1;
    }
    // The child lookups and material changes run only when the state changes, not on each update.
    if (want == shown_) return;
    shown_ = want;
    setLightBar(gameObject(), want == 0, want == 1);
}

void LightBarFlasher::onDisable() {
    // -1 matches none of the states in `update`, so the first update after enabling sets the
    // lights afresh.
    shown_ = -1;
    setLightBar(gameObject(), false, false);
}

const Operations* LightBarFlasher::operations() const {
    // Built once and kept for the life of the program, so the returned pointer stays valid.
    static const Operations ops = Operations::of<LightBarFlasher>({{"toggle", &LightBarFlasher::toggle}});
    return &ops;
}

void LightBarFlasher::inspect(nlohmann::json& out) const {
    out["flashing"] = flashing;
    // Both 2 (off) and -1 (nothing applied yet) are reported as "off".
    out["showing"] = shown_ == 0 ? "red" : shown_ == 1 ? "blue" : "off";
}

}  // namespace ic::kit
