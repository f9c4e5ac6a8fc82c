// The renderer drawn for real under the offscreen GL driver, checked by reading pixels back.

#include "RenderFixture.h"
#include "platform/render/kit/Kit.h"

#include <vector>

using namespace ic;
using namespace ic::test;

namespace {

// A lit box on grass seen from above and to the side, shadows falling toward the camera's right.
class SceneTest : public RenderTest {
protected:
    void SetUp() override {
        Sky sky = Sky::day();
        sky.fog = FogMode::None;
        sky.sunDirection = Vec3{-1, 1.2f, 0}.normalized();  // low in the west: shadows fall east (+X)
        renderer->setSky(sky);
        addGround();
        box = &addBox({0, 1, 0}, {2, 2, 2}, Color::hex(0xd05050));
        camera = &addCamera({0, 14, -12}, {2, 0, 0});
    }
    GameObject* box = nullptr;
    Camera* camera = nullptr;
};

}  // namespace

TEST_F(SceneTest, ShadowsDarkenTheGroundBehindABoxFromTheSun) {
    frame();
    Image lit = capture();
    keep(lit, "shadow_box");
    // Ground just east of the box (in shadow) against ground just west of it (in sun), in the image.
    auto groundAt = [&](Vec3 world) {
        Mat4 vp = camera->projectionMatrix(320.0f / 180) * camera->viewMatrix();
        Vec3 ndc = vp.transformPoint(world);
        int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * 320), y = static_cast<int>((0.5f - ndc.y * 0.5f) * 180);
        return lit.mean(x - 2, y - 2, x + 3, y + 3).luminance();
    };
    float shadowed = groundAt({2.2f, 0, 0}), sunny = groundAt({-2.5f, 0, 0}), open = groundAt({2.2f, 0, 6});
    EXPECT_LT(shadowed, sunny * 0.75f);
    EXPECT_LT(shadowed, open * 0.75f);

    renderer->setShadows(false);
    Image flat = capture();
    EXPECT_GT(flat.differingPixels(lit, 8), 80);  // the shadow is gone
}

TEST_F(SceneTest, InstancingOnAndOffDrawTheSamePicture) {
    // Many copies of one mesh and material: one batch when instanced.
    auto mesh = MeshBuilder("post").box({0, 0.5f, 0}, {0.3f, 1, 0.3f}).build();
    auto mat = Material::make("post", Color::hex(0x4060c0));
    for (int i = 0; i < 40; ++i) {
        auto& o = engine.createObject("post");
        o.transform().setPosition({-8.0f + static_cast<float>(i % 8) * 2, 0, -4.0f + static_cast<float>(i / 8) * 2});
        o.addComponent<MeshRenderer>(mesh, mat);
    }
    frame();
    Image instanced = capture();
    int instancedCalls = renderer->stats().drawCalls;
    renderer->setInstancing(false);
    Image single = capture();
    int singleCalls = renderer->stats().drawCalls;
    EXPECT_EQ(single.differingPixels(instanced, 1), 0);
    EXPECT_GE(singleCalls - instancedCalls, 2 * 39);  // the shadow pass and the camera each save 39 calls
}

TEST_F(SceneTest, ObjectsOutsideTheViewAreCulledWithoutChangingThePicture) {
    frame();
    Image before = capture();
    for (int i = 0; i < 10; ++i)
        addBox({0, 1, -40.0f - static_cast<float>(i) * 3}, {1, 1, 1}, Color::white(), "behind");
    Image after = capture();
    EXPECT_EQ(after.differingPixels(before, 0), 0);
    EXPECT_GE(renderer->stats().objectsCulled, 10);
}

TEST_F(SceneTest, DisabledAndDestroyedRenderersLeaveTheScreen) {
    frame();
    Image with = capture();
    box->getComponent<MeshRenderer>()->setEnabled(false);
    Image without = capture();
    EXPECT_GT(without.differingPixels(with, 8), 500);
    box->getComponent<MeshRenderer>()->setEnabled(true);
    EXPECT_EQ(capture().differingPixels(with, 0), 0);
    size_t count = renderer->meshRendererCount();
    engine.destroy(*box);
    frame();
    EXPECT_EQ(renderer->meshRendererCount(), count - 1);
    EXPECT_EQ(capture().differingPixels(without, 0), 0);
}

