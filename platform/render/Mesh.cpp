/*
 * Turns simple shapes into triangle lists with flat normals and per-vertex colours. Larger shapes
 * break down into quads and triangles, and those two calls transform the points, drop degenerate
 * faces, settle the winding from the hint point and append vertices and indices. Colour, glow and
 * transform are builder state read during each call, so they must be set before the shape they
 * affect. build() measures the finished mesh, hands it over and starts an empty one.
 */
#include "platform/render/Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ic {

namespace {

// Rounds half away from zero exactly as lround does, without its call: x is never negative,
// and x − ⌊x⌋ is exact where x + 0.5 may round up.
uint8_t toByte(float v) {
    // Clamping first keeps the result within a byte: 0.5 gives 127.5 and rounds to 128, while
    // anything above 1 stays at 255.
    const float x = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    const int whole = static_cast<int>(x);
    return static_cast<uint8_t>(x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

// Newell's normal: robust for quads with a collapsed corner.
Vec3 polygonNormal(const Vec3* p, int n) {
    // Sums one term per edge, so a zero-length edge adds nothing instead of spoiling the result.
    // The length is twice the area of a planar outline, which lets callers use it to spot
    // degenerate faces.
    Vec3 s{};
    for (int i = 0; i < n; ++i) {
        Vec3 a = p[i], b = p[(i + 1) % n];
        s.x += (a.y - b.y) * (a.z + b.z);
        s.y += (a.z - b.z) * (a.x + b.x);
        s.z += (a.x - b.x) * (a.y + b.y);
    }
    return s;  // same sense as cross(b - a, c - a) for a planar, convex outline
}

}  // namespace

// The version rises even for an empty mesh, so emptying one counts as a change too. The radius is
// measured from the centre of the box in a second pass, because that centre is known only after
// every vertex has been seen.
void Mesh::markChanged() {
    ++version_;
    if (vertices_.empty()) {
        bounds_ = {};
        radius_ = 0;
        return;
    }
    Vec3 lo = vertices_[0].position, hi = lo;
    for (const Vertex& v : vertices_) {
        lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
        hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
    bounds_ = {lo, hi};
    Vec3 c = bounds_.centre();
    float r2 = 0;
    for (const Vertex& v : vertices_) r2 = std::max(r2, (v.position - c).lengthSquared());
    radius_ = std::sqrt(r2);
}

MeshBuilder::MeshBuilder(std::string name) : mesh_(std::make_shared<Mesh>(std::move(name))) {}

// The alpha of c is dropped: the fourth byte carries the paint mask instead.
MeshBuilder& MeshBuilder::color(Color c, bool paint) {
    rgba_[0] = toByte(c.r);
    rgba_[1] = toByte(c.g);
    rgba_[2] = toByte(c.b);
    rgba_[3] = paint ? 255 : 0;
    return *this;
}

MeshBuilder& MeshBuilder::glow(Color c) {
    glow_[0] = toByte(c.r);
    glow_[1] = toByte(c.g);
    glow_[2] = toByte(c.b);
    return *this;
}

// Expects a point and normal that are already transformed, and stamps them with the current colour
// and glow. Only three glow bytes are copied; the padding byte keeps its zero.
void MeshBuilder::emit(Vec3 p, Vec3 n, Vec2 uv) {
    Vertex v;
    v.position = p;
    v.normal = n;
    v.uv = uv;
    std::copy(std::begin(rgba_), std::end(rgba_), v.color);
    std::copy(std::begin(glow_), std::end(glow_), v.glow);
    mesh_->vertices().push_back(v);
}

MeshBuilder& MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
    // The hint goes through the same transform as the corners, so the side test compares points in
    // one space. Taking the normal afterwards keeps it right under uneven or mirroring scales.
    a = point(a), b = point(b), c = point(c), inside = point(inside);
    Vec3 n = cross(b - a, c - a);
    // Slivers have no dependable normal, so they are skipped without adding vertices.
    if (n.lengthSquared() < 1e-14f) return *this;
    n = n.normalized();
    // A normal pointing from the face's centre back towards the hint is facing inward. Swapping
    // two corners reverses the winding, and the normal must flip with it.
    if (dot(n, (a + b + c) * (1.0f / 3) - inside) < 0) {
        std::swap(b, c);
        n = -n;
    }
    // Read before the vertices are appended, so the indices start at this face's first vertex.
    auto base = static_cast<uint32_t>(mesh_->vertices().size());
    emit(a, n, {0, 0});
    emit(b, n, {1, 0});
    emit(c, n, {0, 1});
    auto& idx = mesh_->indices();
    idx.insert(idx.end(), {base, base + 1, base + 2});
    return *this;
}

MeshBuilder& MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside) {
    Vec3 p[4] = {point(a), point(b), point(c), point(d)};
    // A quad with a collapsed corner is a triangle (the ends of wedges and cones).
    Vec3 kept[4];
    // Keeps a corner only if it is more than about 1e-6 units from the previous one kept. In
    // wedge, the side face 1, 2, 6, 5 has corner 5 on top of corner 1.
    int corners = 0;
    for (int i = 0; i < 4; ++i)
        if (corners == 0 || (p[i] - kept[corners - 1]).lengthSquared() > 1e-12f) kept[corners++] = p[i];
    // Closes the loop: the last corner is compared with the first, which the pass above never
    // does. For that wedge side this leaves 1, 2 and 6.
    if (corners > 1 && (kept[corners - 1] - kept[0]).lengthSquared() <= 1e-12f) --corners;
    // With fewer than three distinct corners there is no area, and nothing is added.
    if (corners < 4) {
        if (corners == 3) {
            const bool wasTransformed = transformed_;
            transformed_ = false;  // the corners are transformed already
            triangle(kept[0], kept[1], kept[2], inside);
            transformed_ = wasTransformed;
        }
        return *this;
    }
    inside = point(inside);
    Vec3 n = polygonNormal(p, 4);
    if (n.lengthSquared() < 1e-14f) return *this;
    n = n.normalized();
    Vec3 mid = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (dot(n, mid - inside) < 0) {
        // Exchanging the two corners beside p[0] reverses the order around the edge and keeps the
        // 0-2 diagonal used by the indices below. The texture coordinates move along, so each
        // corner keeps its own.
        std::swap(p[1], p[3]);
        std::swap(uv[1], uv[3]);
        n = -n;
    }
    auto base = static_cast<uint32_t>(mesh_->vertices().size());
    for (int i = 0; i < 4; ++i) emit(p[i], n, uv[i]);
    auto& idx = mesh_->indices();
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return *this;
}

MeshBuilder& MeshBuilder::groundQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // A hint one unit below the centre makes the face look up, whichever way round the corners
    // came.
    Vec3 mid = (a + b + c + d) * 0.25f;
    // Marks where the new vertices start, so earlier ones keep their texture coordinates. If quad
    // rejects the face, the loop below has nothing to do.
    size_t first = mesh_->vertices().size();
    quad(a, b, c, d, mid - Vec3{0, 1, 0});
    // World-planar texture coordinates, so textures tile across neighbouring pieces.
    auto& v = mesh_->vertices();
    for (size_t i = first; i < v.size(); ++i) v[i].uv = {v[i].position.x, v[i].position.z};
    return *this;
}

