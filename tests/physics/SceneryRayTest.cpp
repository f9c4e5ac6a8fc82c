// Rays against scenery as the world holds it for speed: standalone colliders in columns of the
// ground plane, the widest of them apart. What a ray meets must be what a search of everything
// would give.

#include "PhysicsFixture.h"

#include <string>
#include <vector>

using namespace ic;
using namespace ic::test;

namespace {

// Counts the contacts its object begins.
class Touches : public Component {
    IC_COMPONENT(Touches)
public:
    void onCollisionEnter(const Collision& c) override { others.push_back(c.other); }
    std::vector<GameObject*> others;
};

class SceneryRayTest : public PhysicsTest {
protected:
    // A flat square of ground `size` metres across in `cell`-metre quads, its top at y = 0.
    MeshCollider& ground(const char* name, Vec3 centre, float size, float cell) {
        GameObject& o = engine.createObject(name);
        o.transform().setPosition(centre);
        auto& mesh = o.addComponent<MeshCollider>();
        const int n = static_cast<int>(size / cell);
        for (int i = 0; i <= n; ++i)
            for (int k = 0; k <= n; ++k)
                mesh.vertices.push_back(
                    {-size / 2 + cell * static_cast<float>(i), 0, -size / 2 + cell * static_cast<float>(k)});
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                const auto a = static_cast<uint32_t>(i * (n + 1) + k), b = a + static_cast<uint32_t>(n + 1);
                for (uint32_t v : {a, a + 1, b + 1, a, b + 1, b}) mesh.indices.push_back(v);
            }
        return mesh;
    }
    GameObject& post(Vec3 at, const char* name = "post") {
        GameObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<BoxCollider>().size = {1, 4, 1};
        return o;
    }
    GameObject* under(Vec3 p) {
        auto hit = world.raycast(p + Vec3{0, 10, 0}, {0, -1, 0}, 20);
        return hit ? hit->object : nullptr;
    }
};

TEST_F(SceneryRayTest, AGroundWiderThanTheColumnsIsMetEverywhereOnIt) {
    MeshCollider& land = ground("land", {0, 0, 0}, 1000, 20);
    step();
    // Anywhere on it, a ray meets it at its surface.
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{-499, 0, -499}, Vec3{499, 0, 499}, Vec3{0.5f, 0, 250}, Vec3{-250, 0, 100}}) {
        auto hit = world.raycast(p + Vec3{0, 5, 0}, {0, -1, 0}, 10);
        ASSERT_TRUE(hit) << p.x << ", " << p.z;
        EXPECT_EQ(hit->collider, &land);
        EXPECT_EQ(hit->object, &land.gameObject());
        EXPECT_NEAR(hit->point.y, 0, 1e-4f);
        EXPECT_NEAR(hit->normal.y, 1, 1e-4f);
    }
    EXPECT_FALSE(under({510, 0, 0})) << "beyond its edge there is nothing";
    // A plank laid on it rests there and touches it once.
    GameObject& plank = engine.createObject("plank");
    plank.transform().setPosition({0, 0.5f, 0});
    plank.addComponent<Rigidbody>().mass = 50;
    plank.addComponent<BoxCollider>().size = {120, 0.4f, 2};
    auto& touches = plank.addComponent<Touches>();
    seconds(2);
    EXPECT_NEAR(plank.transform().position().y, 0.2f, 0.05f);
    ASSERT_EQ(touches.others.size(), 1u);
    EXPECT_EQ(touches.others[0], &land.gameObject());
    // Taken away, none of it stays behind.
    engine.destroy(land.gameObject());
    step();
    EXPECT_FALSE(under({0.5f, 0, 250}));
}

