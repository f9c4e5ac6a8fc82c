/*
 * Finds the object stored under a key, or runs the caller's maker on a miss and stores its result.
 * Each kind has its own map, so a mesh and a texture may share a key.
 */
#include "platform/render/Resources.h"

namespace ic {

namespace {
template <class T, class Map, class Make> std::shared_ptr<T> lookup(Map& map, std::string_view key, const Make& make) {
    if (auto it = map.find(key); it != map.end()) return it->second;
    std::shared_ptr<T> made = make ? make() : nullptr;
    // A null result is not stored, so the next request for that key runs the maker again.
    if (made) map.emplace(std::string(key), made);
    return made;
}
}  // namespace

std::shared_ptr<Mesh> Resources::mesh(std::string_view key, const std::function<std::shared_ptr<Mesh>()>& make) {
    return lookup<Mesh>(meshes_, key, make);
}

std::shared_ptr<Material> Resources::material(std::string_view key,
                                              const std::function<std::shared_ptr<Material>()>& make) {
    return lookup<Material>(materials_, key, make);
}

std::shared_ptr<Texture> Resources::texture(std::string_view key, const std::function<std::shared_ptr<Texture>()>& make) {
    return lookup<Texture>(textures_, key, make);
}

// Drops the maps' references; an object held elsewhere lives on.
void Resources::clear() {
    meshes_.clear();
    materials_.clear();
    textures_.clear();
}

}  // namespace ic
