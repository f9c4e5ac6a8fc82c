// Matrices, culling and mesh building: the parts of the renderer that need no GL.

#include "platform/render/Render.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ic;

namespace {

// Checks matrices, frustum culling, mesh building and the resource cache on plain data, with no
// window or engine. Expected values come from simple geometry, such as a point straight ahead or a
// box with known edges. The mesh tests read vertices and indices back from built meshes, since
// winding, normals, bounds and colour bytes are what the renderer later depends on. This helper
// compares vectors one component at a time, so a failure names the axis that is off.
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
    // A point 5 m along the viewing direction ends up at z = 5. The next two move 1 m up and 1 m
    // to the right, so each axis is tested on its own.
    expectNear(v.transformPoint({5, 2, 0}), {0, 0, 5});
    expectNear(v.transformPoint({10, 3, 0}), {0, 1, 0});
    expectNear(v.transformPoint({10, 2, 1}), {1, 0, 0});
}

TEST(RenderMath, PerspectiveMapsNearAndFarToTheDepthRangeEnds) {
    Mat4 p = Mat4::perspective(60, 16.0f / 9, 0.5f, 100);
    // Depth runs from -1 at the near plane to 1 at the far plane, the OpenGL convention, so
    // transformPoint has to include the division by w.
    EXPECT_NEAR(p.transformPoint({0, 0, 0.5f}).z, -1, 1e-4);
    EXPECT_NEAR(p.transformPoint({0, 0, 100}).z, 1, 1e-4);
    // The top edge of a 60° view, 10 m away.
    EXPECT_NEAR(p.transformPoint({0, 10 * std::tan(30 * kDegToRad), 10}).y, 1, 1e-4);
}

TEST(RenderMath, InverseUndoesAPose) {
    // The scale differs per axis on purpose: an inverse that merely transposed the rotation part
    // would pass with unit scale but fail here.
    Mat4 m = Mat4::trs({3, -2, 7}, Quat::euler(20, 75, -10), {2, 0.5f, 1.5f});
    Mat4 id = m * m.inverse();
    // Indices 0, 5, 10 and 15 are the diagonal of a 4×4 matrix, whether it is stored by rows or by
    // columns.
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
        {{0, 0, 10}, 1, true},     // straight ahead
        {{0, 0, -10}, 1, false},   // behind
        {{0, 0, -1}, 1.5f, true},  // behind but reaching past the near plane
        {{30, 0, 10}, 1, false},   // far to the right
        {{6.5f, 0, 10}, 1, true},  // just across the right edge
        {{0, 0, 150}, 10, false},  // beyond the far plane
        {{0, 0, 105}, 10, true},   // crossing the far plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.intersectsSphere(c.centre, c.radius), c.visible)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z;
}

// Every face must wind so that cross(b - a, c - a) points away from the solid: the renderer
// culls the other side.
TEST(MeshBuilding, EveryPrimitiveFacesOutward) {
    // The inside point has to lie strictly within the solid. As the solids are convex, each face
    // then has that point behind it, which gives the winding check its reference.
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
             // The transform is set before the box is added, and the normals have to turn with the
             // positions for the second check to hold.
             b.setTransform(Mat4::trs({5, 0, 0}, Quat::euler(30, 45, 0), {1, 1, 1}));
             b.box({}, {1, 1, 1});
         },
         {5, 0, 0}},
        // clang-format on
    };
    for (const Case& c : cases) {
        // A fresh builder for each case, so the transform set by one cannot leak into the next.
        MeshBuilder b(c.name);
        c.build(b);
        auto mesh = b.build();
        // An empty mesh would pass the loop below without checking anything, so it stops the test
        // here.
        ASSERT_GT(mesh->triangleCount(), 0u) << c.name;
        const auto& v = mesh->vertices();
        const auto& idx = mesh->indices();
        for (size_t t = 0; t < idx.size(); t += 3) {
            Vec3 a = v[idx[t]].position, bb = v[idx[t + 1]].position, cc = v[idx[t + 2]].position;
            // The cross product's length is twice the triangle's area, so a triangle collapsed to
            // a line gives zero and fails the strict comparison too.
            Vec3 n = cross(bb - a, cc - a);
            Vec3 mid = (a + bb + cc) * (1.0f / 3);
            EXPECT_GT(dot(n, mid - c.inside), 0) << c.name << " triangle " << t / 3;
            // 0.99 is the cosine of about 8°, so the stored normal must be nearly that of the flat
            // face rather than one smoothed across neighbours.
            EXPECT_GT(dot(n.normalized(), v[idx[t]].normal), 0.99f) << c.name << " normal of triangle " << t / 3;
        }
    }
}

