// Street furniture, trees, water and ground.

#include "platform/core/Engine.h"
#include "platform/render/kit/KitShared.h"
#include "platform/render/kit/Palette.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace ic::kit {

// The remainder of kind picks the shape: 0 round crown, 1 tall crown, otherwise pine. The distant
// version keeps the outline with one trunk strut and one crown shape. treeParts repeats these
// dimensions by hand, so change them together.
std::shared_ptr<Mesh> treeMesh(int kind, bool distant) {
    MeshBuilder b(fmt::format("tree_{}{}", kind, distant ? "_far" : ""));
    if (distant) {
        b.color(palette::trunk);
        b.strut({0, 0, 0}, {0, kind % 3 == 2 ? 1.2f : 2.6f, 0}, 0.3f);
        switch (kind % 3) {
            case 0: b.color(palette::leaves[0]).ball({0, 3.5f, 0}, {1.8f, 1.7f, 1.8f}); break;
            case 1: b.color(palette::leaves[1]).ball({0, 4.7f, 0}, {1.3f, 2.3f, 1.3f}); break;
            default: b.color(palette::pine).cone({0, 1.0f, 0}, 1.9f, 0, 4.8f, 5); break;
        }
        return b.build();
    }
    switch (kind % 3) {
        case 0:
            b.color(palette::trunk);
            b.cone({0, 0, 0}, 0.22f, 0.14f, 2.6f, 6);
            b.color(palette::leaves[0]);
            b.ball({0, 3.3f, 0}, {1.7f, 1.45f, 1.7f});
            b.color(palette::leaves[2]);
            b.ball({0.55f, 4.1f, 0.35f}, {1.0f, 0.9f, 1.0f});
            break;
        case 1:
            b.color(palette::trunk);
            b.cone({0, 0, 0}, 0.2f, 0.12f, 3.4f, 6);
            b.color(palette::leaves[1]);
            b.ball({0, 4.7f, 0}, {1.3f, 2.3f, 1.3f});
            break;
        default:
            b.color(palette::trunk);
            b.cone({0, 0, 0}, 0.2f, 0.12f, 1.2f, 6);
            b.color(palette::pine);
            // The tiers overlap so that no trunk shows between them: 1.0 to 3.6 m, 2.3 to 4.6 m
            // and 3.5 to 5.5 m.
            b.cone({0, 1.0f, 0}, 1.9f, 0, 2.6f, 7);
            b.color(lerp(palette::pine, palette::leaves[2], 0.25f));
            b.cone({0, 2.3f, 0}, 1.45f, 0, 2.3f, 7);
            b.color(lerp(palette::pine, palette::leaves[2], 0.45f));
            b.cone({0, 3.5f, 0}, 1.0f, 0, 2.0f, 7);
            break;
    }
    return b.build();
}

// The arm reaches out along +Z and holds the lamp plate at z = 1.75. spawnStreetLight places its
// light by the same numbers, so moving the head means moving the light too.
std::shared_ptr<Mesh> streetLightMesh(bool distant) {
    if (distant) {
        MeshBuilder b("street_light_far");
        b.color(palette::metal);
        b.strut({0, 0, 0}, {0, 6.0f, 0}, 0.18f);
        b.strut({0, 5.9f, 0}, {0, 6.0f, 1.9f}, 0.14f);
        b.color(palette::lamp).glow(palette::lamp);
        b.box({0, 5.92f, 1.75f}, {0.3f, 0.08f, 0.55f});
        return b.build();
    }
    MeshBuilder b("street_light");
    b.color(Color::hex(0x5b6068));
    b.box({0, 0.2f, 0}, {0.4f, 0.4f, 0.4f});
    b.color(palette::metal);
    b.cylinder({0, 3.0f, 0}, Vec3::up(), 0.09f, 6.0f, 8);
    b.strut({0, 5.85f, 0}, {0, 6.05f, 1.55f}, 0.09f);
    b.color(Color::hex(0x6a7078));
    b.box({0, 6.0f, 1.75f}, {0.36f, 0.14f, 0.7f});
    b.color(palette::lamp).glow(palette::lamp);
    b.box({0, 5.92f, 1.75f}, {0.28f, 0.04f, 0.55f});
    return b.build();
}

