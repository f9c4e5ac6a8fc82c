/*
 * Builds the test scene in code: the ground first, then optionally a slope, a ramp and a wall, and
 * separately a car with four wheels as child objects. Objects are created and their colliders and
 * wheels filled in between beginBuild and endBuild. The car's start height is worked out from the
 * same options that tune its suspension, so it begins close to rest, and its wheels are later
 * found again by name.
 */
#include "platform/physics/TestTrack.h"

#include "platform/physics/Physics.h"

#include <cmath>

namespace ic {

namespace {

// A single quad (two triangles, facing up) through four corners given counter-clockwise from above.
void addQuad(MeshCollider& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // Indices are offset by the vertices already present, so quads can be appended: with four
    // there, the triangles are 4, 5, 6 and 4, 6, 7.
    const auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

GameObject& buildGround(Engine& engine, const TestTrackOptions& o) {
    GameObject& ground = engine.createObject("Ground");
    if (!o.meshGround) {
        ground.addComponent<PlaneCollider>();
        return ground;
    }
    auto& mesh = ground.addComponent<MeshCollider>();
    // At least one quad, or the step would divide by zero. 100 quads over 400 m give 4 m steps,
    // 101 × 101 vertices and 60,000 indices.
    const int n = std::max(1, o.meshQuads);
    const float step = o.meshSize / static_cast<float>(n);
    const float half = o.meshSize * 0.5f;
    mesh.vertices.reserve(static_cast<size_t>((n + 1) * (n + 1)));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -half + step * static_cast<float>(i);
            const float z = -half + step * static_cast<float>(j);
            const float y = o.meshWaviness * std::sin(x * 0.05f) * std::cos(z * 0.07f);
            mesh.vertices.push_back({x, y, z});
        }
    mesh.indices.reserve(static_cast<size_t>(n * n * 6));
    // Must match the order of the loop above, x running fastest: with n = 100, at(3, 2) is 2 · 101
    // + 3 = 205.
    auto at = [n](int i, int j) { return static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Wound so that the faces look up (+Y) in our left-handed frame.
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
    return ground;
}

}  // namespace

TestTrack buildTestTrack(Engine& engine, const TestTrackOptions& o) {
    TestTrack t;
    engine.beginBuild();
    t.ground = &buildGround(engine, o);
    // The obstacle pointers stay null here, and the build still has to be closed before returning.
    if (!o.obstacles) {
        engine.endBuild();
        return t;
    }

    // Slope: 40 m wide, 60 m long, rising along +Z from z = −30 at x in [130, 170].
    t.slopeDegrees = o.slopeDegrees;
    {
        GameObject& slope = engine.createObject("Slope");
        auto& mesh = slope.addComponent<MeshCollider>();
        // The 60 m are measured along the ground: at 15° the rise is about 16.1 m, so the middle
        // of the surface lies about 8.0 m up.
        const float rise = 60.0f * std::tan(o.slopeDegrees * kDegToRad);
        addQuad(mesh, {130, 0, -30}, {130, rise, 30}, {170, rise, 30}, {170, 0, -30});
        t.slope = &slope;
        t.slopeCenter = {150, rise * 0.5f, 0};
    }

    // Ramp: a wedge 8 m long rising 10° to 1.4 m, then a sheer drop.
    {
        GameObject& ramp = engine.createObject("Ramp");
        ramp.transform().setPosition({-150, 0, 0});
        auto& hull = ramp.addComponent<ConvexHullCollider>();
        const float h = 8.0f * std::tan(10.0f * kDegToRad);
        hull.points = {{-4, 0, 0}, {4, 0, 0}, {-4, 0, 8}, {4, 0, 8}, {-4, h, 8}, {4, h, 8}};
        t.ramp = &ramp;
        t.rampFoot = {-150, 0, 0};
    }

    // Wall: 40 m wide, 3 m tall, 1 m thick, its face at z = 120.
    {
        GameObject& wall = engine.createObject("Wall");
        // The box is centred on the object, so half its height and half its thickness are added to
        // stand it on the ground with its face at 120.
        wall.transform().setPosition({0, 1.5f, 120.5f});
        wall.addComponent<BoxCollider>().size = {40, 3, 1};
        t.wall = &wall;
        t.wallFace = {0, 0, 120};
    }
    engine.endBuild();
    return t;
}

float testCarRestHeight(const TestCarOptions& o, float gravity) {
    // Each spring carries a quarter of the weight. With the defaults that is 3679 N, which
    // compresses it by 0.105 m, so the height is 0.1 + 0.145 + 0.34 ≈ 0.585 m. Compression is
    // capped at the full travel for springs too soft to hold the car.
    const float perWheel = o.mass * gravity / 4.0f;
    const float compression = std::min(o.suspensionDistance, perWheel / o.spring);
    return -o.mountHeight + (o.suspensionDistance - compression) + o.wheelRadius;
}

GameObject& buildTestCar(Engine& engine, Vec3 position, float heading, const TestCarOptions& o) {
    engine.beginBuild();
    GameObject& car = engine.createObject("TestCar");
    car.transform().setPositionAndRotation(position + Vec3{0, testCarRestHeight(o), 0},
                                           Quat::angleAxis(heading, Vec3::up()));
    auto& body = car.addComponent<Rigidbody>();
    body.mass = o.mass;
    body.angularDrag = 0.05f;
    car.addComponent<BoxCollider>().size = o.chassisSize;

    const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
        GameObject& w = engine.createObject(names[i], &car);
        // Even indices are left and the first two are front, matching the names: by default
        // WheelFR sits at x = 0.8, z = 1.3.
        const float x = (i % 2 == 0 ? -0.5f : 0.5f) * o.track;
        const float z = (i < 2 ? 0.5f : -0.5f) * o.wheelBase;
        w.transform().setLocalPosition({x, o.mountHeight, z});
        auto& wheel = w.addComponent<PhysicsWheel>();
        wheel.radius = o.wheelRadius;
        wheel.mass = o.wheelMass;
        wheel.suspensionDistance = o.suspensionDistance;
        wheel.spring = o.spring;
        wheel.damper = o.damper;
        wheel.forwardFriction.grip = o.grip;
        wheel.sidewaysFriction.grip = o.grip;
    }
    engine.endBuild();
    // Replaces the centre that would come from the chassis box; the component keeps the value even
    // if no body exists yet.
    body.setCenterOfMass(o.centerOfMass);
    return car;
}

std::array<PhysicsWheel*, 4> testCarWheels(GameObject& car) {
    std::array<PhysicsWheel*, 4> out{};
    const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i)
        if (GameObject* w = car.findChild(names[i])) out[i] = w->getComponent<PhysicsWheel>();
    return out;
}

}  // namespace ic