TEST_F(SceneTest, MeshEditsReachTheScreenAfterMarkChanged) {
    auto& r = *box->getComponent<MeshRenderer>();
    frame();
    Image before = capture();
    for (Vertex& v : r.mesh->vertices()) v.position.y *= 2.5f;  // a taller box
    EXPECT_EQ(capture().differingPixels(before, 0), 0);         // not uploaded yet
    r.mesh->markChanged();
    EXPECT_GT(capture().differingPixels(before, 8), 300);
}

TEST_F(SceneTest, FogTurnsDistantObjectsTowardTheFogColour) {
    Sky sky = renderer->sky();
    sky.fog = FogMode::Linear;
    sky.fogStart = 20;
    sky.fogEnd = 120;
    sky.fogColor = Color(0.5f, 0.5f, 0.5f);
    renderer->setSky(sky);
    sky.fogEnd = 105;
    renderer->setSky(sky);
    box->setActive(false);
    camera->transform().setPosition({0, 2, -10});
    camera->transform().lookAt({0, 2, 40});
    addBox({-3, 2, 0}, {2, 4, 2}, Color::hex(0xd02020), "near");
    addBox({3, 6, 100}, {12, 12, 2}, Color::hex(0xd02020), "far");  // its face 109 m away: past the fog's end
    frame();
    Image img = capture();
    keep(img, "fog");
    Mat4 vp = camera->projectionMatrix(320.0f / 180) * camera->viewMatrix();
    auto colourAt = [&](Vec3 world) {
        Vec3 ndc = vp.transformPoint(world);
        int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * 320), y = static_cast<int>((0.5f - ndc.y * 0.5f) * 180);
        return img.mean(x - 1, y - 1, x + 2, y + 2);
    };
    Rgb nearBox = colourAt({-3, 2, -1.05f}), farBox = colourAt({3, 6, 98.9f});
    EXPECT_GT(nearBox.r, 2 * nearBox.g);
    auto distToFog = [](Rgb c) { return std::abs(c.r - 128) + std::abs(c.g - 128) + std::abs(c.b - 128); };
    EXPECT_LT(distToFog(farBox), 40);
    EXPECT_GT(distToFog(nearBox), 120);
    // Without fog the far box is as bright as the near one's sunny sides.
    sky.fog = FogMode::None;
    renderer->setSky(sky);
    EXPECT_GT(capture().differingPixels(img, 10), 100);
}

TEST_F(SceneTest, NightSkyIsDarkerThanDayAndSwitchesAtRunTime) {
    camera->transform().setPosition({0, 2, 0});
    camera->transform().setRotation(Quat::euler(-25, 0, 0));  // looking up at the sky
    frame();
    Image day = capture();
    Sky daySky = renderer->sky();
    renderer->setSky(Sky::night());
    Image night = capture();
    keep(day, "sky_day");
    keep(night, "sky_night");
    float dayL = day.mean(0, 0, 320, 60).luminance(), nightL = night.mean(0, 0, 320, 60).luminance();
    EXPECT_GT(dayL, 100);
    EXPECT_LT(nightL, dayL * 0.3f);
    Rgb n = night.mean(0, 0, 320, 60);
    EXPECT_GT(n.b, n.r);  // a blue night, not a grey one
    renderer->setSky(daySky);
    EXPECT_EQ(capture().differingPixels(day, 0), 0);
}

