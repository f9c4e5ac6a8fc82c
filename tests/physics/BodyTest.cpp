// Rigid bodies and colliders as components: falling, resting on each kind of shape, freezing,
// leaving and rejoining the world, teleports, layers, ray casts and the automation hooks.

#include "PhysicsFixture.h"

#include <nlohmann/json.hpp>

#include <limits>

using namespace ic;
using namespace ic::test;

namespace {

// Bodies here fall onto the track's flat ground, whose top is at y = 0, so expected rest heights
// can be read straight from the shapes. GoogleTest makes a new fixture for each test, so no body
// carries over from one to the next.
class BodyTest : public PhysicsTest {
protected:
    void SetUp() override { buildTrack(); }

    // The position is the box's centre: a box 1 m high rests with its transform at y = 0.5. The
    // defaults give a 10 kg cube, the mass the impulse sums below rely on.
    GameObject& box(Vec3 at, Vec3 size = {1, 1, 1}, float mass = 10) {
        GameObject& o = engine.createObject("box");
        o.transform().setPosition(at);
        o.addComponent<Rigidbody>().mass = mass;
        o.addComponent<BoxCollider>().size = size;
        return o;
    }
};

TEST_F(BodyTest, BodyFallsUnderGravityAndWritesItsPoseBack) {
    GameObject& o = box({0, 50, 0});
    auto* rb = o.getComponent<Rigidbody>();
    seconds(1);
    // One second of free fall gives 9.81 m/s and a drop of 4.905 m. Stepping in 0.02 s slices can
    // differ from the formula by about 0.1 m, hence the wider tolerance on height than on speed.
    EXPECT_NEAR(rb->velocity().y, -9.81f, 0.01f);
    EXPECT_NEAR(o.transform().position().y, 50 - 0.5f * 9.81f, 0.15f);
    EXPECT_EQ(o.transform().position(), rb->position());
}

// The add function puts the collider on an object that already has its body. The rest height is
// the distance from the origin down to the shape's lowest point: for OffsetChild the box centre
// hangs 1 m below and its half height adds 0.5, giving 1.5.
struct ShapeCase {
    const char* name;
    std::function<void(GameObject&)> add;
    float restHeight;  // of the object's origin above the ground
};

// Combines the track and helpers of BodyTest with GoogleTest's parameter, so the one test body
// below runs once for each shape.
class ShapeTest : public BodyTest, public ::testing::WithParamInterface<ShapeCase> {};

// The fall from 3 m takes under 0.8 s, and the rest of the four seconds is for settling. Height
// and speed are both checked, since a shape still bouncing or rolling could pass through the right
// height.
TEST_P(ShapeTest, DroppedShapeComesToRestOnTheGround) {
    const ShapeCase& c = GetParam();
    GameObject& o = engine.createObject(c.name);
    o.transform().setPosition({0, 3, 0});
    o.addComponent<Rigidbody>().mass = 5;
    c.add(o);
    seconds(4);
    EXPECT_NEAR(o.transform().position().y, c.restHeight, 0.03f);
    EXPECT_LT(o.getComponent<Rigidbody>()->velocity().length(), 0.05f);
}

// The last lambda turns each case's name into part of the test's name, so the names must be unique
// and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(
        ShapeCase{"Box",
                  [](GameObject& o) {
                      o.addComponent<BoxCollider>().size = {2, 1, 2};
                  },
                  0.5f},
        ShapeCase{"Sphere", [](GameObject& o) { o.addComponent<SphereCollider>().radius = 0.4f; }, 0.4f},
        ShapeCase{"Capsule",
                  [](GameObject& o) {
                      // On its side the capsule touches the ground along its length, so the
                      // expected height is the radius; the 2 m height plays no part.
                      auto& c = o.addComponent<CapsuleCollider>();
                      c.radius = 0.3f;
                      c.height = 2;
                      c.direction = 2;  // lying along Z
                  },
                  0.3f},
        ShapeCase{"Hull",
                  [](GameObject& o) {
                      auto& h = o.addComponent<ConvexHullCollider>();
                      // The base lies at local y = 0, so the origin ends up at ground level apart
                      // from the skin.
                      h.points = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {0, 0.8f, 0}};  // a pyramid
                  },
                  0.01f},  // hulls keep a 1 cm skin
        ShapeCase{"OffsetChild",
                  [](GameObject& o) {
                      // The collider sits on a child while the body is on the parent, so this also
                      // checks that a child's offset carries into the body's shape.
                      GameObject& child = o.engine().createObject("part", &o);
                      child.transform().setLocalPosition({0, -1, 0});
                      child.addComponent<BoxCollider>().size = {1, 1, 1};
                  },
                  1.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, ChildCollidersJoinTheBodyAboveThem) {
    GameObject& car = box({0, 5, 0});
    GameObject& bumper = engine.createObject("bumper", &car);
    bumper.transform().setLocalPosition({0, 0, 2});
    auto& c = bumper.addComponent<BoxCollider>();
    step();
    EXPECT_EQ(c.attachedRigidbody(), car.getComponent<Rigidbody>());
    // The bumper's centre is at z = 2 and its half depth is 0.5, so a ray coming from z = 10 meets
    // it at 2.5. The hit names the child that owns the collider as its object, but the car's body
    // as its rigidbody.
    auto hit = world.raycast({0, 5, 10}, {0, 0, -1}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &bumper);
    EXPECT_EQ(hit->rigidbody, car.getComponent<Rigidbody>());
    EXPECT_NEAR(hit->point.z, 2.5f, 0.05f);
}