MeshBuilder& MeshBuilder::flatRect(Vec3 c, Vec2 size, float yawDeg) {
    Quat q = Quat::angleAxis(yawDeg, Vec3::up());
    float hx = size.x * 0.5f, hz = size.y * 0.5f;
    return groundQuad(c + q * Vec3{-hx, 0, -hz}, c + q * Vec3{hx, 0, -hz}, c + q * Vec3{hx, 0, hz},
                      c + q * Vec3{-hx, 0, hz});
}

MeshBuilder& MeshBuilder::box(Vec3 c, Vec3 s) {
    Vec3 h = s * 0.5f;
    Vec3 k[8] = {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y - h.y, c.z - h.z},
                 {c.x + h.x, c.y - h.y, c.z + h.z}, {c.x - h.x, c.y - h.y, c.z + h.z},
                 {c.x - h.x, c.y + h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z - h.z},
                 {c.x + h.x, c.y + h.y, c.z + h.z}, {c.x - h.x, c.y + h.y, c.z + h.z}};
    return hexahedron(k);
}

MeshBuilder& MeshBuilder::hexahedron(const Vec3 (&k)[8]) {
    Vec3 inside{};
    // The average of the corners serves as the hint, so it has to fall inside the solid. The
    // corner order within a face may wind either way, since quad turns it outward.
    for (const Vec3& p : k) inside += p;
    inside = inside * 0.125f;
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (auto& f : faces) quad(k[f[0]], k[f[1]], k[f[2]], k[f[3]], inside);
    return *this;
}

MeshBuilder& MeshBuilder::strut(Vec3 from, Vec3 to, float thickness) {
    Vec3 d = (to - from).normalized();
    // A unit direction has squared length 1, so a value under 0.5 means the ends give no usable
    // direction.
    if (d.lengthSquared() < 0.5f) return *this;
    // Up is no good as a reference for a nearly vertical beam, where the cross product shrinks
    // towards zero, so right takes over from |d.y| = 0.9.
    Vec3 u = std::fabs(d.y) < 0.9f ? cross(Vec3::up(), d).normalized() : cross(Vec3::right(), d).normalized();
    Vec3 v = cross(d, u);
    float h = thickness * 0.5f;
    // The four offsets go around the square, giving both ends the matching corner order that
    // hexahedron needs.
    Vec3 o[4] = {(-u - v) * h, (u - v) * h, (u + v) * h, (-u + v) * h};
    Vec3 k[8] = {from + o[0], from + o[1], from + o[2], from + o[3], to + o[0], to + o[1], to + o[2], to + o[3]};
    return hexahedron(k);
}

