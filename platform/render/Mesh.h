#pragma once
// Triangle meshes built in code. A mesh is plain data shared between renderers through a
// shared_ptr; the renderer uploads it to the GPU the first time it is drawn and again after
// markChanged(). Identical mesh + material pairs are drawn together in one instanced call.

#include "platform/core/Math.h"
#include "platform/core/Color.h"
#include "platform/render/Mat4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ic {

// One vertex. Colours are per vertex so that one low-poly model in several colours is one
// draw call. `color.a` is the paint mask: 1 where the material's base colour replaces the
// vertex colour (car paint), 0 where the vertex colour stays (glass, tyres). `glow` is light the
// vertex gives off by itself as far as the sky allows it (lit windows and lamps at night).
struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    uint8_t color[4] = {255, 255, 255, 255};
    uint8_t glow[4] = {0, 0, 0, 0};  // rgb; the fourth byte is padding
};
static_assert(sizeof(Vertex) == 40, "the GPU layout expects 40-byte vertices");

struct Bounds {
    Vec3 min, max;
    Vec3 centre() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};

class Mesh {
public:
    explicit Mesh(std::string name = "mesh") : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::vector<Vertex>& vertices() { return vertices_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    std::vector<uint32_t>& indices() { return indices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    size_t triangleCount() const { return indices_.size() / 3; }

    // Call after editing vertices or indices: recomputes the bounds and schedules a new upload.
    void markChanged();
    uint32_t version() const { return version_; }
    const Bounds& bounds() const { return bounds_; }
    // A sphere around the bounds' centre that holds every vertex, for culling.
    float boundingRadius() const { return radius_; }

private:
    std::string name_;
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    Bounds bounds_;
    float radius_ = 0;
    uint32_t version_ = 0;
};

// Appends flat-shaded primitives to a mesh. Every face gets its own vertices, so facets keep
// hard edges: the low-poly look. Faces are given by their corners; the builder works out the
// outward side from a hint point inside the solid, so callers never reason about winding.
class MeshBuilder {
public:
    explicit MeshBuilder(std::string name = "mesh");

    // State applied to the faces that follow.
    MeshBuilder& color(Color c, bool paint = false);
    MeshBuilder& paint(Color tintedWhite = Color::white()) { return color(tintedWhite, true); }
    MeshBuilder& glow(Color c);  // black: no glow
    MeshBuilder& noGlow() { return glow(Color::black()); }
    // A transform applied to the points of every following primitive.
    MeshBuilder& setTransform(const Mat4& m) {
        xf_ = m;
        transformed_ = true;
        return *this;
    }
    MeshBuilder& resetTransform() {
        xf_ = Mat4::identity();
        transformed_ = false;
        return *this;
    }

    // A triangle whose front side faces away from `inside`.
    MeshBuilder& triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 inside);
    // A planar quad a-b-c-d (in order around its edge) whose front side faces away from `inside`.
    MeshBuilder& quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside);
    // A quad facing +Y, for ground decals: corners in any rotational order.
    MeshBuilder& groundQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    // A horizontal rectangle centred at `centre`, `size` along X and Z, facing up.
    MeshBuilder& flatRect(Vec3 centre, Vec2 size, float yawDeg = 0);
    // An axis-aligned box.
    MeshBuilder& box(Vec3 centre, Vec3 size);
    // A solid with 8 corners: bottom face b0..b3 then top face t0..t3, both in the same order
    // around the edge (a box that may be tapered, sheared or sloped).
    MeshBuilder& hexahedron(const Vec3 (&corners)[8]);
    // A thin square beam from one point to another (poles, arms, window pillars).
    MeshBuilder& strut(Vec3 from, Vec3 to, float thickness);
    // A prism along `axis` (a unit axis of the builder's space) with `segments` sides.
    MeshBuilder& cylinder(Vec3 centre, Vec3 axis, float radius, float length, int segments, bool caps = true);
    // A cone (or truncated cone with topRadius > 0) standing on `base` along +Y.
    MeshBuilder& cone(Vec3 base, float radius, float topRadius, float height, int segments);
    // A low-poly ball: an icosahedron, once subdivided when `smooth`.
    MeshBuilder& ball(Vec3 centre, Vec3 radii, bool smooth = false);
    // A wedge (ramp) rising along +Z from height 0 to `size.y`.
    MeshBuilder& wedge(Vec3 centre, Vec3 size);

    size_t vertexCount() const { return mesh_->vertices().size(); }
    // Finishes the mesh; the builder is empty afterwards.
    std::shared_ptr<Mesh> build();

private:
    void emit(Vec3 p, Vec3 n, Vec2 uv);
    // Most meshes are built untransformed: their points need no trip through a matrix.
    Vec3 point(Vec3 p) const { return transformed_ ? xf_.transformPoint(p) : p; }

    std::shared_ptr<Mesh> mesh_;
    Mat4 xf_;
    bool transformed_ = false;
    uint8_t rgba_[4] = {255, 255, 255, 255};  // painted white: plain meshes take the material colour
    uint8_t glow_[3] = {0, 0, 0};
};

}  // namespace ic