TEST_F(SceneryRayTest, RaysFindSceneryThatMovedLiesFarOutOrSpansTheLand) {
    // Posts over 700 m by 400, so that the wall below spans more columns than a column list holds.
    for (int i = 0; i < 40; ++i) post({static_cast<float>(i % 8) * 100, 2, static_cast<float>(i / 8) * 100});
    GameObject& moved = post({15, 2, 15}, "moved");
    GameObject& wall = engine.createObject("wall");
    wall.transform().setPosition({100, 1, -40});
    wall.addComponent<BoxCollider>().size = {4000, 2, 1};
    step();
    ASSERT_EQ(under({15, 0, 15}), &moved);
    // Moved inside the posts, then far beyond all of them: found where it is, not where it was.
    moved.transform().setPosition({45, 2, 75});
    step();
    EXPECT_EQ(under({45, 0, 75}), &moved);
    EXPECT_EQ(under({15, 0, 15}), nullptr);
    moved.transform().setPosition({5000, 2, -3000});
    step();
    EXPECT_EQ(under({5000, 0, -3000}), &moved);
    EXPECT_EQ(under({45, 0, 75}), nullptr);
    // A wall longer than the whole field is met at both ends and in the middle.
    for (float x : {-1890.0f, 100.0f, 2090.0f}) EXPECT_EQ(under({x, 0, -40}), &wall) << x;
    // Moved along, then taken away: found where it is, then nowhere.
    wall.transform().setPosition({100, 1, -60});
    step();
    EXPECT_EQ(under({100, 0, -40}), nullptr);
    EXPECT_EQ(under({2090, 0, -60}), &wall);
    // Switched off, a post is gone for rays; back on, it is found again.
    GameObject* first = under({0, 0, 0});
    ASSERT_NE(first, nullptr);
    first->setActive(false);
    step();
    EXPECT_EQ(under({0, 0, 0}), nullptr);
    first->setActive(true);
    step();
    EXPECT_EQ(under({0, 0, 0}), first);
    // Taken away, the wall leaves nothing behind, there or anywhere.
    engine.destroy(wall);
    step();
    for (float x : {-1890.0f, 100.0f, 2090.0f}) EXPECT_EQ(under({x, 0, -60}), nullptr) << x;
    EXPECT_EQ(under({0, 0, 0}), first);
}

TEST_F(SceneryRayTest, OfTwoSurfacesAtTheSameHeightARayMeetsTheOneMadeLater) {
    // A car park laid over the end of a road, both at the same height; then the other way round.
    MeshCollider& road = ground("road", {0, 0, 0}, 40, 20);
    MeshCollider& park = ground("park", {30, 0, 0}, 40, 20);
    step();
    EXPECT_EQ(under({15, 0, 5}), &park.gameObject());
    EXPECT_EQ(under({-15, 0, 5}), &road.gameObject());
    MeshCollider& later = ground("later", {0, 0, 0}, 40, 20);
    step();
    EXPECT_EQ(under({15, 0, 5}), &later.gameObject());
}

TEST_F(SceneryRayTest, ARayFromInsideABodyCanBeToldToPassThroughIt) {
    // A car of two boxes, its sensor inside the lower one: straight on, the ray leaves the
    // lower box (unseen from inside) and meets the upper one's front from outside.
    GameObject& car = engine.createObject("car");
    car.transform().setPosition({0, 1, 0});
    auto& body = car.addComponent<Rigidbody>();
    body.isKinematic = true;
    car.addComponent<BoxCollider>().size = {2, 1, 4};
    GameObject& cabin = engine.createObject("cabin", &car);
    cabin.transform().setLocalPosition({0, 0.5f, 3});
    cabin.addComponent<BoxCollider>().size = {2, 1, 1};
    GameObject& ahead = post({0, 2, 12}, "ahead");
    step();
    const Vec3 sensor{0, 1.2f, 1.5f};
    auto plain = world.raycast(sensor, {0, 0, 1}, 20);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->object, &cabin);
    auto passing = world.raycastIgnoring(&body, sensor, {0, 0, 1}, 20);
    ASSERT_TRUE(passing);
    EXPECT_EQ(passing->object, &ahead);
}

}  // namespace