std::shared_ptr<Mesh> coneMesh() {
    MeshBuilder b("cone");
    b.color(Color::hex(0x3a3c40));
    b.box({0, 0.025f, 0}, {0.5f, 0.05f, 0.5f});
    // Three stacked bands without inner caps.
    auto band = [&](float y0, float r0, float y1, float r1) {
        const int n = 6;
        for (int i = 0; i < n; ++i) {
            float t0 = 2 * kPi * static_cast<float>(i) / n, t1 = 2 * kPi * static_cast<float>(i + 1) / n;
            Vec3 a{std::cos(t0) * r0, y0, std::sin(t0) * r0}, bb{std::cos(t1) * r0, y0, std::sin(t1) * r0};
            Vec3 c{std::cos(t1) * r1, y1, std::sin(t1) * r1}, d{std::cos(t0) * r1, y1, std::sin(t0) * r1};
            // The last argument is a point on the inner side, from which the face is turned away;
            // here it lies on the axis below the band, behind all six facets.
            b.quad(a, bb, c, d, {0, y0 - 0.3f, 0});
        }
    };
    b.color(palette::coneOrange);
    band(0.05f, 0.2f, 0.3f, 0.15f);
    b.color(palette::marking);
    band(0.3f, 0.15f, 0.47f, 0.11f);
    b.color(palette::coneOrange);
    band(0.47f, 0.11f, 0.72f, 0.03f);
    return b.build();
}

std::shared_ptr<Mesh> barrierMesh() {
    MeshBuilder b("barrier");
    b.color(palette::metal);
    for (float x : {-0.85f, 0.85f}) {
        b.strut({x, 0, -0.35f}, {x, 1.0f, 0}, 0.06f);
        b.strut({x, 0, 0.35f}, {x, 1.0f, 0}, 0.06f);
    }
    const int stripes = 6;
    for (int i = 0; i < stripes; ++i) {
        b.color(i % 2 == 0 ? palette::barrierRed : palette::marking);
        float x0 = -1.0f + 2.0f * static_cast<float>(i) / stripes,
              x1 = -1.0f + 2.0f * static_cast<float>(i + 1) / stripes;
        // Stripes lean like a chevron.
        Vec3 k[8] = {{x0, 0.8f, -0.03f},        {x1, 0.8f, -0.03f},         {x1, 0.8f, 0.03f},
                     {x0, 0.8f, 0.03f},         {x0 + 0.1f, 1.05f, -0.03f}, {x1 + 0.1f, 1.05f, -0.03f},
                     {x1 + 0.1f, 1.05f, 0.03f}, {x0 + 0.1f, 1.05f, 0.03f}};
        // The outer stripes keep their outside edge upright, so the board ends square at x = -1
        // and 1. Without this the last stripe's top would stick out to 1.1 and the first would
        // leave a notch from -1.0 to -0.9.
        if (i == stripes - 1) k[5].x = k[6].x = x1;
        if (i == 0) k[4].x = k[7].x = x0;
        b.hexahedron(k);
    }
    return b.build();
}