TEST_F(BodyTest, MeshColliderIsGroundAndBadMeshesAreRefused) {
    auto hit = world.raycast(track.slopeCenter + Vec3{0, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, track.slope);
    // On a 15 degree slope the surface normal leans by the same angle, so its y is cos 15°, about
    // 0.966.
    EXPECT_NEAR(hit->normal.y, std::cos(15 * kDegToRad), 1e-3f);

    GameObject& bad = engine.createObject("bad");
    bad.transform().setPosition({0, 5, 0});
    auto& mesh = bad.addComponent<MeshCollider>();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Index 7 points past the three vertices, whose valid indices are 0 to 2. The hull below fails
    // differently: three points cannot enclose a volume.
    mesh.indices = {0, 1, 7};
    auto& hull = engine.createObject("flat").addComponent<ConvexHullCollider>();
    hull.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    step();
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "MeshCollider on 'bad' is malformed"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "needs at least 4"));
    GameObject& nan = engine.createObject("nan");
    nan.addComponent<BoxCollider>().size = {1, std::numeric_limits<float>::quiet_NaN(), 1};
    step();
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "BoxCollider on 'nan' has a size"));
    // The ray passes through the spot the bad triangle would cover at y = 5, so finding nothing
    // proves that the mesh was kept out of the world, not merely reported.
    EXPECT_FALSE(world.raycast({0.2f, 6, 0.2f}, {0, -1, 0}, 2).has_value());
    // Fixed and refreshed, the mesh joins the world.
    mesh.indices = {0, 2, 1};
    // Editing the arrays is not enough; refresh makes the collider read them again. The ray that
    // follows finds the mesh with no step in between.
    mesh.refresh();
    auto fixed = world.raycast({0.2f, 6, 0.2f}, {0, -1, 0}, 2);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->object, &bad);
}

TEST_F(BodyTest, FrozenBodyIsNotMovedByPhysicsAndFollowsItsTransform) {
    GameObject& o = box({0, 5, 0});
    auto* rb = o.getComponent<Rigidbody>();
    step();
    // Freezing goes through the setter, while thawing below writes the field directly; the steps
    // that follow must notice the change.
    rb->setKinematic(true);
    const Vec3 frozen = o.transform().position();
    seconds(1);
    EXPECT_EQ(o.transform().position(), frozen) << "gravity no longer moves it";
    EXPECT_EQ(rb->velocity(), Vec3{});
    // While frozen, control runs the other way: the transform leads and the body takes its
    // position at the next step.
    o.transform().setPosition({3, 5, 0});
    step();
    EXPECT_NEAR(rb->position().x, 3, 1e-5f);
    // Thawed, it simulates again (a body switched in place would not).
    rb->isKinematic = false;
    seconds(0.5);
    // Half a second of fall from y = 5 covers about 1.2 m, which ends near 3.8.
    EXPECT_LT(o.transform().position().y, 4.0f);
}