MeshBuilder& MeshBuilder::cylinder(Vec3 c, Vec3 axis, float radius, float length, int segments, bool caps) {
    segments = std::max(segments, 3);
    Vec3 a = axis.normalized();
    Vec3 u = std::fabs(a.y) < 0.9f ? cross(a, Vec3::up()).normalized() : cross(a, Vec3::right()).normalized();
    Vec3 v = cross(a, u);
    Vec3 h = a * (length * 0.5f);
    auto ring = [&](int i) {
        float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        return (u * std::cos(t) + v * std::sin(t)) * radius;
    };
    for (int i = 0; i < segments; ++i) {
        // The last segment asks for ring(segments), a full turn, which meets ring(0) and closes
        // the side.
        Vec3 r0 = ring(i), r1 = ring(i + 1);
        quad(c - h + r0, c - h + r1, c + h + r1, c + h + r0, c);
        // Each segment adds one slice of both end fans. Six segments with caps give 6 quads and 12
        // triangles, or 60 vertices.
        if (caps) {
            triangle(c - h, c - h + r0, c - h + r1, c);
            triangle(c + h, c + h + r0, c + h + r1, c);
        }
    }
    return *this;
}

MeshBuilder& MeshBuilder::cone(Vec3 base, float radius, float topRadius, float height, int segments) {
    segments = std::max(segments, 3);
    Vec3 top = base + Vec3{0, height, 0};
    // A point on the axis at 0.3 of the height lies inside both the pointed and the truncated
    // shape.
    Vec3 inside = base + Vec3{0, height * 0.3f, 0};
    auto ring = [&](int i, float r) {
        float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        return Vec3{std::cos(t) * r, 0, std::sin(t) * r};
    };
    for (int i = 0; i < segments; ++i) {
        Vec3 b0 = base + ring(i, radius), b1 = base + ring(i + 1, radius);
        // A top too small to see becomes a single apex, with one triangle per side and no top cap.
        if (topRadius > 1e-4f) {
            quad(b0, b1, top + ring(i + 1, topRadius), top + ring(i, topRadius), inside);
            triangle(top, top + ring(i, topRadius), top + ring(i + 1, topRadius), inside);
        } else {
            triangle(b0, b1, top, inside);
        }
        triangle(base, b0, b1, inside);
    }
    return *this;
}

MeshBuilder& MeshBuilder::ball(Vec3 c, Vec3 radii, bool smooth) {
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vec3> p = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    // Puts the 12 corners on the unit sphere; the radii are applied only at the end, so midpoints
    // are still pushed out to a true sphere.
    for (Vec3& q : p) q = q.normalized();
    std::vector<std::array<int, 3>> tris = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    if (smooth) {
        std::vector<std::array<int, 3>> finer;
        for (auto& tr : tris) {
            int m[3];
            for (int e = 0; e < 3; ++e) {
                // m[e] is the midpoint of the edge from corner e to the next. Neighbouring
                // triangles each add their own copy, which is harmless as faces share no vertices
                // anyway. The 20 triangles become 80.
                p.push_back(((p[tr[e]] + p[tr[(e + 1) % 3]]) * 0.5f).normalized());
                m[e] = static_cast<int>(p.size()) - 1;
            }
            finer.push_back({tr[0], m[0], m[2]});
            finer.push_back({tr[1], m[1], m[0]});
            finer.push_back({tr[2], m[2], m[1]});
            finer.push_back({m[0], m[1], m[2]});
        }
        tris = std::move(finer);
    }
    auto at = [&](int i) { return c + scale(p[i], radii); };
    for (auto& tr : tris) triangle(at(tr[0]), at(tr[1]), at(tr[2]), c);
    return *this;
}

MeshBuilder& MeshBuilder::wedge(Vec3 c, Vec3 s) {
    Vec3 h = s * 0.5f;
    float y0 = c.y - h.y;
    Vec3 k[8] = {{c.x - h.x, y0, c.z - h.z},       {c.x + h.x, y0, c.z - h.z},      {c.x + h.x, y0, c.z + h.z},
                 {c.x - h.x, y0, c.z + h.z},       {c.x - h.x, y0, c.z - h.z},      {c.x + h.x, y0, c.z - h.z},
                 {c.x + h.x, y0 + s.y, c.z + h.z}, {c.x - h.x, y0 + s.y, c.z + h.z}};
    // The hint must lie inside the solid, not at the box centre: move it toward the high end.
    Vec3 inside{c.x, y0 + s.y * 0.25f, c.z + h.z * 0.5f};
    // Five faces are enough, as the low end has no height. At the hint, three quarters of the way
    // along, the ramp is 0.75 of s.y high and the hint sits at 0.25.
    const int faces[5][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (auto& f : faces) quad(k[f[0]], k[f[1]], k[f[2]], k[f[3]], inside);
    return *this;
}

std::shared_ptr<Mesh> MeshBuilder::build() {
    // Must come before the hand-over so the caller gets valid bounds. The new mesh takes the old
    // name, and colour, glow and transform carry over to it.
    mesh_->markChanged();
    auto done = std::move(mesh_);
    mesh_ = std::make_shared<Mesh>(done->name());
    return done;
}

}  // namespace ic