TEST_F(SceneTest, ACornerCameraDrawsOnlyIntoItsViewport) {
    // A marker on a layer that only the map camera draws.
    auto& marker = addBox({0, 3, 0}, {4, 0.5f, 4}, Color::hex(0xffe000), "marker");
    marker.getComponent<MeshRenderer>()->layer = 2;
    camera->cullingMask = 1;
    frame();
    Image single = capture();
    auto& mapCam = engine.createObject("map_camera");
    mapCam.transform().setPosition({0, 60, 0});
    mapCam.transform().setRotation(Quat::euler(90, 0, 0));  // straight down
    Camera& map = mapCam.addComponent<Camera>();
    map.depth = 10;
    map.viewport = {0.7f, 0.6f, 0.28f, 0.36f};  // upper right, from the bottom-left corner
    map.orthographic = true;
    map.orthographicSize = 15;
    map.clear = CameraClear::SolidColor;
    map.background = Color(1, 0, 1);
    map.cullingMask = 2;
    map.fog = false;
    Image both = capture();
    keep(both, "minimap_viewport");
    // Pixel rectangle of the viewport (edges rounded to the nearest pixel), in rows from the top.
    auto px = [](float v, int size) { return static_cast<int>(std::lround(v * static_cast<float>(size))); };
    int x0 = px(0.7f, 320), x1 = px(0.7f + 0.28f, 320);
    int y1 = 180 - px(0.6f, 180), y0 = 180 - px(0.6f + 0.36f, 180);
    int changedOutside = 0, magenta = 0, yellow = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            Rgb a = both.at(x, y), b = single.at(x, y);
            bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            if (!inside) {
                changedOutside += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            } else {
                magenta += (a.r > 240 && a.g < 15 && a.b > 240) ? 1 : 0;
                yellow += (a.r > 150 && a.g > 120 && a.b < 60) ? 1 : 0;
            }
        }
    EXPECT_EQ(changedOutside, 0);
    int area = (x1 - x0) * (y1 - y0);
    EXPECT_GT(magenta, area / 2);  // the map's own background
    EXPECT_GT(yellow, 20);         // and the marker seen from above, in its middle
    EXPECT_LT(magenta + yellow, area + 1);
    EXPECT_EQ(renderer->mainCamera(), camera);  // a corner camera is never the main one
}

TEST_F(SceneTest, AScaledViewIsTheSamePictureCoarserAndFullScaleIsUntouched) {
    frame();
    Image full = capture();
    renderer->setRenderScale(RenderScaleMode::Fixed, 0.5f);
    Image half = capture();
    keep(half, "render_scale_half");
    ASSERT_EQ(half.width(), 320);
    ASSERT_EQ(half.height(), 180);
    // Edges are softer; every part of the picture keeps its colour (grass, box, shadow, sky).
    EXPECT_GT(half.differingPixels(full, 8), 200);
    for (int by = 0; by < 180; by += 45)
        for (int bx = 0; bx < 320; bx += 80) {
            Rgb a = full.mean(bx, by, bx + 80, by + 45), b = half.mean(bx, by, bx + 80, by + 45);
            EXPECT_NEAR(a.r, b.r, 6) << bx << "," << by;
            EXPECT_NEAR(a.g, b.g, 6) << bx << "," << by;
            EXPECT_NEAR(a.b, b.b, 6) << bx << "," << by;
        }
    // Following the frame time starts at full size, which is drawn straight into the window.
    renderer->setRenderScale(RenderScaleMode::Follow);
    EXPECT_EQ(capture().differingPixels(full), 0);
    renderer->setRenderScale(RenderScaleMode::Fixed, 1);
    EXPECT_EQ(capture().differingPixels(full), 0);
}

TEST_F(SceneTest, AFollowingScaleDropsUnderALoadAndComesBackWhenItPasses) {
    // The frames' real cost against budgets no frame can miss or meet: a budget of a
    // nanosecond is a load that lasts, one of ten seconds is room; every step down counts as
    // paying, so only the drawn frames' times move the scale.
    frame();
    const Image full = capture();
    RenderScaleSettings following;
    following.budget = 1e-9;
    following.gain = 1e9;
    renderer->setRenderScale(RenderScaleMode::Follow, 1, following);
    for (int i = 0; i < following.window * (following.overWindows + 1); ++i) frame();
    EXPECT_FLOAT_EQ(renderer->renderScale(), following.floor) << "at most as far as the floor, at once";
    EXPECT_GT(capture().differingPixels(full, 8), 100) << "the view is drawn smaller and stretched";
    for (int i = 0; i < 600; ++i) frame();
    EXPECT_FLOAT_EQ(renderer->renderScale(), following.floor) << "never below the floor";

    renderer->setFrameBudget(10);
    std::vector<float> climb{renderer->renderScale()};
    for (int i = 0; i < 600 && climb.back() < 1; ++i) {
        frame();
        if (renderer->renderScale() != climb.back()) climb.push_back(renderer->renderScale());
    }
    ASSERT_FLOAT_EQ(climb.back(), 1.0f);
    for (size_t k = 1; k < climb.size(); ++k)
        EXPECT_NEAR(climb[k] - climb[k - 1], following.step, 1e-4) << "one step at a time";
    EXPECT_EQ(capture().differingPixels(full), 0) << "back at full size the picture is the very same";
}