TEST_F(BodyTest, KinematicBodyPushesDynamicOnes) {
    GameObject& pusher = box({-3, 0.5f, 0}, {1, 1, 1});
    pusher.getComponent<Rigidbody>()->isKinematic = true;
    GameObject& crate = box({0, 0.5f, 0}, {1, 1, 1}, 1);
    seconds(0.5);
    for (int i = 0; i < 100; ++i) {
        // The pusher advances 0.05 m a step, 5 m in all, from x = -3 to 2. Its front face ends at
        // 2.5, so a crate pushed ahead of it must have its centre well beyond 2.
        pusher.transform().translate({0.05f, 0, 0});
        step();
    }
    EXPECT_GT(crate.transform().position().x, 2.0f);
}

TEST_F(BodyTest, InactiveObjectLeavesTheWorldAndComesBack) {
    GameObject& floor = engine.createObject("floor");
    floor.transform().setPosition({0, 10, 0});
    floor.addComponent<BoxCollider>().size = {4, 1, 4};
    GameObject& ball = engine.createObject("ball");
    ball.transform().setPosition({0, 12, 0});
    ball.addComponent<Rigidbody>();
    ball.addComponent<SphereCollider>().radius = 0.5f;
    seconds(3);
    // The floor's top is at 10.5 and the ball's radius is 0.5, so it rests at 11. It must be
    // asleep before the floor goes, or the later fall would not show that removing a support wakes
    // what lay on it.
    EXPECT_NEAR(ball.transform().position().y, 11, 0.05f) << "resting on the floor";
    EXPECT_TRUE(ball.getComponent<Rigidbody>()->isSleeping());
    floor.setActive(false);  // what rested on it wakes up and falls
    seconds(0.5);
    EXPECT_LT(ball.transform().position().y, 10.5f) << "the floor left the world";
    ball.setActive(false);
    const Vec3 parked = ball.transform().position();
    seconds(0.5);
    EXPECT_EQ(ball.transform().position(), parked) << "an inactive body does not move";
    floor.setActive(true);
    // The ball is put back above the floor while still inactive, so that it falls onto the floor
    // again once active rather than going on from where it was parked.
    ball.getComponent<Rigidbody>()->teleport({0, 12, 0}, {});
    ball.setActive(true);
    seconds(1);
    EXPECT_NEAR(ball.transform().position().y, 11, 0.05f) << "both are back";
}

TEST_F(BodyTest, TransformMovedByHandTeleportsAndKeepsVelocity) {
    GameObject& o = box({0, 20, 0});
    auto* rb = o.getComponent<Rigidbody>();
    rb->useGravity = false;
    rb->setVelocity({1, 0, 0});
    step();
    o.transform().setPosition({50, 20, 0});
    step();
    // The step takes the body to the hand-set x = 50 and then moves it on at 1 m/s for 0.02 s,
    // hence 50.02.
    EXPECT_NEAR(o.transform().position().x, 50.02f, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 1, 1e-4f);
    // Unlike a transform set by hand, teleport shows in the transform at once, with no step.
    // Velocity is in world space, so turning the body by 90 degrees leaves its x component at 1.
    rb->teleport({-5, 20, 0}, Quat::angleAxis(90, Vec3::up()));
    EXPECT_EQ(o.transform().position(), (Vec3{-5, 20, 0}));
    EXPECT_NEAR(rb->velocity().x, 1, 1e-4f);
}

TEST_F(BodyTest, DragAndTheSpinCapShapeTheMotion) {
    GameObject& o = box({0, 20, 0});
    auto* rb = o.getComponent<Rigidbody>();
    rb->useGravity = false;
    rb->drag = 0.5f;
    rb->setVelocity({10, 0, 0});
    seconds(2);
    // Drag decays speed exponentially: 0.5 per second over 2 s leaves 10 * e^-1, about 3.68 m/s.
    EXPECT_NEAR(rb->velocity().x, 10 * std::exp(-1.0f), 0.1f);
    for (float cap : {7.0f, 2.0f}) {
        rb->maxAngularVelocity = cap;
        // The impulse is far beyond what either cap allows. The spin must land between 90% and
        // 100% of the cap, so it is cut down to the limit and not thrown away.
        rb->addTorque({0, 1e6f, 3e5f}, ForceMode::Impulse);
        step();
        EXPECT_LE(rb->angularVelocity().length(), cap * 1.0001f);
        EXPECT_GT(rb->angularVelocity().length(), cap * 0.9f);
    }
}

