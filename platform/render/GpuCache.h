#pragma once
// GPU copies of meshes and textures, made on first use and refreshed when their version
// changes. Entries whose source was freed are swept now and then. Internal to platform/render.

#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

#include <GLES3/gl3.h>

#include <memory>
#include <unordered_map>

namespace ic {

struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint32_t version = ~0u;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

struct GpuTexture {
    std::weak_ptr<Texture> source;
    uint32_t version = ~0u;
    GLuint id = 0;
};

class GpuCache {
public:
    GpuCache() = default;
    ~GpuCache();
    GpuCache(const GpuCache&) = delete;
    GpuCache& operator=(const GpuCache&) = delete;

    // The uploaded mesh, or nullptr when it has nothing to draw.
    const GpuMesh* mesh(const std::shared_ptr<Mesh>& mesh);
    GLuint texture(const std::shared_ptr<Texture>& texture);
    // Frees GPU copies of meshes and textures nobody holds any more.
    void sweep();
    size_t meshCount() const { return meshes_.size(); }

private:
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
};

}  // namespace ic
