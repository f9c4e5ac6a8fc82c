// Matrices, culling and mesh building: the parts of the renderer that need no GL.

#include "platform/render/Render.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ic;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(RenderMath, ViewMatrixPutsWhatTheCameraFacesOnItsPlusZAxis) {
    // A camera at (10, 2, 0) turned to look along world -X: its right is world +Z in a
    // left-handed frame with Y up.
    Quat look = Quat::lookRotation({-1, 0, 0});
    Mat4 v = Mat4::view({10, 2, 0}, look);
    expectNear(v.transformPoint({5, 2, 0}), {0, 0, 5});
    expectNear(v.transformPoint({10, 3, 0}), {0, 1, 0});
    expectNear(v.transformPoint({10, 2, 1}), {1, 0, 0});
}

TEST(RenderMath, PerspectiveMapsNearAndFarToTheDepthRangeEnds) {
    Mat4 p = Mat4::perspective(60, 16.0f / 9, 0.5f, 100);
    EXPECT_NEAR(p.transformPoint({0, 0, 0.5f}).z, -1, 1e-4);
    EXPECT_NEAR(p.transformPoint({0, 0, 100}).z, 1, 1e-4);
    // The top edge of a 60° view, 10 m away.
    EXPECT_NEAR(p.transformPoint({0, 10 * std::tan(30 * kDegToRad), 10}).y, 1, 1e-4);
}

TEST(RenderMath, InverseUndoesAPose) {
    Mat4 m = Mat4::trs({3, -2, 7}, Quat::euler(20, 75, -10), {2, 0.5f, 1.5f});
    Mat4 id = m * m.inverse();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4) << i;
}

TEST(RenderMath, FrustumKeepsSpheresInViewOrTouchingItAndDropsTheRest) {
    Mat4 vp = Mat4::perspective(60, 1, 0.3f, 100) * Mat4::view({0, 0, 0}, Quat::identity());
    Frustum f = Frustum::fromMatrix(vp);
    struct Case {
        Vec3 centre;
        float radius;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, 1, true},      // straight ahead
        {{0, 0, -10}, 1, false},    // behind
        {{0, 0, -1}, 1.5f, true},   // behind but reaching past the near plane
        {{30, 0, 10}, 1, false},    // far to the right
        {{6.5f, 0, 10}, 1, true},   // just across the right edge
        {{0, 0, 150}, 10, false},   // beyond the far plane
        {{0, 0, 105}, 10, true},    // crossing the far plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.intersectsSphere(c.centre, c.radius), c.visible) << c.centre.x << "," << c.centre.y << "," << c.centre.z;
}

// Every face must wind so that cross(b - a, c - a) points away from the solid: the renderer
// culls the other side.
TEST(MeshBuilding, EveryPrimitiveFacesOutward) {
    struct Case {
        const char* name;
        std::function<void(MeshBuilder&)> build;
        Vec3 inside;
    } cases[] = {
        // clang-format off
        {"box", [](MeshBuilder& b) { b.box({1, 2, 3}, {2, 1, 4}); }, {1, 2, 3}},
        {"ball", [](MeshBuilder& b) { b.ball({0, 5, 0}, {2, 1, 2}, true); }, {0, 5, 0}},
        {"cylinder", [](MeshBuilder& b) { b.cylinder({0, 0, 0}, Vec3::right(), 0.4f, 0.3f, 10); }, {0, 0, 0}},
        {"cone", [](MeshBuilder& b) { b.cone({0, 0, 0}, 1, 0, 2, 7); }, {0, 0.5f, 0}},
        {"frustum", [](MeshBuilder& b) { b.cone({0, 0, 0}, 1, 0.5f, 2, 6); }, {0, 0.8f, 0}},
        {"wedge", [](MeshBuilder& b) { b.wedge({0, 0.5f, 0}, {3, 1, 4}); }, {0, 0.2f, 0.8f}},
        {"strut", [](MeshBuilder& b) { b.strut({0, 0, 0}, {1, 3, 1}, 0.2f); }, {0.5f, 1.5f, 0.5f}},
        {"turned box",
         [](MeshBuilder& b) {
             b.setTransform(Mat4::trs({5, 0, 0}, Quat::euler(30, 45, 0), {1, 1, 1}));
             b.box({}, {1, 1, 1});
         },
         {5, 0, 0}},
        // clang-format on
    };
    for (const Case& c : cases) {
        MeshBuilder b(c.name);
        c.build(b);
        auto mesh = b.build();
        ASSERT_GT(mesh->triangleCount(), 0u) << c.name;
        const auto& v = mesh->vertices();
        const auto& idx = mesh->indices();
        for (size_t t = 0; t < idx.size(); t += 3) {
            Vec3 a = v[idx[t]].position, bb = v[idx[t + 1]].position, cc = v[idx[t + 2]].position;
            Vec3 n = cross(bb - a, cc - a);
            Vec3 mid = (a + bb + cc) * (1.0f / 3);
            EXPECT_GT(dot(n, mid - c.inside), 0) << c.name << " triangle " << t / 3;
            EXPECT_GT(dot(n.normalized(), v[idx[t]].normal), 0.99f) << c.name << " normal of triangle " << t / 3;
        }
    }
}

TEST(MeshBuilding, BoundsHoldEveryVertexAndEditsBumpTheVersion) {
    auto mesh = MeshBuilder("m").box({0, 1, 0}, {2, 2, 2}).box({5, 1, 0}, {2, 1, 1}).build();
    const Bounds& b = mesh->bounds();
    EXPECT_NEAR(b.min.x, -1, 1e-5);
    EXPECT_NEAR(b.max.x, 6, 1e-5);
    for (const Vertex& v : mesh->vertices()) EXPECT_LE(distance(v.position, b.centre()), mesh->boundingRadius() + 1e-4f);
    uint32_t before = mesh->version();
    mesh->vertices()[0].position.x = -10;
    mesh->markChanged();
    EXPECT_NE(mesh->version(), before);
    EXPECT_NEAR(mesh->bounds().min.x, -10, 1e-5);
}

TEST(MeshBuilding, PaintMaskAndGlowReachTheVertices) {
    auto mesh = MeshBuilder("m")
                    .color(Color::hex(0x102030))
                    .box({}, {1, 1, 1})
                    .paint()
                    .glow(Color::hex(0xff8000))
                    .box({2, 0, 0}, {1, 1, 1})
                    .build();
    const Vertex& glass = mesh->vertices().front();
    const Vertex& body = mesh->vertices().back();
    EXPECT_EQ(glass.color[3], 0);  // keeps its own colour
    EXPECT_EQ(glass.color[0], 0x10);
    EXPECT_EQ(body.color[3], 255);  // takes the material's colour
    EXPECT_EQ(body.glow[0], 255);
    EXPECT_EQ(body.glow[1], 128);
    EXPECT_EQ(glass.glow[0], 0);
}

TEST(MeshBuilding, ResourcesShareByKeyAndMakeOnce) {
    Resources res;
    int made = 0;
    auto make = [&] {
        ++made;
        return MeshBuilder("cube").box({}, {1, 1, 1}).build();
    };
    auto a = res.mesh("cube", make);
    auto b = res.mesh("cube", make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(made, 1);
    EXPECT_NE(res.mesh("other", make), a);
    EXPECT_EQ(res.material("m", nullptr), nullptr);  // nothing to make: nothing stored
    EXPECT_EQ(res.size(), 2u);
}