TEST_F(SceneTest, AScaledViewShowsAFilledViewWhileAScreenshotShowsThisOne) {
    // Below full scale each frame shows the view drawn two frames before (the rasteriser has
    // filled it meanwhile); a redraw for a screenshot, and a frame after undrawn ones, show
    // the view just drawn.
    renderer->setRenderScale(RenderScaleMode::Fixed, 0.5f);
    auto boxAt = [&](const Image& img) {
        // The red box against the grass: its mean column, from the left.
        long sum = 0, n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (Rgb c = img.at(x, y); c.r > 150 && c.g < 110 && c.b < 110) sum += x, ++n;
        return n ? static_cast<int>(sum / n) : -1;
    };
    auto shown = [&] { return Image{window->width(), window->height(), window->readPixels()}; };
    frame();
    const int left = boxAt(shown());
    ASSERT_GT(left, 0);
    box->transform().setPosition({6, 1, 0});
    frame();
    frame();
    EXPECT_NEAR(boxAt(shown()), left, 1) << "two frames on, the view shown is still the first";
    const int right = boxAt(capture());
    EXPECT_GT(right, left + 20) << "a screenshot shows this frame's view";
    frame();
    EXPECT_NEAR(boxAt(shown()), right, 1) << "the view of the frame that moved it, two frames later";
    box->transform().setPosition({0, 1, 0});
    engine.frame(1.0 / 60, false);
    engine.frame(1.0 / 60);
    EXPECT_NEAR(boxAt(shown()), left, 1) << "after an undrawn frame there is no view of two frames before";
}

TEST_F(SceneTest, TheCachedShadowMapMovedWithTheCameraMatchesOneDrawnAfresh) {
    // A field of static posts; the camera drives 60 m each way across the sun and along it
    // (so the sun's box moves both ways on both axes of its map, and in depth), the cached map
    // moving with it strip by strip. After each leg it is set against one drawn afresh.
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const float h = 2.0f + static_cast<float>((i * 7 + j * 3) % 5);
            GameObject& post = addBox({-60.0f + 8.0f * static_cast<float>(i), h * 0.5f,
                                       -60.0f + 8.0f * static_cast<float>(j)},
                                      {1.5f, h, 1.5f}, Color::hex(0xc8b89a), "post");
            post.getComponent<MeshRenderer>()->isStatic = true;
        }
    box->getComponent<MeshRenderer>()->isStatic = true;
    const Vec3 across{0, 0, 1}, along{1, 0, 0};  // the sun is in the west
    const std::pair<Vec3, Vec3> legs[] = {{across * -30, across},
                                          {across * 30, across * -1},
                                          {along * -30, along},
                                          {along * 30, along * -1}};
    int scrolls = 0, worst = 0;
    for (const auto& [start, leg] : legs) {
        Vec3 at = start + Vec3{0, 22, 0};
        for (int k = 0; k < 20; ++k) {
            at = at + leg * 3;
            camera->transform().setPosition(at);
            camera->transform().lookAt(at + leg * 2 + Vec3{0, -2.2f, 0});
            frame();
            scrolls += renderer->stats().staticShadowScrolls;
        }
        Image moved = capture();
        renderer->setScrollShadows(false);
        frame();
        EXPECT_EQ(renderer->stats().staticShadowRedraws, 1);
        Image fresh = capture();
        worst = std::max(worst, moved.differingPixels(fresh, 2));
        keep(moved, "shadow_scrolled");
        renderer->setShadows(false);
        EXPECT_GT(capture().differingPixels(fresh, 8), 1000) << "the posts' shadows are in view";
        renderer->setShadows(true);
        renderer->setScrollShadows(true);
        frame();
    }
    EXPECT_GE(scrolls, 8);
    // The same but for a rounding of depth here and there.
    EXPECT_LE(worst, 5);
}

