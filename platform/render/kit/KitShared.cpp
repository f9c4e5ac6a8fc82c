#include "platform/render/kit/KitShared.h"

#include "platform/core/Engine.h"

#include <fmt/format.h>

#include <cmath>

namespace ic::kit {

namespace detail {

std::shared_ptr<Mesh> cachedMesh(Engine& engine, const std::string& key,
                                 const std::function<std::shared_ptr<Mesh>()>& make) {
    if (auto* r = engine.service<Renderer>()) return r->resources().mesh(key, make);
    return make();
}

std::shared_ptr<Material> plainMaterial(Engine& engine) {
    // Unpainted surfaces keep their vertex colours; painted ones would turn white.
    return sharedMaterial(engine, "kit/plain", Color::white());
}

std::string hexKey(Color c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return fmt::format("{:02x}{:02x}{:02x}", b(c.r), b(c.g), b(c.b));
}

std::shared_ptr<Material> paintMaterial(Engine& engine, Color paint) {
    auto m = sharedMaterial(engine, "kit/paint/" + hexKey(paint), paint);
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

}  // namespace ic::kit
