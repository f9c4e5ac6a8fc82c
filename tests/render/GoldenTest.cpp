// One simple scene pinned pixel for pixel: shading, shadows, fog, sky and a particle-free
// frame must not change by accident. Regenerate after a deliberate change of the look with
//   IC_UPDATE_GOLDEN=1 test_render --gtest_filter='Golden*'
// and look at the new image before committing it.

#include "RenderFixture.h"

#include <cstdlib>

using namespace ic;
using namespace ic::test;

namespace {

class GoldenTest : public RenderTest {};

const std::filesystem::path kGolden = std::filesystem::path(IC_RENDER_GOLDEN_DIR) / "simple_scene.png";

}  // namespace

TEST_F(GoldenTest, SimpleSceneMatchesTheCommittedImage) {
    Sky sky = Sky::day();
    sky.fogStart = 15;
    sky.fogEnd = 70;
    renderer->setSky(sky);
    addGround(120);
    addBox({0, 1, 0}, {2, 2, 2}, Color::hex(0xd05050));
    auto& ball = engine.createObject("ball");
    ball.transform().setPosition({3, 1, 2});
    ball.addComponent<MeshRenderer>(MeshBuilder("ball").ball({}, {1, 1, 1}, true).build(),
                                    Material::make("blue", Color::hex(0x4f78d0)));
    auto& cone = engine.createObject("cone");
    cone.transform().setPosition({-3, 0, 1});
    cone.addComponent<MeshRenderer>(MeshBuilder("cone").cone({}, 0.8f, 0, 2.2f, 7).build(),
                                    Material::make("orange", Color::hex(0xf28a2b)));
    for (int i = 0; i < 6; ++i)
        addBox({-6.0f + static_cast<float>(i) * 5, 2, 25.0f + static_cast<float>(i) * 8}, {3, 4, 3},
               Color::hex(0xe8d8b0), "far");
    addCamera({5, 5, -9}, {0, 1, 4});
    frame();
    Image img = capture();
    keep(img, "golden_candidate");
    // A render scale of 1, fixed or following from its start, draws straight into the window:
    // the same picture to the pixel as with the scale off.
    for (RenderScaleMode mode : {RenderScaleMode::Fixed, RenderScaleMode::Follow}) {
        renderer->setRenderScale(mode, 1);
        frame();
        EXPECT_EQ(capture().differingPixels(img), 0) << "scale mode " << static_cast<int>(mode);
    }

    if (const char* update = std::getenv("IC_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(img.writePng(kGolden));
        GTEST_SKIP() << "golden image written to " << kGolden;
    }
    Image golden = Image::readPng(kGolden);
    ASSERT_EQ(golden.width(), img.width()) << "missing or wrong golden image " << kGolden;
    ASSERT_EQ(golden.height(), img.height());
    // This Mesa renders identically run to run; the small allowance only absorbs a different
    // rounding in another build of the driver.
    EXPECT_LE(img.differingPixels(golden, 2), img.width() * img.height() / 1000);
}
