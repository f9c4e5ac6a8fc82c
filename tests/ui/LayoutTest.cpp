// Anchored layout: the same canvas laid out on screens of different sizes and shapes.

#include "UiFixture.h"

#include <cmath>

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Place;
using ui::Rect;

namespace {

// Compares the pixel rects of anchored elements with rects worked out by hand from their offsets
// and sizes in reference units. The parameterised test builds one HUD per Screen, runs a frame so
// that the layout exists, then checks each rect through expectRect. Two further tests take the
// canvas scale formula and an element's own scale separately.
struct Screen {
    int width, height;
    float scale;  // expected pixels per reference unit, canvas matching the height
};

class AnchorLayout : public ::testing::TestWithParam<Screen> {};

// The tolerance of a hundredth of a pixel absorbs float rounding from scales such as 768/720.
void expectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 0.01) << what;
    EXPECT_NEAR(got.y, want.y, 0.01) << what;
    EXPECT_NEAR(got.w, want.w, 0.01) << what;
    EXPECT_NEAR(got.h, want.h, 0.01) << what;
}

TEST_P(AnchorLayout, ElementsKeepTheirAnchorsAndMarginsAtEveryScreenSize) {
    const Screen sc = GetParam();
    UiWorld world(sc.width, sc.height);
    ASSERT_EQ(world.window->width(), sc.width);
    const float W = static_cast<float>(sc.width), H = static_cast<float>(sc.height), s = sc.scale;

    auto& canvas = ui::addCanvas(world.engine, "HUD");
    auto& topLeft = ui::addElement(canvas, "TopLeft", Place::at(Anchor::TopLeft, {24, 24}, {200, 60}));
    auto& bottomRight = ui::addElement(canvas, "BottomRight", Place::at(Anchor::BottomRight, {-24, -24}, {200, 60}));
    auto& inner = ui::addImage(bottomRight, "Inner", ui::Color::white(), Place::at(Anchor::Center, {0, 0}, {100, 20}));
    auto& margins = ui::addElement(canvas, "Margins", Place::fillParent(10, 20, 30, 40));
    auto& topBar = ui::addElement(canvas, "TopBar");
    auto& bar = *topBar.getComponent<ui::RectTransform>();
    // The x anchors span the parent, so size.x is added to its width: -40 with a centred pivot
    // leaves 20 units on each side. The y anchors coincide at the top, so size.y is the plain
    // height.
    bar.anchorMin = {0, 0};
    bar.anchorMax = {1, 0};
    bar.pivot = {0.5f, 0};
    bar.position = {0, 10};
    bar.size = {-40, 80};
    world.frame();

    auto rectOf = [](GameObject& o) { return o.getComponent<ui::RectTransform>()->screenRect(); };
    EXPECT_NEAR(canvas.getComponent<ui::Canvas>()->scale(), s, 1e-4);
    expectRect(rectOf(topLeft), {24 * s, 24 * s, 200 * s, 60 * s}, "top left");
    // At 1280x720 this is x 1056, y 636: the 24 margin plus the element's own 200 by 60, taken
    // from the far edges.
    expectRect(rectOf(bottomRight), {W - 224 * s, H - 84 * s, 200 * s, 60 * s}, "bottom right");
    // Centring 100x20 in 200x60 moves it in by 50 and 20, hence 224 - 50 = 174 and 84 - 20 = 64.
    expectRect(rectOf(inner.gameObject()), {W - 174 * s, H - 64 * s, 100 * s, 20 * s}, "centred in its parent");
    expectRect(rectOf(margins), {10 * s, 20 * s, W - 40 * s, H - 60 * s}, "stretched with margins");
    expectRect(rectOf(topBar), {20 * s, 10 * s, W - 40 * s, 80 * s}, "stretched along the top");
    // Hidden or not, automation finds the same rect, and taps land where it says.
    expectRect(*world.ui->elementRect(inner.gameObject()), rectOf(inner.gameObject()), "element rect");
    // Margins covers this spot and was added later, yet Inner gets the tap: an element without a
    // widget does not catch it.
    EXPECT_EQ(world.ui->click(inner.gameObject()), &inner.gameObject());
}

INSTANTIATE_TEST_SUITE_P(Screens, AnchorLayout,
                         ::testing::Values(Screen{1280, 720, 1.0f}, Screen{1920, 1080, 1.5f},
                                           Screen{1024, 768, 768.0f / 720.0f}, Screen{2400, 1080, 1.5f}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(CanvasScale, BlendsWidthAndHeightRatiosOrKeepsPixelsFixed) {
    Engine engine(EngineConfig{"ui", false, 1});
    auto& c = engine.createObject("c").addComponent<ui::Canvas>();
    struct Case {
        float match, w, h, want;
    };
    // For 1024x768 the width ratio is 1024/1280 = 0.8 and the height ratio 768/720 = 1.067. A
    // match of 0 or 1 picks one of them; 0.5 gives their geometric mean, about 0.924.
    for (Case k : {Case{1, 1920, 1080, 1.5f}, Case{0, 1024, 768, 0.8f},
                   Case{0.5f, 1024, 768, std::sqrt(0.8f * 768 / 720.0f)}, Case{0.5f, 2560, 720, std::sqrt(2.0f)}}) {
        c.match = k.match;
        EXPECT_NEAR(c.scaleFor(k.w, k.h), k.want, 1e-4) << k.w << "x" << k.h << " match " << k.match;
    }
    // In this mode the screen size drops out and pixelScale is the result.
    c.scaleMode = ui::CanvasScale::ConstantPixels;
    c.pixelScale = 2;
    EXPECT_FLOAT_EQ(c.scaleFor(1920, 1080), 2);
}

TEST(ElementScale, TheObjectsScaleGrowsItAboutItsPivot) {
    UiWorld world;
    auto& canvas = ui::addCanvas(world.engine, "HUD");
    auto& e = ui::addElement(canvas, "Pop", Place::at(Anchor::TopLeft, {100, 100}, {100, 50}));
    // Growing about the centre instead would put the corner at 50, 75.
    e.transform().setLocalScale({2, 2, 1});
    world.frame();
    // The pivot is the top-left corner here, so the element grows right and down from it.
    expectRect(e.getComponent<ui::RectTransform>()->screenRect(), {100, 100, 200, 100}, "scaled");
}

}  // namespace