std::shared_ptr<Mesh> jerseyBarrierMesh() {
    MeshBuilder b("jersey_barrier");
    b.color(palette::concrete);
    float hz = 1.5f;
    Vec3 low[8] = {{-0.3f, 0, -hz},      {0.3f, 0, -hz},      {0.3f, 0, hz},      {-0.3f, 0, hz},
                   {-0.26f, 0.25f, -hz}, {0.26f, 0.25f, -hz}, {0.26f, 0.25f, hz}, {-0.26f, 0.25f, hz}};
    b.hexahedron(low);
    // The first four corners repeat the top ring of the lower block, so the two parts meet without
    // a step. Change the 0.25 height or the 0.26 half-width in both arrays.
    Vec3 high[8] = {{-0.26f, 0.25f, -hz}, {0.26f, 0.25f, -hz}, {0.26f, 0.25f, hz}, {-0.26f, 0.25f, hz},
                    {-0.1f, 0.8f, -hz},   {0.1f, 0.8f, -hz},   {0.1f, 0.8f, hz},   {-0.1f, 0.8f, hz}};
    b.hexahedron(high);
    b.color(palette::barrierRed);
    for (float z : {-0.9f, 0.0f, 0.9f}) b.box({0, 0.6f, z}, {0.16f, 0.12f, 0.35f});
    return b.build();
}

std::shared_ptr<Mesh> rampMesh(Vec3 size) {
    MeshBuilder b("ramp");
    b.color(palette::rampYellow);
    b.wedge({0, size.y * 0.5f, 0}, size);
    // Dark chevrons on the slope tell the driver which way it rises.
    b.color(Color::hex(0x2c2c30));
    // For a rise of 3 over a length of 4 the angle is 36.9 degrees and the sloping face is 5 long.
    // The angle is negated below because a positive turn about +X would tip +Z downward.
    float slope = std::atan2(size.y, size.z);
    Mat4 onSlope = Mat4::trs({0, size.y * 0.5f + 0.015f, 0}, Quat::angleAxis(-slope * kRadToDeg, Vec3::right()),
                             {1, 1, 1});
    b.setTransform(onSlope);
    float len = std::sqrt(size.y * size.y + size.z * size.z);
    // Three passes, at -0.3, 0 and 0.3 of the slope's length; the bound of 0.31 absorbs rounding
    // in the repeated addition. A mark is 1 m long whatever the ramp's size, so it needs a len of
    // at least 2.5 m to stay on the face.
    for (float t = -0.3f; t <= 0.31f; t += 0.3f) {
        float z = t * len;
        b.groundQuad({-size.x * 0.35f, 0, z - 0.5f}, {0, 0, z + 0.1f}, {0, 0, z + 0.5f},
                     {-size.x * 0.35f, 0, z - 0.1f});
        b.groundQuad({0, 0, z + 0.1f}, {size.x * 0.35f, 0, z - 0.5f}, {size.x * 0.35f, 0, z - 0.1f}, {0, 0, z + 0.5f});
    }
    b.resetTransform();
    return b.build();
}

// The sheet is centred on the origin and split into cells of about 3 m: a 10 m side gives 3 cells
// of 3.33 m. A shorter side still gets one cell.
std::shared_ptr<Mesh> waterMesh(Vec2 size) {
    MeshBuilder b("water");
    b.paint();
    // A faceted surface with fixed ripples: the facets catch the sun differently.
    int nx = std::max(1, static_cast<int>(size.x / 3)), nz = std::max(1, static_cast<int>(size.y / 3));
    // The height depends on position alone, so neighbouring cells agree on their shared corners
    // and no cracks open. The ripples stay within 0.05 + 0.04 = 0.09 m either way.
    auto h = [](float x, float z) {
        return 0.05f * std::sin(x * 0.9f + z * 0.4f) + 0.04f * std::sin(z * 1.3f - x * 0.5f);
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < nz; ++j) {
            float x0 = -size.x * 0.5f + size.x * static_cast<float>(i) / static_cast<float>(nx);
            float x1 = -size.x * 0.5f + size.x * static_cast<float>(i + 1) / static_cast<float>(nx);
            float z0 = -size.y * 0.5f + size.y * static_cast<float>(j) / static_cast<float>(nz);
            float z1 = -size.y * 0.5f + size.y * static_cast<float>(j + 1) / static_cast<float>(nz);
            Vec3 a{x0, h(x0, z0), z0}, bb{x1, h(x1, z0), z0}, c{x1, h(x1, z1), z1}, d{x0, h(x0, z1), z1};
            b.triangle(a, bb, c, (a + c) * 0.5f - Vec3{0, 1, 0});
            b.triangle(a, c, d, (a + c) * 0.5f - Vec3{0, 1, 0});
        }
    return b.build();
}