// A body driven absurdly every step (as a copy pulled toward a hostile report would be) hands
// nothing absurd to the body it touches, and stays a number itself.
TEST_F(BodyTest, AnAbsurdlyDrivenBodyPassesNothingAbsurdToItsNeighbour) {
    // Just under the largest float, so the value itself is finite but its square overflows to
    // infinity. A length or limit computed the plain way would then yield infinity or NaN.
    const float huge = 3.4e38f;
    struct Drive {
        const char* what;
        Vec3 velocity, spin;
    } drives[] = {
        {"a spin at the top of a float's range", {}, {huge, huge, huge}},
        {"a speed at the top of a float's range", {huge, 0, -huge}, {}},
        {"both", {huge, huge, huge}, {-huge, huge, huge}},
        {"a spin far past any car's that is still a number", {}, {0, 1e5f, 0}},
    };
    // Each drive gets its own pair of boxes, 40 m along from the last, so one case cannot touch
    // the next.
    float z = 0;
    for (const Drive& d : drives) {
        SCOPED_TRACE(d.what);
        GameObject& wild = box({0, 0.5f, z}, {2, 1, 4}, 1500);
        // Both boxes are 2 m wide, so with centres 2.05 m apart they start with a 5 cm gap and
        // nearly any movement of the wild one brings contact.
        GameObject& parked = box({2.05f, 0.5f, z}, {2, 1, 4}, 1500);
        wild.setName("wild");
        parked.setName("parked");
        z += 40;
        auto* w = wild.getComponent<Rigidbody>();
        auto* p = parked.getComponent<Rigidbody>();
        p->maxAngularVelocity = 7;
        seconds(0.5);
        for (int i = 0; i < 200; ++i) {
            // Drives with no velocity leave the body's own alone, so that only spin is forced. The
            // squared length of a huge velocity overflows to infinity, which still counts as
            // having one.
            if (d.velocity.lengthSquared() > 0 || !std::isfinite(d.velocity.lengthSquared()))
                w->setVelocity(d.velocity);
            w->setAngularVelocity(d.spin);
            // Taken before the step so that its displacement can be measured: at 500 m/s a 0.02 s
            // step covers 10 m, and the check allows 0.01 m more. Looking at speed after the step
            // alone would miss a jump made within it.
            const Vec3 parkedWas = parked.transform().position();
            step();
            // Within a step too: a contact with the wild body moves the parked one no faster than any body goes.
            ASSERT_LE(distance(parked.transform().position(), parkedWas), 500.0f * Time::kFixedStep + 0.01f)
                << "step " << i;
            // Both bodies are checked after every step, and the ASSERT forms stop at the first bad
            // one, so the message names the step where it began. The limits for any body are 500
            // m/s and a spin of 100.
            for (GameObject* o : {&wild, &parked}) {
                const Vec3 at = o->transform().position();
                const Quat q = o->transform().rotation();
                auto* rb = o->getComponent<Rigidbody>();
                ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
                    << o->name() << " step " << i;
                ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
                ASSERT_LE(rb->velocity().length(), 500.0f) << o->name() << " step " << i;
                ASSERT_LE(rb->angularVelocity().length(), 100.0f) << o->name() << " step " << i;
            }
        }
        // The parked body's own cap of 7 must hold even under contact with a neighbour allowed to
        // spin much faster.
        EXPECT_LE(p->angularVelocity().length(), 7 * 1.0001f);
        // Takes the pair out of the simulation before the next drive starts.
        wild.setActive(false);
        parked.setActive(false);
    }
}

TEST_F(BodyTest, ForcesAtTheCentreOfMassDoNotTurnTheBody) {
    GameObject& o = box({0, 20, 0}, {1, 1, 4});
    auto* rb = o.getComponent<Rigidbody>();
    rb->useGravity = false;
    rb->setCenterOfMass({0, 0, 1});
    EXPECT_EQ(rb->centerOfMass(), (Vec3{0, 0, 1}));
    EXPECT_NEAR(rb->worldCenterOfMass().z, 1, 1e-4f);
    // The line of force passes through the moved centre of mass, so there is no lever arm and no
    // turn. Aiming at the transform's position would miss it by 1 m.
    rb->addForceAtPosition({100, 0, 0}, rb->worldCenterOfMass(), ForceMode::Impulse);
    step();
    EXPECT_LT(rb->angularVelocity().length(), 1e-4f);
    // This push lands at z = -1, 2 m behind the centre of mass, so it turns the body. It still
    // adds its full 100 / 10 = 10 m/s, making 20 with the first.
    rb->addForceAtPosition({100, 0, 0}, {0, 20, -1}, ForceMode::Impulse);
    step();
    EXPECT_GT(rb->angularVelocity().length(), 0.1f);
    EXPECT_NEAR(rb->velocity().x, 20, 0.01f) << "200 N·s on 10 kg";
}