TEST(MeshBuilding, BoundsHoldEveryVertexAndEditsBumpTheVersion) {
    auto mesh = MeshBuilder("m").box({0, 1, 0}, {2, 2, 2}).box({5, 1, 0}, {2, 1, 1}).build();
    const Bounds& b = mesh->bounds();
    EXPECT_NEAR(b.min.x, -1, 1e-5);
    EXPECT_NEAR(b.max.x, 6, 1e-5);
    for (const Vertex& v : mesh->vertices())
        EXPECT_LE(distance(v.position, b.centre()), mesh->boundingRadius() + 1e-4f);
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
    // Vertices keep the order of the build calls, so the first belongs to the plain box and the
    // last to the painted one.
    const Vertex& glass = mesh->vertices().front();
    const Vertex& body = mesh->vertices().back();
    EXPECT_EQ(glass.color[3], 0);  // keeps its own colour
    EXPECT_EQ(glass.color[0], 0x10);
    EXPECT_EQ(body.color[3], 255);  // takes the material's colour
    EXPECT_EQ(body.glow[0], 255);
    // The hex colour 0xff8000 has 0x80 = 128 as its green byte.
    EXPECT_EQ(body.glow[1], 128);
    // The glow was set after the first box was added, and it does not reach back to it.
    EXPECT_EQ(glass.glow[0], 0);
}

// Colour channels become bytes rounded to the nearest, halves away from zero as lround rounds
// them, and clamped: around every half-way point between two bytes, and beyond the range.
TEST(MeshBuilding, ColourBytesRoundHalvesUpAndClamp) {
    auto byteOf = [](float v) {
        return MeshBuilder("m").color(Color{v, 0, 0, 1}).box({}, {1, 1, 1}).build()->vertices()[0].color[0];
    };
    EXPECT_EQ(byteOf(0.5f), 128);  // 127.5 exactly
    EXPECT_EQ(byteOf(std::nextafter(0.5f, 0.0f)), 127);
    EXPECT_EQ(byteOf(-0.5f), 0);
    EXPECT_EQ(byteOf(1), 255);
    EXPECT_EQ(byteOf(2), 255);
    for (int k = 0; k < 255; ++k) {
        const float half = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (float v : {std::nextafter(half, 0.0f), half, std::nextafter(half, 1.0f)})
            ASSERT_EQ(byteOf(v), std::lround(v * 255.0f)) << "at " << v;
    }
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
    // A new key runs the maker again, so the result is a second mesh even though the shape is the
    // same.
    EXPECT_NE(res.mesh("other", make), a);
    EXPECT_EQ(res.material("m", nullptr), nullptr);  // nothing to make: nothing stored
    // Two entries, "cube" and "other"; the material that could not be made leaves no entry behind.
    EXPECT_EQ(res.size(), 2u);
}

// Meshes made ahead on the worker: each is made once, wherever it ends up being made, and
// asking for one gives it whether the worker has finished it, is making it or has not begun.
TEST(MeshBuilding, PreparedMeshesAreMadeOnceAndFoundWhenAskedFor) {
    Resources res;
    constexpr int kMeshes = 24;
    std::array<std::atomic<int>, kMeshes> made{};
    auto key = [](int i) { return "ahead/" + std::to_string(i); };
    for (int i = 0; i < kMeshes; ++i)
        res.prepareMesh(key(i), [&made, i] {
            ++made[static_cast<size_t>(i)];
            MeshBuilder b("ahead");
            for (int k = 0; k < 400; ++k) b.box({static_cast<float>(k), static_cast<float>(i), 0}, {1, 1, 1});
            return b.build();
        });
    res.prepareMesh(key(0), [] { return std::shared_ptr<Mesh>(); });  // already on its way: ignored
    // Asked for from the last (most likely not begun) to the first (most likely done).
    auto never = []() -> std::shared_ptr<Mesh> {
        ADD_FAILURE() << "a prepared mesh was made again";
        return nullptr;
    };
    std::vector<std::shared_ptr<Mesh>> got;
    for (int i = kMeshes - 1; i >= 0; --i) got.push_back(res.mesh(key(i), never));
    for (int i = 0; i < kMeshes; ++i) {
        const auto& m = got[static_cast<size_t>(kMeshes - 1 - i)];
        ASSERT_NE(m, nullptr) << i;
        EXPECT_FLOAT_EQ(m->bounds().centre().y, static_cast<float>(i)) << "mesh " << i << " is its own";
        EXPECT_EQ(made[static_cast<size_t>(i)], 1) << i;
        EXPECT_EQ(res.mesh(key(i), never), m) << "kept like any other";
    }
    res.prepareMesh(key(3), never);  // made already: nothing to do
    EXPECT_EQ(res.size(), static_cast<size_t>(kMeshes));
}

// Asked for while the worker is in the middle of making it: the caller waits for that one.
TEST(MeshBuilding, APreparedMeshAskedForMidwayIsWaitedFor) {
    Resources res;
    std::atomic<bool> started = false, release = false;
    res.prepareMesh("midway", [&] {
        started = true;
        while (!release) std::this_thread::yield();
        return MeshBuilder("midway").box({}, {1, 1, 1}).build();
    });
    while (!started) std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    auto again = []() -> std::shared_ptr<Mesh> {
        ADD_FAILURE() << "made again instead of waited for";
        return nullptr;
    };
    const auto m = res.mesh("midway", again);
    releaser.join();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "midway");
}

// A worker still busy when its resources go is finished with, not left running.
TEST(MeshBuilding, ResourcesGoWithMeshesStillBeingPrepared) {
    std::atomic<int> made = 0;
    {
        Resources res;
        for (int i = 0; i < 8; ++i)
            res.prepareMesh("slow/" + std::to_string(i), [&made] {
                MeshBuilder b("slow");
                for (int k = 0; k < 2000; ++k) b.box({}, {1, 1, 1});
                ++made;
                return b.build();
            });
    }
    EXPECT_LE(made, 8);
}
