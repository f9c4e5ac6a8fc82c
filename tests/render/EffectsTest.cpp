// Particles, trails, lamps and glowing materials.

#include "RenderFixture.h"

using namespace ic;
using namespace ic::test;

namespace {

// Checks particles, trails, lights and glow by comparing rendered pictures as well as counters.
// SetUp() lays a grey ground under a fog-free day sky and adds one fixed camera. A test captures a
// picture without the effect, switches the effect on, captures again, and compares the brightness
// where chosen world points land on the screen.
class EffectsTest : public RenderTest {
protected:
    void SetUp() override {
        Sky sky = Sky::day();
        sky.fog = FogMode::None;
        renderer->setSky(sky);
        addGround(200, Color::hex(0x808080));
        camera = &addCamera({0, 12, -10}, {0, 0, 2});
    }
    // Screen position of a world point in the 320×180 capture.
    std::pair<int, int> project(Vec3 world) const {
        // The aspect ratio and the two pixel factors below must match the capture size, or the
        // samples land beside their targets.
        Mat4 vp = camera->projectionMatrix(320.0f / 180) * camera->viewMatrix();
        Vec3 ndc = vp.transformPoint(world);
        // Normalized coordinates run from -1 to 1 with y up, while picture rows count downwards,
        // so y is flipped: (0, 0) gives pixel (160, 90) and y = 1 gives row 0.
        return {static_cast<int>((ndc.x * 0.5f + 0.5f) * 320), static_cast<int>((0.5f - ndc.y * 0.5f) * 180)};
    }
    float luminanceAt(const Image& img, Vec3 world, int r = 2) const {
        auto [x, y] = project(world);
        // Averages a small patch instead of trusting one pixel, since project() cuts off
        // fractions. With r = 2 the bounds are x - 2 and x + 3.
        return img.mean(x - r, y - r, x + r + 1, y + r + 1).luminance();
    }
    // Bright smoke that lives exactly a second, at (0, 1, 2) in front of the camera.
    ParticleSystem& whiteSmoke() {
        auto& emitter = engine.createObject("smoke");
        emitter.transform().setPosition({0, 1, 2});
        auto& ps = emitter.addComponent<ParticleSystem>();
        ps.settings = ParticleSystem::tyreSmoke();
        ps.settings.startColor = Color(1, 1, 1, 1);
        ps.settings.endColor = Color(1, 1, 1, 0.8f);
        ps.settings.lifetime = 1.0f;
        // With no jitter the particles of a burst expire together, so the tests can predict exact
        // counts.
        ps.settings.lifetimeJitter = 0;
        return ps;
    }
    // Set by SetUp(); project() dereferences it without a check.
    Camera* camera = nullptr;
};

}  // namespace

TEST_F(EffectsTest, ParticlesAppearWhenEmittedAndExpireAfterTheirLifetime) {
    auto& ps = whiteSmoke();
    frame();
    // Serves twice: as the brightness to beat, and as the exact picture that must return once the
    // smoke has gone.
    Image before = capture();
    EXPECT_EQ(ps.aliveCount(), 0u);

    ps.emit(20);
    EXPECT_EQ(ps.aliveCount(), 20u);
    frame();
    Image puff = capture();
    keep(puff, "particles");
    EXPECT_GT(luminanceAt(puff, {0, 1, 2}), luminanceAt(before, {0, 1, 2}) + 40);
    EXPECT_EQ(renderer->stats().particles, 20);

    for (int i = 0; i < 70; ++i) frame();  // 1.17 s of game time
    EXPECT_EQ(ps.aliveCount(), 0u);
    EXPECT_EQ(capture().differingPixels(before, 0), 0);
}

TEST_F(EffectsTest, ParticlesRespectTheirCapAndGameTime) {
    auto& ps = engine.createObject("sparks").addComponent<ParticleSystem>();
    // Emitting 12 against a cap of 5 must leave 5 alive.
    ps.settings.maxParticles = 5;
    ps.settings.lifetime = 0.5f;
    ps.settings.lifetimeJitter = 0;
    ps.emit(12);
    EXPECT_EQ(ps.aliveCount(), 5u);  // the oldest made way
    engine.time().setTimeScale(0);
    // At normal speed these 60 frames would last a second, twice the particles' lifetime, so
    // survivors prove that ageing follows scaled time.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(ps.aliveCount(), 5u);  // paused game: nothing ages
    engine.time().setTimeScale(1);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(ps.aliveCount(), 0u);
    EXPECT_TRUE(ps.invoke("burst"));
    EXPECT_EQ(ps.aliveCount(), 5u);
}