TEST_F(BodyTest, RestingBodyFallsAsleepAndAnyChangeWakesIt) {
    GameObject& o = box({0, 0.5f, 0});
    auto* rb = o.getComponent<Rigidbody>();
    seconds(3);
    EXPECT_TRUE(rb->isSleeping());
    rb->addForce({0, 0, 5000});
    // Checked before any step: the call itself wakes the body, and the movement below then shows
    // that the force was not lost.
    EXPECT_FALSE(rb->isSleeping());
    seconds(0.5);
    EXPECT_GT(o.transform().position().z, 0.0f);
}

TEST_F(BodyTest, LayersDecideWhatCollidesAndWhatRaysSee) {
    constexpr int kGhost = 8;
    // Switches off one pair of layers only, so the ghost drops through the ground while the box on
    // the default layer lands on it.
    world.setLayerCollision(kGhost, layers::kDefault, false);
    GameObject& ghost = box({0, 2, 0});
    ghost.getComponent<Rigidbody>()->layer = kGhost;
    GameObject& solid = box({3, 2, 0});
    seconds(1);
    EXPECT_LT(ghost.transform().position().y, -1.0f) << "fell through the ground";
    EXPECT_NEAR(solid.transform().position().y, 0.5f, 0.05f);

    // Stands at z = 5, between the ray's start at z = 10 and the solid box at z = 0, so it would
    // be hit first if the default mask included its layer. Naming that layer in the mask finds it.
    GameObject& hidden = box({3, 0.5f, 5}, {1, 1, 1});
    hidden.getComponent<Rigidbody>()->layer = layers::kIgnoreRaycast;
    step();
    auto hit = world.raycast({3, 0.5f, 10}, {0, 0, -1}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &solid) << "the default mask skips the ignore-raycast layer";
    EXPECT_TRUE(world.raycast({3, 0.5f, 10}, {0, 0, -1}, 20, layers::bit(layers::kIgnoreRaycast)).has_value());
}

TEST_F(BodyTest, RayReportsOnlyTheNearestHit) {
    GameObject& wall = engine.createObject("wall");
    wall.transform().setPosition({0, 1, 10});
    wall.addComponent<BoxCollider>().size = {4, 2, 0.5f};
    GameObject& behind = box({0, 1, 15}, {1, 2, 1});
    GameObject& volume = engine.createObject("volume");
    volume.transform().setPosition({0, 1, 5});
    auto& v = volume.addComponent<BoxCollider>();
    // The trigger lies at z = 5, nearer than the wall, so the two queries differ only in whether
    // triggers count.
    v.isTrigger = true;
    seconds(0.5);
    auto hit = world.raycast({0, 1, 0}, {0, 0, 1}, 30);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &wall) << "triggers are not seen by default, the wall hides what is behind";
    EXPECT_EQ(hit->rigidbody, nullptr);
    // The wall is centred at z = 10 and is 0.5 m deep, so its near face is at 9.75. It has no
    // body, which is why the rigidbody above is null.
    EXPECT_NEAR(hit->distance, 9.75f, 1e-3f);
    EXPECT_NEAR(hit->point.z, 9.75f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1, 1e-4f);
    auto withTriggers = world.raycast({0, 1, 0}, {0, 0, 1}, 30, layers::kDefaultRaycast, TriggerHits::Collide);
    ASSERT_TRUE(withTriggers);
    EXPECT_EQ(withTriggers->object, &volume);
    // A length of 5 ends short of the wall, and starting at z = 12 puts the wall behind the ray. A
    // zero direction just finds nothing, while a NaN origin is also logged as an error.
    EXPECT_FALSE(world.raycast({0, 1, 0}, {0, 0, 1}, 5).has_value()) << "out of reach";
    EXPECT_TRUE(world.raycast({0, 1, 12}, {0, 0, 1}, 30)->object == &behind);
    EXPECT_FALSE(world.raycast({0, 1, 0}, {0, 0, 0}, 30).has_value());
    EXPECT_FALSE(world.raycast({0, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 0, 1}, 30).has_value());
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "non-finite"));
}

