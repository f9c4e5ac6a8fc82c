/*
 * Gives the kit's builders their common ground: meshes and materials shared by key through the
 * Renderer's resources, objects placed under a parent, and mesh renderers attached to them.
 * Without a Renderer service the lookups fall back to making a fresh mesh or material, so building
 * a scene still works but nothing is shared. Large surfaces can also be cut into a grid of smaller
 * meshes, and a finished tree of objects marked as static.
 */
#include "platform/render/kit/KitShared.h"

#include "platform/core/Engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ic::kit {

namespace detail {

// The key alone decides which mesh comes back; make matters only while nothing is stored under it.
// A changed shape therefore needs a new key.
std::shared_ptr<Mesh> cachedMesh(Engine& engine, const std::string& key,
                                 const std::function<std::shared_ptr<Mesh>()>& make) {
    if (auto* r = engine.service<Renderer>()) return r->resources().mesh(key, make);
    return make();
}

// The function is handed over for work that can go on after this returns, so it must own what it
// captures.
void prepareMesh(Engine& engine, const std::string& key, std::function<std::shared_ptr<Mesh>()> make) {
    if (auto* r = engine.service<Renderer>()) r->resources().prepareMesh(key, std::move(make));
}

std::shared_ptr<Material> plainMaterial(Engine& engine) {
    // Unpainted surfaces keep their vertex colours; painted ones would turn white.
    return sharedMaterial(engine, "kit/plain", Color::white());
}

// Clamping keeps each channel at two digits, and alpha is left out. Red 1, green 0.5 and blue 0
// give ff8000, as 127.5 rounds to 128. Colours that round to the same bytes share a key, and so a
// paint material.
std::string hexKey(Color c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return fmt::format("{:02x}{:02x}{:02x}", b(c.r), b(c.g), b(c.b));
}

std::shared_ptr<Material> paintMaterial(Engine& engine, Color paint) {
    auto m = sharedMaterial(engine, "kit/paint/" + hexKey(paint), paint);
    // Set on each call, on a material that all objects in this paint share, so a caller's own
    // change to the shine affects them all and is lost at the next call.
    m->specular = 0.35f;
    m->shininess = 48;
    return m;
}

// Position and yaw are relative to the parent. A yaw of 0 leaves the new object's rotation
// untouched.
GameObject& place(Engine& engine, const std::string& name, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = engine.createObject(name, parent);
    o.transform().setLocalPosition(position);
    if (yawDeg != 0) o.transform().setLocalRotation(Quat::angleAxis(yawDeg, Vec3::up()));
    return o;
}

}  // namespace detail

// The base colour counts only when the key is first made; later calls get the stored material
// whatever they pass.
std::shared_ptr<Material> sharedMaterial(Engine& engine, const std::string& key, Color base) {
    auto make = [&] { return Material::make(key, base); };
    if (auto* r = engine.service<Renderer>()) return r->resources().material(key, make);
    return make();
}

MeshRenderer& addMesh(GameObject& object, std::shared_ptr<Mesh> mesh, bool castShadows) {
    auto& r = object.addComponent<MeshRenderer>(std::move(mesh), detail::plainMaterial(object.engine()));
    r.castShadows = castShadows;
    return r;
}

// Triangles are sorted whole into squares and never cut, so a piece may reach a little past its
// square. The cell size must be above zero.
int addMeshInPieces(GameObject& object, const std::shared_ptr<Mesh>& mesh, std::shared_ptr<Material> material,
                    float cell, bool castShadows) {
    if (!material) material = detail::plainMaterial(object.engine());
    const auto& v = mesh->vertices();
    const auto& idx = mesh->indices();
    Bounds b = mesh->bounds();
    // Rounds up, so 100 m at a cell of 40 gives 3 squares; a mesh with no extent on an axis still
    // gets one.
    int nx = std::max(1, static_cast<int>(std::ceil(b.size().x / cell)));
    int nz = std::max(1, static_cast<int>(std::ceil(b.size().z / cell)));
    const size_t slots = static_cast<size_t>(nx * nz);
    // Each triangle goes to the square its centre lies in, the squares' triangles in their order
    // in the mesh (a counting sort: the start of each square's run, then the runs).
    std::vector<uint32_t> slotOf(idx.size() / 3), start(slots + 1, 0);
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        Vec3 c = (v[idx[t]].position + v[idx[t + 1]].position + v[idx[t + 2]].position) * (1.0f / 3.0f);
        // A centre exactly on the far edge would land one square too far: at 80 m with cells of 40
        // it gives 2, which the clamp brings back to 1.
        int i = std::clamp(static_cast<int>((c.x - b.min.x) / cell), 0, nx - 1);
        int k = std::clamp(static_cast<int>((c.z - b.min.z) / cell), 0, nz - 1);
        slotOf[t / 3] = static_cast<uint32_t>(i * nz + k);
        // Counts go one place to the right so that the running sum turns them into starts. Counts
        // of 2, 0 and 3 become 0, 2, 2, 5, where square s owns start[s] up to start[s + 1].
        ++start[slotOf[t / 3] + 1];
    }
    for (size_t s = 0; s < slots; ++s) start[s + 1] += start[s];
    // The write positions are a copy because start is still needed intact to bound each square's
    // run below.
    std::vector<uint32_t> order(slotOf.size()), fill(start.begin(), start.end() - 1);
    for (uint32_t t = 0; t < slotOf.size(); ++t) order[fill[slotOf[t]]++] = t;
    // The pieces keep the mesh's own space, so the surface is exactly the one it was. A vertex's
    // place in the piece being built is valid while its stamp is that piece's.
    std::vector<std::shared_ptr<Mesh>> pieces(slots);
    std::vector<uint32_t> place(v.size()), stamp(v.size(), ~0u);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (start[slot] == start[slot + 1]) continue;
        pieces[slot] = std::make_shared<Mesh>(mesh->name());
        Mesh& piece = *pieces[slot];
        piece.indices().reserve(3 * static_cast<size_t>(start[slot + 1] - start[slot]));
        for (uint32_t n = start[slot]; n < start[slot + 1]; ++n)
            for (size_t corner = 0; corner < 3; ++corner) {
                const uint32_t from = idx[3 * static_cast<size_t>(order[n]) + corner];
                // Corners shared within a piece keep one vertex, while a vertex used by several
                // pieces is copied into each. The initial stamp matches no square, so a first use
                // always copies.
                if (stamp[from] != slot) {
                    stamp[from] = slot;
                    place[from] = static_cast<uint32_t>(piece.vertices().size());
                    piece.vertices().push_back(v[from]);
                }
                piece.indices().push_back(place[from]);
            }
    }
    // Empty squares left null entries, which must go before the count decides whether splitting
    // was worthwhile.
    std::erase(pieces, nullptr);
    if (pieces.size() <= 1) {
        auto& r = object.addComponent<MeshRenderer>(mesh, material);
        r.castShadows = castShadows;
        return 1;
    }
    for (auto& piece : pieces) {
        piece->markChanged();
        auto& r =
            object.engine().createObject(object.name() + "_piece", &object).addComponent<MeshRenderer>(piece, material);
        r.castShadows = castShadows;
    }
    return static_cast<int>(pieces.size());
}

void markStatic(GameObject& root) {
    // Marks only the renderers present now, so call it once the tree is complete; objects added
    // later stay unmarked.
    for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>(true)) r->isStatic = true;
}

}  // namespace ic::kit