std::shared_ptr<Mesh> groundMesh(Vec2 size, Color color) {
    MeshBuilder b("ground");
    b.color(color);
    b.flatRect({0, 0, 0}, size);
    return b.build();
}

// Lattice noise gives the height, heightAt fades it in toward the edges, and cells are then
// coloured one by one. size must be above zero, since heightAt divides by it; hole holds
// half-extents around the centre.
std::shared_ptr<Mesh> terrainMesh(float size, int cells, float height, uint32_t seed, Vec2 hole) {
    cells = std::clamp(cells, 1, 256);
    detail::Dice dice(seed);
    // Value noise on a coarse lattice, smoothly interpolated.
    const int lattice = 9;
    std::vector<float> v(static_cast<size_t>(lattice * lattice));
    // The 81 random values are drawn here in one fixed order; cells only changes how finely the
    // resulting hills are sampled.
    for (float& x : v) x = dice.range(0, 1);
    auto noise = [&](float u, float w) {
        float fx = u * (lattice - 1), fz = w * (lattice - 1);
        // At the far edge u = 1 gives fx = 8; the clamp keeps ix at 7 and tx becomes 1, so ix + 1
        // still lies on the lattice.
        int ix = std::clamp(static_cast<int>(fx), 0, lattice - 2),
            iz = std::clamp(static_cast<int>(fz), 0, lattice - 2);
        float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
        // Smoothstep: the slope is zero at both ends of a lattice cell, so neighbouring cells join
        // without a crease. A tx of 0.25 becomes 0.156.
        tx = tx * tx * (3 - 2 * tx);
        tz = tz * tz * (3 - 2 * tz);
        auto at = [&](int a, int c) { return v[static_cast<size_t>(c * lattice + a)]; };
        float a = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx;
        float c = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx;
        return a + (c - a) * tz;
    };
    auto heightAt = [&](float x, float z) {
        float u = x / size + 0.5f, w = z / size + 0.5f;
        // Flat in the middle third, where a town goes; hills toward the edges.
        float r = std::max(std::fabs(u - 0.5f), std::fabs(w - 0.5f)) * 2;
        // r is 0 at the centre and 1 at the edge. The ground is flat up to 0.45 and reaches full
        // height from 0.85; at 0.65 rise is 0.5, and squaring it lets a quarter through. With size
        // 200 the flat part ends 45 m out.
        float rise = std::clamp((r - 0.45f) / 0.4f, 0.0f, 1.0f);
        return noise(u, w) * height * rise * rise;
    };
    MeshBuilder b("terrain");
    float step = size / static_cast<float>(cells);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            float x0 = -size * 0.5f + step * static_cast<float>(i), z0 = -size * 0.5f + step * static_cast<float>(j);
            float x1 = x0 + step, z1 = z0 + step;
            // Only cells wholly inside the hole are dropped, so its border snaps inward to the
            // grid: with 10 m cells edged on multiples of 10 and hole.x = 25, the gap in x runs
            // from -20 to 20.
            if (x0 >= -hole.x && x1 <= hole.x && z0 >= -hole.y && z1 <= hole.y) continue;
            Vec3 a{x0, heightAt(x0, z0), z0}, bb{x1, heightAt(x1, z0), z0}, c{x1, heightAt(x1, z1), z1},
                d{x0, heightAt(x0, z1), z1};
            float mid = (a.y + bb.y + c.y + d.y) * 0.25f / std::max(height, 0.01f);
            float shade = 0.5f + 0.5f * std::sin(static_cast<float>(i * 7 + j * 13));
            b.color(lerp(lerp(palette::grass, palette::grassDark, shade * 0.35f), Color::hex(0x8fa860),
                         std::clamp(mid, 0.0f, 1.0f)));
            b.triangle(a, bb, c, (a + c) * 0.5f - Vec3{0, 1, 0});
            b.triangle(a, c, d, (a + c) * 0.5f - Vec3{0, 1, 0});
        }
    return b.build();
}

