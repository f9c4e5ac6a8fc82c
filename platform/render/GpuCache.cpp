/*
 * Keeps an OpenGL copy of each mesh and texture asked for, keyed by the address of the CPU-side
 * object. A call to mesh() or texture() creates the GL objects on first use and uploads again only
 * when the version differs from the one last uploaded. Entries hold weak pointers, so the cache
 * keeps nothing alive; sweep() frees what has expired. All of this, the destructor included, needs
 * the GL context to be current.
 */
#include "platform/render/GpuCache.h"

#include "platform/render/Shaders.h"

#include <cstddef>

namespace ic {

namespace {

void freeMesh(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    // Clears the handles, source and version together, so mesh() builds the entry anew.
    g = {};
}

// Needs the mesh's vertex array and vertex buffer bound: each pointer call records the buffer
// bound at that time.
void setUpVertexLayout() {
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(kAttrPosition);
    glVertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, position)));
    glEnableVertexAttribArray(kAttrNormal);
    glVertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(kAttrUv);
    glVertexAttribPointer(kAttrUv, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(kAttrColor);
    // GL_TRUE maps bytes 0..255 to 0..1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kAttrColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, color)));
    glEnableVertexAttribArray(kAttrGlow);
    glVertexAttribPointer(kAttrGlow, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(Vertex, glow)));
}

}  // namespace

GpuCache::~GpuCache() {
    for (auto& [key, g] : meshes_) freeMesh(g);
    for (auto& [key, t] : textures_)
        if (t.id) glDeleteTextures(1, &t.id);
}

const GpuMesh* GpuCache::mesh(const std::shared_ptr<Mesh>& mesh) {
    if (!mesh || mesh->indices().empty() || mesh->vertices().empty()) return nullptr;
    GpuMesh& g = meshes_[mesh.get()];
    // A freed mesh's address may be reused by a new one: the weak pointer tells them apart.
    if (g.vao && g.source.lock() != mesh) freeMesh(g);
    if (!g.vao) {
        g.source = mesh;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // The index buffer binding is stored in the vertex array, so it is made while that array
        // is still bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        setUpVertexLayout();
        glBindVertexArray(0);
    }
    if (g.version != mesh->version()) {
        // Binding an index buffer changes whichever vertex array is bound, so none may be bound
        // here, or another mesh's array would take these indices.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices().size() * sizeof(Vertex)),
                     mesh->vertices().data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(uint32_t)),
                     mesh->indices().data(), GL_STATIC_DRAW);
        g.indexCount = static_cast<GLsizei>(mesh->indices().size());
        g.version = mesh->version();
    }
    return &g;
}

GLuint GpuCache::texture(const std::shared_ptr<Texture>& tex) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return 0;
    GpuTexture& g = textures_[tex.get()];
    if (g.id && g.source.lock() != tex) {
        glDeleteTextures(1, &g.id);
        g = {};
    }
    if (!g.id) {
        g.source = tex;
        glGenTextures(1, &g.id);
    }
    if (g.version != tex->version()) {
        glBindTexture(GL_TEXTURE_2D, g.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex->pixels().data());
        // Wrap and filter are set only along with an upload, so a change to `repeat` or `smooth`
        // shows once the version changes too.
        GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        if (tex->smooth) {
            // Mipmaps are made from the pixels just uploaded; without them the mipmapped filter
            // would leave the texture incomplete.
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        } else {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        g.version = tex->version();
    }
    return g.id;
}

void GpuCache::sweep() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            freeMesh(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            if (it->second.id) glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace ic