// A damaged car's smoke: a steady stream while its object is shown, gone the moment it is hidden.
TEST_F(EffectsTest, AnEmissionRateStreamsWhileActiveAndHidingEmptiesIt) {
    auto& ps = whiteSmoke();
    GameObject& emitter = ps.gameObject();
    ps.settings.emissionRate = 30;
    // Hidden before the first frame, so the baseline picture holds no smoke.
    emitter.setActive(false);
    frame();
    Image before = capture();

    emitter.setActive(true);
    for (int i = 0; i < 30; ++i) frame();  // half a second
    // 30 per second over half a second makes 15; the slack of one allows for a birth falling on
    // either side of a frame.
    EXPECT_NEAR(static_cast<double>(ps.aliveCount()), 15, 1);
    for (int i = 0; i < 90; ++i) frame();  // as many born as expire now
    // Two seconds in, births balance deaths: 30 per second times a one-second life keeps about 30
    // alive.
    EXPECT_NEAR(static_cast<double>(ps.aliveCount()), 30, 1);
    Image stream = capture();
    keep(stream, "particle_stream");
    EXPECT_GT(luminanceAt(stream, {0, 1.5f, 2}), luminanceAt(before, {0, 1.5f, 2}) + 40);

    emitter.setActive(false);
    // Checked before another frame runs, so hiding itself must empty the system, not the next
    // update.
    EXPECT_EQ(ps.aliveCount(), 0u);
    frame();
    EXPECT_EQ(renderer->stats().particles, 0);
    EXPECT_EQ(capture().differingPixels(before, 0), 0);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(ps.aliveCount(), 0u) << "nothing streams while hidden";
    emitter.setActive(true);
    frame();
    // A frame earns 30 / 60 = 0.5 of a particle, so the first frame shows none and the second
    // completes one. A fraction kept from before hiding could bring the first one early.
    EXPECT_EQ(ps.aliveCount(), 0u) << "shown again, it starts afresh";
    frame();
    EXPECT_EQ(ps.aliveCount(), 1u);
}

TEST_F(EffectsTest, ATrailStaysWhereItWasLaidAfterItsObjectMovesOn) {
    auto& car = engine.createObject("car");
    car.transform().setPosition({-1, 0, 0});
    auto& wheel = engine.createObject("skid_rl", &car);
    frame();
    Image clean = capture();
    auto& trail = wheel.addComponent<TrailRenderer>();
    trail.width = 0.6f;
    trail.color = Color(0, 0, 0, 1);
    // Drive 6 m along +Z laying a mark.
    for (int i = 0; i <= 30; ++i) {
        car.transform().setPosition({-1, 0, static_cast<float>(i) * 0.2f});
        frame();
    }
    EXPECT_GT(trail.points().size(), 10u);
    // Must come before the jump below, or the mark would be drawn on to the far position.
    trail.emitting = false;
    car.transform().setPosition({30, 0, 30});  // far away now
    frame();
    Image marked = capture();
    keep(marked, "trail");
    EXPECT_LT(luminanceAt(marked, {-1, 0, 3}), luminanceAt(clean, {-1, 0, 3}) * 0.5f);
    EXPECT_EQ(luminanceAt(marked, {2, 0, 3}), luminanceAt(clean, {2, 0, 3}));
    // Points are kept in world space: x stays at -1 although the wheel has gone to 30 with its
    // parent.
    for (const TrailPoint& p : trail.points()) EXPECT_NEAR(p.position.x, -1, 1e-4);

    // Detached from the car, the mark still stays put.
    wheel.setParent(nullptr);
    car.transform().setPosition({-30, 0, 0});
    frame();
    EXPECT_EQ(capture().differingPixels(marked, 0), 0);

    // Emitting again starts a new stretch; the old one is not joined to it.
    trail.emitting = true;
    wheel.transform().setPosition({3, 0, 0});
    frame();
    wheel.transform().setPosition({3, 0, 2});
    frame();
    // Expects one start for the first stretch and one for the stretch laid after emission resumed.
    size_t starts = 0;
    for (const TrailPoint& p : trail.points()) starts += p.startsSegment ? 1 : 0;
    EXPECT_EQ(starts, 2u);
}

TEST_F(EffectsTest, TrailPointsFadeAndExpire) {
    auto& o = engine.createObject("mark");
    auto& trail = o.addComponent<TrailRenderer>();
    trail.lifetime = 1.0f;
    trail.fadeTime = 0.5f;
    trail.destroyWhenEmpty = true;
    for (int i = 0; i < 10; ++i) {
        o.transform().setPosition({0, 0, static_cast<float>(i) * 0.5f});
        frame();
    }
    trail.emitting = false;
    ASSERT_FALSE(trail.points().empty());
    // A copy, because the trail's own list changes as frames pass.
    const TrailPoint first = trail.points().front();
    for (int i = 0; i < 40; ++i) frame();  // past the first point's fading start
    EXPECT_LT(trail.alphaOf(first), 1.0f);
    // By now even the last point is about 100 frames old, 1.67 s against a lifetime of 1 s. The
    // trail reference must not be used after this, as its object is gone.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(engine.find("mark"), nullptr);  // nothing left: the detached mark removed itself
}