std::shared_ptr<Mesh> sidewalkMesh(Vec2 size, float grassInset) {
    MeshBuilder b("sidewalk");
    const float h = 0.15f;
    float hx = size.x * 0.5f, hz = size.y * 0.5f;
    b.color(palette::kerb);
    Vec3 c{0, h * 0.5f, 0};
    b.quad({-hx, 0, hz}, {hx, 0, hz}, {hx, h, hz}, {-hx, h, hz}, c);
    b.quad({-hx, 0, -hz}, {hx, 0, -hz}, {hx, h, -hz}, {-hx, h, -hz}, c);
    b.quad({hx, 0, -hz}, {hx, 0, hz}, {hx, h, hz}, {hx, h, -hz}, c);
    b.quad({-hx, 0, -hz}, {-hx, 0, hz}, {-hx, h, hz}, {-hx, h, -hz}, c);
    // A kerb-coloured rim on top, then the paving inside it.
    b.groundQuad({-hx, h, -hz}, {hx, h, -hz}, {hx, h, hz}, {-hx, h, hz});
    b.color(palette::sidewalk);
    // Paving and lawn each lie 5 mm above the layer below, so that the flat faces do not flicker
    // through one another. Taking off 0.5 m leaves 25 cm of rim on each side.
    b.flatRect({0, h + 0.005f, 0}, {size.x - 0.5f, size.y - 0.5f});
    // Skips a lawn that would have no width left: on a 10 by 6 m block an inset of 2 gives 6 by 2
    // m, and 3 gives none.
    if (grassInset > 0 && grassInset * 2 < std::min(size.x, size.y)) {
        b.color(palette::grass);
        b.flatRect({0, h + 0.01f, 0}, {size.x - 2 * grassInset, size.y - 2 * grassInset});
    }
    return b.build();
}

// Round the trunks and crowns that treeMesh draws, a little generous.
std::array<TreePart, 2> treeParts(int kind) {
    // Adding 3 before the second remainder brings negative kinds into 0..2 as well: -1 becomes 2,
    // where a plain % would give -1.
    switch (((kind % 3) + 3) % 3) {
        // Trunk first, then crown, each as radius, bottom and top. Here 1.75 and 1.85 to 5.0 m
        // enclose both balls of the round tree.
        case 0: return {{{0.25f, 0, 2.6f}, {1.75f, 1.85f, 5.0f}}};
        case 1: return {{{0.22f, 0, 3.4f}, {1.35f, 2.4f, 7.0f}}};
        default: return {{{0.22f, 0, 1.2f}, {1.6f, 1.0f, 5.5f}}};
    }
}

// ---- spawning -------------------------------------------------------------------------

GameObject& spawnTree(Engine& engine, int kind, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "tree", position, yawDeg, parent);
    // Folded before it enters the cache keys, so kinds 1, 4 and -2 share one mesh.
    int k = ((kind % 3) + 3) % 3;
    auto& r = addMesh(o, detail::cachedMesh(engine, fmt::format("kit/tree/{}", k), [k] { return treeMesh(k); }));
    r.farMesh = detail::cachedMesh(engine, fmt::format("kit/tree/{}/far", k), [k] { return treeMesh(k, true); });
    r.farDistance = lod::kTreeFar;
    return o;
}

