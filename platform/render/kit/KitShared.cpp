/*
 * Builds the scene objects, meshes and materials that the kit's spawners share. A spawner calls
 * place for the object, gets its geometry from cachedMesh and attaches it with addMesh or
 * addMeshInPieces. Meshes and materials are looked up by string key in the Renderer's resources,
 * and are built on the spot when the engine has no Renderer service. The key is thus the whole
 * identity of a resource: two different shapes under one key would come out as one.
 */
#include "platform/render/kit/KitShared.h"

#include "platform/core/Engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ic::kit {

namespace detail {

// The key must spell out every parameter that `make` depends on, as spawnRamp does with its three
// sizes.
std::shared_ptr<Mesh> cachedMesh(Engine& engine, const std::string& key,
                                 const std::function<std::shared_ptr<Mesh>()>& make) {
    if (auto* r = engine.service<Renderer>()) return r->resources().mesh(key, make);
    return make();
}

std::shared_ptr<Material> plainMaterial(Engine& engine) {
    // Unpainted surfaces keep their vertex colours; painted ones would turn white.
    return sharedMaterial(engine, "kit/plain", Color::white());
}

// Each channel is clamped to 0..1 and rounded to eight bits, so 0.5 gives 127.5, then 128, then
// "80". Alpha is left out of the key.
std::string hexKey(Color c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return fmt::format("{:02x}{:02x}{:02x}", b(c.r), b(c.g), b(c.b));
}

std::shared_ptr<Material> paintMaterial(Engine& engine, Color paint) {
    auto m = sharedMaterial(engine, "kit/paint/" + hexKey(paint), paint);
    // Written on every call to a material others may hold, so a change made elsewhere to these two
    // values lasts only until the next call.
    m->specular = 0.35f;
    m->shininess = 48;
    return m;
}

GameObject& place(Engine& engine, const std::string& name, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = engine.createObject(name, parent);
    o.transform().setLocalPosition(position);
    if (yawDeg != 0) o.transform().setLocalRotation(Quat::angleAxis(yawDeg, Vec3::up()));
    return o;
}

}  // namespace detail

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

// Returns the number of renderers added. `cell` must be above zero, since the grid size is divided
// by it.
int addMeshInPieces(GameObject& object, const std::shared_ptr<Mesh>& mesh, std::shared_ptr<Material> material, float cell,
                    bool castShadows) {
    if (!material) material = detail::plainMaterial(object.engine());
    // Each triangle goes to the square its centre lies in; the pieces keep the mesh's own space,
    // so the surface is exactly the one it was.
    const auto& v = mesh->vertices();
    const auto& idx = mesh->indices();
    Bounds b = mesh->bounds();
    int nx = std::max(1, static_cast<int>(std::ceil(b.size().x / cell)));
    int nz = std::max(1, static_cast<int>(std::ceil(b.size().z / cell)));
    // Bounds of 150 by 100 with a cell of 60 give 3 by 2, so six slots.
    std::vector<std::shared_ptr<Mesh>> pieces(static_cast<size_t>(nx * nz));
    std::vector<std::vector<uint32_t>> remap(pieces.size());
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        Vec3 c = (v[idx[t]].position + v[idx[t + 1]].position + v[idx[t + 2]].position) * (1.0f / 3.0f);
        // A centre on the far edge would otherwise give index nx, one past the last column.
        int i = std::clamp(static_cast<int>((c.x - b.min.x) / cell), 0, nx - 1);
        int k = std::clamp(static_cast<int>((c.z - b.min.z) / cell), 0, nz - 1);
        auto slot = static_cast<size_t>(i * nz + k);
        if (!pieces[slot]) {
            pieces[slot] = std::make_shared<Mesh>(mesh->name());
            // ~0u marks a source vertex this piece has not copied yet, so corners shared inside a
            // piece stay shared.
            remap[slot].assign(v.size(), ~0u);
        }
        Mesh& piece = *pieces[slot];
        for (size_t corner = 0; corner < 3; ++corner) {
            uint32_t& to = remap[slot][idx[t + corner]];
            if (to == ~0u) {
                to = static_cast<uint32_t>(piece.vertices().size());
                piece.vertices().push_back(v[idx[t + corner]]);
            }
            piece.indices().push_back(to);
        }
    }
    std::erase(pieces, nullptr);
    // With nothing to split, the object carries the original mesh itself and no children are made.
    if (pieces.size() <= 1) {
        auto& r = object.addComponent<MeshRenderer>(mesh, material);
        r.castShadows = castShadows;
        return 1;
    }
    for (auto& piece : pieces) {
        piece->markChanged();
        auto& r = object.engine().createObject(object.name() + "_piece", &object).addComponent<MeshRenderer>(piece, material);
        r.castShadows = castShadows;
    }
    return static_cast<int>(pieces.size());
}

// Call this after the meshes are attached: renderers added later are not flagged.
void markStatic(GameObject& root) {
    for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>(true)) r->isStatic = true;
}

}  // namespace ic::kit