TEST_F(SceneTest, MainCameraIsTheHighestActiveFullScreenOne) {
    Camera& second = addCamera({5, 5, 5}, {0, 0, 0}, "chase");
    second.depth = 3;
    EXPECT_EQ(renderer->mainCamera(), &second);
    second.gameObject().setActive(false);
    EXPECT_EQ(renderer->mainCamera(), camera);
    camera->setEnabled(false);
    EXPECT_EQ(renderer->mainCamera(), nullptr);
}

TEST_F(SceneTest, TexturesTintTheSurfaceTheyCover) {
    // A 2×2 checker of pure red and blue on a quad facing the camera.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
    auto tex = std::make_shared<Texture>(2, 2, px, "checker");
    tex->smooth = false;
    auto mat = Material::make("poster", Color::white());
    mat->texture = tex;
    mat->unlit = true;
    auto& poster = engine.createObject("poster");
    MeshBuilder b("poster");
    b.quad({-4, 0, 0}, {4, 0, 0}, {4, 8, 0}, {-4, 8, 0}, {0, 4, 1});  // faces -Z, toward the camera
    poster.addComponent<MeshRenderer>(b.build(), mat);
    poster.transform().setPosition({0, 0, -3});
    camera->transform().setPosition({0, 4, -10});
    camera->transform().lookAt({0, 4, -3});
    frame();
    Image img = capture();
    // Left and right halves of the quad show the two texels of its bottom row.
    Rgb left = img.mean(120, 120, 140, 130), right = img.mean(180, 120, 200, 130);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 40);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 40);
}

TEST(RendererWithoutWindow, LogsOnceAndDrawsNothing) {
    Engine engine{EngineConfig{"render-test", false, 1}};
    auto& r = engine.addService(std::make_unique<Renderer>(engine));
    auto& o = engine.createObject("box");
    o.addComponent<MeshRenderer>(MeshBuilder("b").box({}, {1, 1, 1}).build(), nullptr);
    o.addComponent<Camera>();
    engine.frame(1.0 / 60);
    engine.frame(1.0 / 60);
    EXPECT_FALSE(r.ready());
    int warnings = 0;
    for (auto& l : engine.log().lines())
        if (l.text.find("no GL window") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(r.meshRendererCount(), 1u);
}

TEST(RendererRegistration, ComponentsMadeBeforeTheRendererAreFound) {
    Engine engine{EngineConfig{"render-test", false, 1}};
    auto& o = engine.createObject("early");
    o.addComponent<MeshRenderer>(MeshBuilder("b").box({}, {1, 1, 1}).build(), nullptr);
    auto& off = engine.createObject("off");
    off.addComponent<MeshRenderer>(MeshBuilder("b").box({}, {1, 1, 1}).build(), nullptr);
    off.setActive(false);
    auto& r = engine.addService(std::make_unique<Renderer>(engine));
    EXPECT_EQ(r.meshRendererCount(), 1u);
    off.setActive(true);
    EXPECT_EQ(r.meshRendererCount(), 2u);
}

TEST(TextureLoading, AMissingFileIsAnErrorInTheLogAndNoTexture) {
    Log log("render-test", false);
    EXPECT_EQ(Texture::load("/nonexistent/texture.png", log), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "/nonexistent/texture.png"));
}