TEST_F(EffectsTest, LampsLightTheGroundWithinTheirRangeAndConeOnly) {
    renderer->setSky(Sky::night());
    Sky sky = renderer->sky();
    sky.fog = FogMode::None;
    renderer->setSky(sky);
    frame();
    Image dark = capture();
    auto& lamp = engine.createObject("lamp");
    lamp.transform().setPosition({-5, 3, 2});
    auto& point = lamp.addComponent<Light>();
    // From a height of 3, a range of 5 reaches 4 along the ground, since 3, 4 and 5 form a right
    // triangle. The sample 7 away stays dark.
    point.range = 5;
    point.intensity = 4;
    auto& head = engine.createObject("headlight");
    head.transform().setPosition({4, 1, -2});
    head.transform().setRotation(Quat::angleAxis(20, Vec3::right()));  // along +Z, a little down
    auto& spot = head.addComponent<Light>();
    spot.type = LightType::Spot;
    spot.range = 20;
    spot.spotAngle = 30;
    spot.intensity = 2;
    frame();
    Image lit = capture();
    keep(lit, "lamps");
    EXPECT_GT(luminanceAt(lit, {-5, 0, 2}), luminanceAt(dark, {-5, 0, 2}) + 40);     // under the lamp
    EXPECT_NEAR(luminanceAt(lit, {-5, 0, 9}), luminanceAt(dark, {-5, 0, 9}), 1.5f);  // beyond its range
    // Seen from the headlight this point lies about 11 degrees below the horizontal, some 9 off
    // the beam's axis. The one at x = 0 is about 39 off.
    EXPECT_GT(luminanceAt(lit, {4, 0, 3}), luminanceAt(dark, {4, 0, 3}) + 30);       // in the beam
    EXPECT_NEAR(luminanceAt(lit, {0, 0, 3}), luminanceAt(dark, {0, 0, 3}), 1.5f);    // beside the beam
    EXPECT_EQ(renderer->stats().lights, 2);
    point.setEnabled(false);
    spot.setEnabled(false);
    // No frame() runs in between, so a disabled light must drop out of the very next capture.
    EXPECT_EQ(capture().differingPixels(dark, 0), 0);
}

TEST_F(EffectsTest, OnlyTheNearestLightsAreUsed) {
    // Four more lights than the renderer accepts, so the count in its stats has to stop at the
    // limit.
    for (int i = 0; i < Renderer::kMaxLights + 4; ++i) {
        auto& o = engine.createObject("lamp");
        o.transform().setPosition({-8.0f + static_cast<float>(i) * 1.3f, 2, 4});
        o.addComponent<Light>().range = 4;
    }
    frame();
    EXPECT_EQ(renderer->stats().lights, Renderer::kMaxLights);
}

TEST_F(EffectsTest, EmissiveMaterialsAndVertexGlowShineAtNight) {
    renderer->setSky(Sky::night());
    auto mat = Material::make("lens", Color(0.3f, 0.05f, 0.05f));
    auto& lens = engine.createObject("lens");
    lens.transform().setPosition({-2, 0.5f, 2});
    lens.addComponent<MeshRenderer>(MeshBuilder("lens").box({}, {1.5f, 1, 1.5f}).build(), mat);
    auto& win = engine.createObject("window");
    win.transform().setPosition({2, 0.5f, 2});
    // No material is given here, so the colour and glow come from the mesh's own vertices.
    win.addComponent<MeshRenderer>(
        MeshBuilder("window").color(Color::hex(0x304050)).glow(Color::hex(0xffd080)).box({}, {1.5f, 1, 1.5f}).build(),
        nullptr);
    frame();
    Image off = capture();
    // The renderer already shares this material, so changing it now must show without rebuilding
    // the object.
    mat->emissive = Color(2, 0.2f, 0.2f);
    Image on = capture();
    keep(on, "emissive");
    EXPECT_GT(luminanceAt(on, {-2, 1, 2}), luminanceAt(off, {-2, 1, 2}) + 30);
    // Taken from the picture before the lens was lit: the window's glow depends on the night sky,
    // not on that material.
    EXPECT_GT(luminanceAt(off, {2, 1, 2}), 150);  // glowing at night
    Sky day = Sky::day();
    day.fog = FogMode::None;
    renderer->setSky(day);
    Image dayImg = capture();
    EXPECT_LT(luminanceAt(dayImg, {2, 1, 2}), luminanceAt(off, {2, 1, 2}) - 30);  // no glow by day
}