GameObject& spawnStreetLight(Engine& engine, Vec3 position, float yawDeg, bool lit, GameObject* parent) {
    GameObject& o = detail::place(engine, "street_light", position, yawDeg, parent);
    auto& r = addMesh(o, detail::cachedMesh(engine, "kit/street_light", [] { return streetLightMesh(); }));
    r.farMesh = detail::cachedMesh(engine, "kit/street_light/far", [] { return streetLightMesh(true); });
    r.farDistance = lod::kStreetLightFar;
    r.maxDistance = lod::kStreetLightMax;
    // A child of the pole, so the light turns with yawDeg. It hangs 5 cm under the near mesh's
    // lamp plate, whose lower face is at 5.90 m.
    GameObject& lamp = detail::place(engine, "lamp", {0, 5.85f, 1.75f}, 0, &o);
    lamp.transform().setLocalRotation(Quat::angleAxis(90, Vec3::right()));  // shining straight down
    auto& l = lamp.addComponent<Light>();
    l.type = LightType::Spot;
    l.color = Color::hex(0xffd9a0);
    l.intensity = 1.6f;
    l.range = 16;
    l.spotAngle = 120;
    l.spotSoftness = 0.6f;
    // lit switches the light component only. The plate's glow is part of the mesh that street
    // lights share, so it does not depend on lit.
    l.setEnabled(lit);
    return o;
}

GameObject& spawnCone(Engine& engine, Vec3 position, GameObject* parent) {
    GameObject& o = detail::place(engine, "cone", position, 0, parent);
    addMesh(o, detail::cachedMesh(engine, "kit/cone", coneMesh)).maxDistance = lod::kSmallPropMax;
    return o;
}

GameObject& spawnBarrier(Engine& engine, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "barrier", position, yawDeg, parent);
    addMesh(o, detail::cachedMesh(engine, "kit/barrier", barrierMesh)).maxDistance = lod::kSmallPropMax;
    return o;
}

GameObject& spawnJerseyBarrier(Engine& engine, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "jersey_barrier", position, yawDeg, parent);
    addMesh(o, detail::cachedMesh(engine, "kit/jersey_barrier", jerseyBarrierMesh));
    return o;
}

GameObject& spawnRamp(Engine& engine, Vec3 size, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "ramp", position, yawDeg, parent);
    // The key must carry whatever shapes the mesh, or ramps of different sizes would share one
    // geometry. A 2.5 by 1.5 by 6.5 ramp gives kit/ramp/2.5/1.5/6.5.
    std::string key = fmt::format("kit/ramp/{}/{}/{}", size.x, size.y, size.z);
    addMesh(o, detail::cachedMesh(engine, key, [size] { return rampMesh(size); }));
    return o;
}

namespace {

// spawnWater and prepareWater both take their key from here, since a prepared mesh is of use only
// if the later spawn asks for the very same key.
std::string waterKey(Vec2 size) { return fmt::format("kit/water/{}/{}", size.x, size.y); }

}  // namespace

GameObject& spawnWater(Engine& engine, Vec2 size, Vec3 position, GameObject* parent) {
    GameObject& o = detail::place(engine, "water", position, 0, parent);
    auto mat = Material::make("water", palette::water.withAlpha(0.82f));
    mat->transparent = true;
    mat->specular = 0.9f;
    mat->shininess = 80;
    addMeshInPieces(o, detail::cachedMesh(engine, waterKey(size), [size] { return waterMesh(size); }), mat, 60);
    return o;
}

// Uses the same builder as spawnWater; pass the size that will be spawned, because another size
// makes another key.
void prepareWater(Engine& engine, Vec2 size) {
    detail::prepareMesh(engine, waterKey(size), [size] { return waterMesh(size); });
}

GameObject& spawnGround(Engine& engine, Vec2 size, Vec3 position, GameObject* parent) {
    GameObject& o = detail::place(engine, "ground", position, 0, parent);
    // The colour is left out of the key because it is fixed to grass here. If it ever varied, it
    // would have to join the key.
    std::string key = fmt::format("kit/ground/{}/{}", size.x, size.y);
    addMesh(o, detail::cachedMesh(engine, key, [size] { return groundMesh(size, palette::grass); }), false);
    return o;
}

}  // namespace ic::kit