// Each load of a scene builds its meshes afresh; the copies the last load put on the GPU go
// with it instead of piling up until a sweep some hundreds of frames later: also the upward
// faces a map camera looking straight down draws of static meshes.
TEST_F(RenderTest, ReloadingASceneKeepsOneSetOfGpuMeshes) {
    for (bool map : {false, true}) {
        SCOPED_TRACE(map ? "map camera" : "perspective camera");
        engine.registerScene(map ? "map" : "boxes", 0, [this, map](Engine&) {
            addGround();
            Camera& cam = addCamera({0, 10, -10}, {0, 0, 0});
            if (map) {
                cam.orthographic = true;
                cam.orthographicSize = 8;
                cam.transform().setPosition({0, 40, 0});
                cam.transform().setRotation(Quat::lookRotation({0, -1, 0}, {0, 0, 1}));
            }
            for (int i = 0; i < 4; ++i)
                addBox({2.0f * static_cast<float>(i), 1, 0}, {1, 1, 1}, Color::white())
                    .getComponent<MeshRenderer>()
                    ->isStatic = true;
        });
        std::vector<size_t> counts;
        for (int load = 0; load < 8; ++load) {
            engine.loadSceneNow(map ? "map" : "boxes");
            frame();
            counts.push_back(renderer->gpuMeshCount());
        }
        EXPECT_GE(counts.front(), 5u);
        for (size_t n : counts) EXPECT_EQ(n, counts.front());
    }
}

// Static renderers take their sun shadows from a cached map and a camera looking straight down
// draws only their upward faces: neither may change a pixel, and a static caster that moves
// after all still moves its shadow.
TEST_F(SceneTest, StaticRenderersDrawTheSamePictureFromAnyCamera) {
    GameObject& wall = addBox({-3, 1.5f, 3}, {1, 3, 4}, Color::hex(0xc8b89a), "wall");
    wall.transform().setRotation(Quat::angleAxis(30, Vec3::up()));
    struct View {
        const char* name;
        bool topDown;
    };
    for (const View& v : {View{"perspective", false}, View{"top-down map", true}}) {
        SCOPED_TRACE(v.name);
        if (v.topDown) {
            camera->orthographic = true;
            camera->orthographicSize = 8;
            camera->transform().setPosition({0, 40, 0});
            camera->transform().setRotation(Quat::lookRotation({0, -1, 0}, {0, 0, 1}));
        }
        auto markAll = [&](bool on) {
            engine.forEachObject([&](GameObject& o) {
                if (auto* r = o.getComponent<MeshRenderer>()) r->isStatic = on;
            });
        };
        markAll(false);
        frame();
        Image moving = capture();
        markAll(true);
        frame();
        Image still = capture();
        EXPECT_EQ(still.differingPixels(moving, 0), 0);
        // A static caster that moves anyway: the picture is the one an unmarked box gives there.
        box->transform().setPosition({1.5f, 1, -1});
        frame();
        Image moved = capture();
        EXPECT_GT(moved.differingPixels(still, 8), 100);
        markAll(false);
        frame();
        EXPECT_EQ(capture().differingPixels(moved, 0), 0);
        box->transform().setPosition({0, 1, 0});
    }
}

// A large mesh drawn in pieces is the same surface.
TEST_F(SceneTest, AMeshInPiecesDrawsTheSamePicture) {
    auto mesh = kit::terrainMesh(60, 30, 1.5f, 3);
    auto material = Material::make("hills", Color::hex(0x6fa050));
    GameObject& whole = engine.createObject("whole");
    whole.transform().setPosition({0, 0.05f, 8});
    whole.addComponent<MeshRenderer>(mesh, material);
    frame();
    Image one = capture();
    whole.getComponent<MeshRenderer>()->setEnabled(false);
    GameObject& split = engine.createObject("split");
    split.transform().setPosition({0, 0.05f, 8});
    EXPECT_GT(kit::addMeshInPieces(split, mesh, material, 12, true), 4);
    frame();
    EXPECT_EQ(capture().differingPixels(one, 0), 0);
}