TEST_F(BodyTest, AutomationReportsAndStagesBodies) {
    Car car(engine, {0, 0, 0});
    seconds(1);
    nlohmann::json out;
    car.body->inspect(out);
    ASSERT_TRUE(out["velocity"].is_array());
    EXPECT_EQ(out["velocity"].size(), 3u);
    EXPECT_EQ(out["angularVelocity"].size(), 3u);
    EXPECT_EQ(out["kinematic"], false);

    // As the automation `set` does: the transform first, then the body's own fields.
    car.root->transform().setPosition({40, testCarRestHeight() + 0.01f, 0});
    // No step runs between this call and the checks, so stage itself must move the body, set both
    // velocities and refresh the wheels' contacts.
    car.body->stage({{"position", {40, 0.6, 0}}, {"velocity", {0, 0, 10}}, {"angularVelocity", {0, 0.5, 0}}});
    EXPECT_NEAR(car.body->position().x, 40, 1e-4f);
    EXPECT_NEAR(car.body->velocity().z, 10, 1e-4f);
    EXPECT_NEAR(car.body->angularVelocity().y, 0.5f, 1e-4f);
    for (PhysicsWheel* w : car.wheels) {
        EXPECT_TRUE(w->isGrounded()) << "contacts refreshed at the new place";
        // The car is not turned, so each wheel's contact lies at the car's new x plus the wheel's
        // own local offset.
        EXPECT_NEAR(w->contact().point.x, 40 + (w->transform().localPosition().x), 0.01f);
    }

    // Cleared so that the errors looked for below can only come from the next call.
    engine.log().clear();
    // One value has the wrong type and the other too few numbers. Both are reported, so the first
    // failure does not stop the second field from being examined.
    car.body->stage({{"velocity", "fast"}, {"angularVelocity", {1, 2}}});
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "\"velocity\" must be an array of three numbers"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "\"angularVelocity\" must be an array of three numbers"));
    EXPECT_NEAR(car.body->velocity().z, 10, 1e-4f) << "bad input changes nothing";

    car.body->setKinematic(true);
    out.clear();
    car.body->inspect(out);
    EXPECT_EQ(out["kinematic"], true);
}

TEST_F(BodyTest, BodyWithoutTheServiceSaysSo) {
    // An engine of its own, without the physics service the fixture has, so adding the body finds
    // no world to join and logs that.
    Engine bare{quietConfig()};
    GameObject& o = bare.createObject("lonely");
    o.addComponent<Rigidbody>();
    EXPECT_TRUE(bare.log().contains(LogLevel::Error, "found no PhysicsWorld"));
    // A world added later takes it in.
    auto& late = bare.addService(std::make_unique<PhysicsWorld>(bare));
    // The late world is stepped directly. One 0.02 s step gives about -0.2 m/s, enough to show
    // that the waiting body was taken in and simulated.
    late.step(0.02);
    EXPECT_EQ(late.bodyCount(), 1u);
    EXPECT_LT(o.getComponent<Rigidbody>()->velocity().y, 0.0f);
}

TEST_F(BodyTest, TwoEnginesKeepTheirOwnWorlds) {
    Engine other{quietConfig()};
    auto& otherWorld = other.addService(std::make_unique<PhysicsWorld>(other));
    GameObject& a = box({0, 10, 0});
    GameObject& b = other.createObject("b");
    b.transform().setPosition({0, 10, 0});
    b.addComponent<Rigidbody>();
    b.addComponent<SphereCollider>();
    // The helper advances only the fixture's engine. The body in the other one must keep exactly y
    // = 10, so any state shared between the worlds would show as movement.
    seconds(1);
    EXPECT_LT(a.transform().position().y, 6.0f);
    EXPECT_EQ(b.transform().position().y, 10.0f) << "the other world has not stepped";
    // A single step drops it only about 4 mm, so the check asks for any fall at all rather than a
    // distance.
    otherWorld.step(0.02);
    EXPECT_LT(b.transform().position().y, 10.0f);
}

}  // namespace
