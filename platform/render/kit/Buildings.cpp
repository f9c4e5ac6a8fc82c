// Buildings: a walled box with rows of windows on every side, a ground floor that depends on
// the style (shop fronts with an awning, an entrance), a cornice and rooftop clutter. Windows
// glow at night when the seed says someone is home.

#include "platform/core/Engine.h"
#include "platform/render/kit/KitShared.h"
#include "platform/render/kit/Palette.h"

#include <fmt/format.h>

#include <cmath>

namespace ic::kit {

namespace {

// A position on a wall is given as u, running 0 to `length` along the wall from `origin`, and y,
// the height above the ground. One set of window and door code can then serve walls facing any
// way.
struct Facade {
    Vec3 origin;   // bottom-left corner seen from outside
    Vec3 along;    // unit vector to the right, seen from outside
    Vec3 outward;  // unit normal
    float length;
};

// A rectangle on a facade, `gap` in front of it.
void panel(MeshBuilder& b, const Facade& f, float u0, float u1, float y0, float y1, float gap) {
    // Details on the same wall use different gaps: 0.02 for window surrounds, 0.03 for spandrels,
    // 0.045 to 0.05 for glass, 0.08 for the lintel. Equal gaps on overlapping panels would put
    // them in one plane and make them flicker.
    Vec3 o = f.origin + f.outward * gap;
    Vec3 a = o + f.along * u0 + Vec3{0, y0, 0}, c = o + f.along * u1 + Vec3{0, y1, 0};
    Vec3 bb = o + f.along * u1 + Vec3{0, y0, 0}, d = o + f.along * u0 + Vec3{0, y1, 0};
    // The last argument is a point one unit behind the panel's centre, on the building side.
    b.quad(a, bb, c, d, (a + c) * 0.5f - f.outward);
}

// An unlit window returns black before the second draw, so the number of draws taken from `dice`
// depends on the result. Adding or moving a call changes what later windows get from the same
// seed.
Color windowGlow(detail::Dice& dice, float litChance) {
    if (!dice.chance(litChance)) return Color::black();
    // Not every room has the same lamp.
    float t = dice.range(0, 1);
    return lerp(palette::windowLit, Color::hex(0xfff1d0), t);
}

}  // namespace

std::shared_ptr<Mesh> buildingMesh(const BuildingPlan& plan, bool distant) {
    // The lights, awnings and rooftop are drawn from this one sequence, so the order of the loops
    // below is part of how a seed looks. The added 17 keeps seed 0 from starting at 0.
    detail::Dice dice(plan.seed * 2654435761u + 17);
    MeshBuilder b(fmt::format("building_{}x{}x{}{}", plan.width, plan.depth, plan.floors, distant ? "_far" : ""));
    // Anything narrower than 4 is built as 4, which leaves room for at least one window on each
    // wall.
    const float w = std::max(plan.width, 4.0f), d = std::max(plan.depth, 4.0f);
    const int floors = std::max(plan.floors, 1);
    const bool office = plan.style == BuildingStyle::Office;
    const bool shop = plan.style == BuildingStyle::Shop;
    const float groundH = office || shop ? 4.2f : 3.4f;
    const float floorH = office ? 3.6f : 3.1f;
    // Only floors above the first add `floorH`: an office of 5 floors is 4.2 + 3.6 * 4 = 18.6
    // high, and a single floor is just `groundH`.
    const float h = groundH + floorH * static_cast<float>(floors - 1);
    const Color wall = palette::wallColors[static_cast<size_t>(std::abs(plan.colour)) % std::size(palette::wallColors)];

    float hw = w * 0.5f, hd = d * 0.5f;
    // Order matters: the ground floor code takes index 0 as the front and 2 and 3 as the sides. In
    // each entry `along` cross up equals `outward`, which must hold for a new wall too.
    Facade facades[4] = {
        {{-hw, 0, hd}, {1, 0, 0}, {0, 0, 1}, w},    // front, +Z
        {{hw, 0, -hd}, {-1, 0, 0}, {0, 0, -1}, w},  // back
        {{hw, 0, hd}, {0, 0, -1}, {1, 0, 0}, d},    // +X side
        {{-hw, 0, -hd}, {0, 0, 1}, {-1, 0, 0}, d},  // -X side
    };

    const float spacing = office ? 2.2f : 3.0f;
    const float winW = office ? 1.9f : 1.3f;
    const float winH = office ? 2.3f : 1.6f;
    const float litChance = office ? 0.55f : 0.42f;
    for (int fi = 0; fi < 4; ++fi) {
        const Facade& f = facades[fi];
        // The count is cut to a whole number and the leftover is split between both ends. A house
        // wall 12 long gives 10.4 / 3 = 3 windows, `start` = 1.5 and centres at 3, 6 and 9.
        int count = std::max(1, static_cast<int>((f.length - 1.6f) / spacing));
        float start = (f.length - static_cast<float>(count) * spacing) * 0.5f;
        for (int fl = 1; fl < floors; ++fl) {
            // The spare height of a floor is split 55 to 45, with the larger part below the
            // window. For a house that is 0.825 below and 0.675 above.
            float y0 = groundH + floorH * static_cast<float>(fl - 1) + (floorH - winH) * 0.55f;
            for (int k = 0; k < count; ++k) {
                float u = start + (static_cast<float>(k) + 0.5f) * spacing;
                // The surround is left out of the distant mesh. It takes nothing from `dice`, so
                // skipping it does not shift the draws that follow.
                if (!office && !distant) {
                    b.color(lerp(wall, Color::white(), 0.55f)).noGlow();
                    panel(b, f, u - winW * 0.5f - 0.12f, u + winW * 0.5f + 0.12f, y0 - 0.16f, y0 + winH + 0.1f, 0.02f);
                }
                b.color(palette::windowGlass).glow(windowGlow(dice, litChance));
                panel(b, f, u - winW * 0.5f, u + winW * 0.5f, y0, y0 + winH, 0.045f);
            }
            if (office && !distant) {
                // Spandrel bands between the window rows.
                b.color(lerp(wall, Color::hex(0x404a58), 0.3f)).noGlow();
                panel(b, f, 0.05f, f.length - 0.05f, y0 + winH + 0.02f, y0 + winH + 0.35f, 0.03f);
            }
        }
        // Glow stays set on the builder, so the last window's light would otherwise carry over to
        // the ground floor.
        b.noGlow();
        // Ground floor.
        if (fi == 0 || (shop && fi >= 2)) {
            // Offices get these large panes on the front only, shops on the front and both sides.
            if (shop || office) {
                // One unit is kept free at each end. A wall 12 long gives n = 2 and `seg` = 5, so
                // the panes run 1.35 to 5.65 and 6.35 to 10.65 with a 0.7 pier between them.
                int n = std::max(1, static_cast<int>((f.length - 2) / 4.5f));
                float seg = (f.length - 2) / static_cast<float>(n);
                for (int k = 0; k < n; ++k) {
                    float u0 = 1 + seg * static_cast<float>(k) + 0.35f,
                          u1 = 1 + seg * static_cast<float>(k + 1) - 0.35f;
                    b.color(palette::windowGlass).glow(windowGlow(dice, 0.85f));
                    panel(b, f, u0, u1, 0.7f, groundH - 0.9f, 0.05f);
                    b.noGlow();
                }
                if (shop && !distant) {
                    // A striped-colour awning leaning out over the pavement.
                    Color awn = palette::awningColors[dice.below(static_cast<int>(std::size(palette::awningColors)))];
                    b.color(awn);
                    Vec3 base = f.origin + Vec3{0, groundH - 0.55f, 0};
                    Vec3 p0 = base + f.along * 0.6f, p1 = base + f.along * (f.length - 0.6f);
                    Vec3 drop{0, -0.7f, 0};
                    Vec3 out = f.outward * 1.6f;
                    // The four lower corners come first, then the same four raised by 0.12. The
                    // outer edge hangs 0.7 lower than the wall edge, at 2.95 above the ground.
                    Vec3 k8[8] = {p0,
                                  p1,
                                  p1 + out + drop,
                                  p0 + out + drop,
                                  p0 + Vec3{0, 0.12f, 0},
                                  p1 + Vec3{0, 0.12f, 0},
                                  p1 + out + drop + Vec3{0, 0.12f, 0},
                                  p0 + out + drop + Vec3{0, 0.12f, 0}};
                    b.hexahedron(k8);
                }
            } else {
                // An entrance in the middle, windows either side.
                float mid = f.length * 0.5f;
                b.color(Color::hex(0x5a4636));
                // The door starts at 0.6, the top of the plinth.
                panel(b, f, mid - 0.8f, mid + 0.8f, 0.6f, 2.8f, 0.05f);
                b.color(lerp(wall, Color::hex(0x3c3c40), 0.5f));
                panel(b, f, mid - 1.1f, mid + 1.1f, 2.8f, 3.05f, 0.08f);
                for (float u : {mid - 3.2f, mid + 3.2f}) {
                    // On walls shorter than about 8.4 these windows would come too close to the
                    // corners, so only the door remains.
                    if (u < 1 || u > f.length - 1) continue;
                    b.color(palette::windowGlass).glow(windowGlow(dice, litChance));
                    panel(b, f, u - 0.7f, u + 0.7f, 1.1f, 2.6f, 0.045f);
                    b.noGlow();
                }
            }
        }
    }

    // Walls and a darker plinth, after the windows: drawn in this order, the wall behind a
    // window fails the depth test instead of being shaded and then covered.
    b.color(wall);
    b.box({0, h * 0.5f, 0}, {w, h, d});
    b.color(lerp(wall, Color::hex(0x505458), 0.45f));
    b.box({0, 0.3f, 0}, {w + 0.08f, 0.6f, d + 0.08f});

    // Cornice and roof.
    b.color(lerp(wall, Color::white(), 0.3f));
    b.box({0, h + 0.2f, 0}, {w + 0.3f, 0.4f, d + 0.3f});
    b.color(palette::roof);
    // Lies 0.01 above the cornice's top face to stay out of its plane, and leaves a 0.3 rim of
    // cornice showing.
    b.flatRect({0, h + 0.41f, 0}, {w - 0.3f, d - 0.3f});
    // Rooftop clutter: air-conditioning boxes, a water tank or an antenna mast.
    if (distant) return b.build();
    int units = 1 + dice.below(3);
    for (int i = 0; i < units; ++i) {
        float sx = dice.range(1.2f, 2.4f), sz = dice.range(1.2f, 2.0f);
        // Half the unit's size is added to the margin, so its edge, not its centre, keeps 1.5 from
        // the wall. With `hw` = 6 and `sx` = 2, x lies between -3.5 and 3.5.
        float x = dice.range(-hw + 1.5f + sx * 0.5f, hw - 1.5f - sx * 0.5f);
        float z = dice.range(-hd + 1.5f + sz * 0.5f, hd - 1.5f - sz * 0.5f);
        b.color(Color::hex(0xa3a7ad));
        b.box({x, h + 0.4f + 0.5f, z}, {sx, 1.0f, sz});
    }
    if (office) {
        b.color(palette::metal);
        b.strut({hw * 0.4f, h + 0.4f, 0}, {hw * 0.4f, h + 5.5f, 0}, 0.18f);
        b.color(palette::taillight).glow(palette::taillightGlow);
        b.box({hw * 0.4f, h + 5.6f, 0}, {0.3f, 0.3f, 0.3f});
        b.noGlow();
    } else if (!shop && dice.chance(0.6f)) {
        float x = dice.range(-hw + 2.5f, hw - 2.5f), z = dice.range(-hd + 2.5f, hd - 2.5f);
        b.color(Color::hex(0x8a6a4e));
        // The tank spans h + 1.3 to h + 3.1. Its legs end at h + 1.35, slightly inside it, so no
        // gap shows.
        b.cylinder({x, h + 2.2f, z}, Vec3::up(), 1.0f, 1.8f, 8);
        b.color(palette::metal);
        for (float ox : {-0.6f, 0.6f})
            for (float oz : {-0.6f, 0.6f}) b.strut({x + ox, h + 0.4f, z + oz}, {x + ox, h + 1.35f, z + oz}, 0.1f);
    }
    return b.build();
}

namespace {

// Holds each plan field that `buildingMesh` reads. A new field that affects the mesh must be added
// here, or differing buildings would share one cache key.
std::string buildingKey(const BuildingPlan& plan) {
    return fmt::format("kit/building/{}/{}/{}/{}/{}/{}", plan.width, plan.depth, plan.floors,
                       static_cast<int>(plan.style), plan.colour, plan.seed);
}

}  // namespace

GameObject& spawnBuilding(Engine& engine, const BuildingPlan& plan, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "building", position, yawDeg, parent);
    const std::string key = buildingKey(plan);
    auto& r = addMesh(o, detail::cachedMesh(engine, key, [&] { return buildingMesh(plan); }));
    r.farMesh = detail::cachedMesh(engine, key + "/far", [&] { return buildingMesh(plan, true); });
    r.farDistance = lod::kBuildingFar;
    return o;
}

// The keys must match those in `spawnBuilding`, or the prepared meshes would not be the ones it
// asks for. The lambdas copy `plan`, so they stay valid even if run after the caller's plan is
// gone.
void prepareBuilding(Engine& engine, const BuildingPlan& plan) {
    const std::string key = buildingKey(plan);
    detail::prepareMesh(engine, key, [plan] { return buildingMesh(plan); });
    detail::prepareMesh(engine, key + "/far", [plan] { return buildingMesh(plan, true); });
}

}  // namespace ic::kit
