#pragma once
// Meshes, materials and textures shared by name within one engine: asking twice for the same
// key gives the same object, which is what lets repeated props batch into one draw call.

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ic {

class Resources {
public:
    std::shared_ptr<Mesh> mesh(std::string_view key, const std::function<std::shared_ptr<Mesh>()>& make);
    std::shared_ptr<Material> material(std::string_view key, const std::function<std::shared_ptr<Material>()>& make);
    std::shared_ptr<Texture> texture(std::string_view key, const std::function<std::shared_ptr<Texture>()>& make);
    size_t size() const { return meshes_.size() + materials_.size() + textures_.size(); }
    void clear();

private:
    std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes_;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

}  // namespace ic