// A car's shadow drawn flat on the ground covers what its shadow in the map covered.
TEST_F(SceneTest, ACarsGroundShadowFallsWhereItsMapShadowFalls) {
    box->setActive(false);
    GameObject& car = kit::spawnPoliceCar(engine, 0);
    car.transform().setRotation(Quat::angleAxis(90, Vec3::up()));
    camera->transform().setPosition({1, 7, -7});
    camera->transform().lookAt({2, 0, 0});
    auto cars = car.getComponentsInChildren<MeshRenderer>(true);
    auto flat = [&](bool on) {
        for (MeshRenderer* r : cars) r->groundShadow = on;
        frame();
        return capture();
    };
    Image mapped = flat(false);
    Image onGround = flat(true);
    renderer->setShadows(false);
    Image none = capture();
    renderer->setShadows(true);
    keep(onGround, "ground_shadow");
    int shadowArea = none.differingPixels(mapped, 8);
    EXPECT_GT(shadowArea, 250);
    // Only the edges differ: the map's are a little soft, the flat shadow's sharp.
    EXPECT_LT(onGround.differingPixels(mapped, 8), shadowArea * 2 / 3);
}

namespace {
class SkyAndLampsTest : public RenderTest {};
}  // namespace

// The sun's disc shows wherever the sun is in view, near a corner of the picture too: the sky
// leaves the disc out only while it cannot be seen.
TEST_F(SkyAndLampsTest, TheDiscIsDrawnWhereverTheSunIsInView) {
    Camera& cam = addCamera({0, 2, 0}, {0, 2, 10});  // looking along +z
    const float aspect = 320.0f / 180, t = std::tan(cam.fieldOfView * 0.5f * kDegToRad) * 0.9f;
    const Vec3 places[] = {{0, 0.15f, 1}, {t * aspect, t, 1}, {-t * aspect, -t * 0.2f, 1}};
    for (Vec3 toSun : places) {
        Sky sky = Sky::day();
        sky.sunDirection = toSun.normalized();
        sky.sunDisc = true;
        renderer->setSky(sky);
        frame();
        Image with = capture();
        sky.sunDisc = false;
        renderer->setSky(sky);
        Image without = capture();
        Mat4 vp = cam.projectionMatrix(aspect) * cam.viewMatrix();
        Vec3 ndc = vp.transformPoint(cam.transform().position() + toSun.normalized() * 500);
        int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * 320), y = static_cast<int>((0.5f - ndc.y * 0.5f) * 180);
        ASSERT_TRUE(x >= 0 && x < 320 && y >= 0 && y < 180) << x << "," << y;
        EXPECT_GT(with.at(x, y).luminance(), without.at(x, y).luminance() + 20)
            << "sun toward " << toSun.x << "," << toSun.y;
    }
}

// A floor divided into small cells may have its lamps worked out at the cells' corners: the
// pool of light looks the same as when every pixel works it out.
TEST_F(SkyAndLampsTest, LampsAtTheCornersOfAFineFloorLightItLikeLampsAtEveryPixel) {
    renderer->setSky(Sky::night());
    MeshBuilder grid("floor");
    grid.color(Color::hex(0x808080));
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            grid.flatRect({-10 + 0.5f * static_cast<float>(i) + 0.25f, 0, -10 + 0.5f * static_cast<float>(j) + 0.25f},
                          {0.5f, 0.5f});
    auto mesh = grid.build();
    auto perPixel = Material::make("per pixel", Color::white());
    auto perVertex = Material::make("per vertex", Color::white());
    perVertex->lampsPerVertex = true;
    auto& floor = engine.createObject("floor").addComponent<MeshRenderer>(mesh, perPixel);
    auto& lamp = engine.createObject("lamp");
    lamp.transform().setPosition({0, 2, 0});
    auto& light = lamp.addComponent<Light>();
    light.type = LightType::Point;
    light.range = 7;
    light.intensity = 2;
    addCamera({0, 9, -9}, {0, 0, 0});
    frame();
    Image pixels = capture();
    floor.material = perVertex;
    Image corners = capture();
    light.setEnabled(false);
    Image dark = capture();
    keep(corners, "lamps_per_vertex");
    EXPECT_GT(pixels.differingPixels(dark, 20), 320 * 180 / 20);  // the pool is large and bright
    EXPECT_LT(corners.differingPixels(pixels, 6), 320 * 180 / 200);
}
