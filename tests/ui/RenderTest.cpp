// What the UI looks like: a menu panel with text, a field, buttons and a bar over the HUD's
// driving controls, drawn through the offscreen GL driver.

#include "UiFixture.h"
#include "platform/core/Log.h"
#include "platform/ui/Painter.h"

#include <cstdlib>
#include <filesystem>

using namespace ic;
using namespace ic::test;
using ui::Anchor;
using ui::Color;
using ui::Place;

namespace {

struct Pixel {
    int r, g, b;
};

Pixel at(const std::vector<uint8_t>& rgba, int width, Vec2 p) {
    size_t i = (static_cast<size_t>(p.y) * width + static_cast<size_t>(p.x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

bool near(Pixel p, Color c, int tolerance) {
    return std::abs(p.r - int(c.r * 255)) <= tolerance && std::abs(p.g - int(c.g * 255)) <= tolerance &&
           std::abs(p.b - int(c.b * 255)) <= tolerance;
}

// Counts pixels in a rect that are close to white (glyphs on a dark ground).
int brightPixels(const std::vector<uint8_t>& rgba, int width, ui::Rect r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
        for (int x = int(r.x); x < int(r.right()); ++x) {
            Pixel p = at(rgba, width, {float(x), float(y)});
            if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
        }
    return n;
}

struct MenuScene {
    GameObject* canvas;
    ui::Label* title;
    ui::Button* play;
    ui::Button* locked;
    ui::Bar* bar;
};

MenuScene buildMenu(UiWorld& w) {
    MenuScene m;
    // The HUD below, the menu on top of it.
    auto& hud = ui::addCanvas(w.engine, "HUD", {1280, 720}, 0);
    ui::addSteeringWheel(hud, "Wheel", Place::at(Anchor::BottomLeft, {40, -30}, {230, 230}));
    ui::addPedal(hud, "Brake", -1, Place::at(Anchor::BottomRight, {-170, -30}, {110, 150}), "BRAKE");
    auto& gas = ui::addPedal(hud, "Gas", 1, Place::at(Anchor::BottomRight, {-40, -30}, {110, 190}), "GAS");
    gas.setPressed(true);
    ui::addTouchButton(hud, "Nitro", "N₂O", Place::at(Anchor::BottomRight, {-60, -250}, {90, 90}));
    auto& timer = ui::addLabel(hud, "Timer", "0:47", 44, Place::at(Anchor::Top, {0, 16}, {240, 56}));
    timer.font = ui::FontStyle::Bold;
    timer.shadowColor = Color(0, 0, 0, 0.6f);
    auto& countdown = ui::addBar(hud, "Countdown", Place::at(Anchor::Top, {0, 76}, {420, 18}), 0.22f);
    countdown.warningBelow = 0.25f;

    m.canvas = &ui::addCanvas(w.engine, "Menu", {1280, 720}, 10);
    auto& panel = ui::addPanel(*m.canvas, "Panel", Place::at(Anchor::Center, {0, 30}, {560, 470}));
    GameObject& p = panel.gameObject();
    m.title = &ui::addLabel(p, "Title", "Interceptor", 54, Place::at(Anchor::Top, {0, 26}, {520, 70}));
    m.title->font = ui::FontStyle::Bold;
    auto& sub = ui::addLabel(p, "Subtitle", "Level 7 · Downtown pursuit — catch 2 suspects before the timer runs out.",
                             21, Place::at(Anchor::Top, {0, 98}, {480, 60}));
    sub.wrap = true;
    sub.color = Color::hex(0xB8C2D0);
    ui::addInputField(p, "Name", "Officer name", Place::at(Anchor::Top, {0, 172}, {440, 58}));
    m.play = &ui::addButton(p, "Play", "PLAY", Place::at(Anchor::Top, {0, 252}, {440, 70}), 32);
    m.locked = &ui::addButton(p, "Garage", "Garage  ★★☆", Place::at(Anchor::Top, {-113, 342}, {214, 60}), 24);
    m.locked->interactable = false;
    auto& settings = ui::addButton(p, "Settings", "Settings", Place::at(Anchor::Top, {113, 342}, {214, 60}), 24);
    settings.normalColor = Color::hex(0x3A4556);
    settings.pressedColor = Color::hex(0x2A3342);
    m.bar = &ui::addBar(p, "Progress", Place::at(Anchor::Bottom, {0, -22}, {440, 14}), 0.65f);
    return m;
}

TEST(UiRender, AMenuPanelWithTextAndButtonsDrawsCleanly) {
    UiWorld w(1280, 720);
    ASSERT_TRUE(w.window->hasGl());
    w.window->setClearColor(0.32f, 0.45f, 0.55f);
    MenuScene m = buildMenu(w);
    w.frame();
    // Fingers hold the wheel an eighth of a turn to the right, the nitrous button and the
    // play button (the pressed looks); then the field is tapped and typed in.
    GameObject& wheel = *w.engine.find("Wheel");
    w.ui->pointer(wheel, true, {0.5f, 0.05f});
    w.ui->pointer(wheel, true, {0.85f, 0.15f});
    w.ui->pointer(*w.engine.find("Nitro"), true);
    ASSERT_TRUE(w.ui->pointer(m.play->gameObject(), true, {0.5f, 0.5f}));
    GameObject& name = *w.engine.find("Name");
    ASSERT_EQ(w.ui->click(name), &name);
    w.input->textEvent("Dana Whitlock");
    w.frame();

    const char* out = std::getenv("IC_UI_SCREENSHOT");
    std::filesystem::path file = out ? out : (std::filesystem::temp_directory_path() / "ui_panel.png");
    ASSERT_TRUE(w.window->screenshot(file));
    auto rgba = w.window->readPixels();
    const int W = w.window->width();

    // The title is drawn: white glyph pixels in its box, and none in the panel's empty margin.
    ui::Rect title = *w.ui->elementRect(m.title->gameObject());
    EXPECT_GT(brightPixels(rgba, W, title), 400);
    ui::Rect panel = *w.ui->elementRect(*w.engine.find("Panel"));
    EXPECT_EQ(brightPixels(rgba, W, {panel.x + 4, panel.y + 150, 30, 60}), 0);

    // Button faces: the pressed one in its pressed colour, the locked one greyed out.
    ui::Rect play = *w.ui->elementRect(m.play->gameObject());
    Pixel face = at(rgba, W, {play.x + 30, play.center().y});
    EXPECT_TRUE(near(face, m.play->pressedColor, 40)) << face.r << "," << face.g << "," << face.b;
    ui::Rect locked = *w.ui->elementRect(m.locked->gameObject());
    Pixel grey = at(rgba, W, {locked.x + 20, locked.center().y});
    EXPECT_LT(std::abs(grey.r - grey.b), 30) << grey.r << "," << grey.g << "," << grey.b;

    // The countdown bar below its threshold fills in the warning colour.
    ui::Rect bar = *w.ui->elementRect(*w.engine.find("Countdown"));
    Pixel fill = at(rgba, W, {bar.x + 20, bar.center().y});
    EXPECT_GT(fill.r, 200);
    EXPECT_LT(fill.g, 110);
    // A handful of draw calls for the whole UI.
    EXPECT_LT(w.ui->lastDrawCalls(), 120);
}

TEST(UiRender, WithoutItsFontTheUiStillLaysOutAndTakesTapsAndSaysWhy) {
    ui::UiConfig config;
    config.fontDirs = {"/nonexistent/fonts"};
    config.systemFonts = false;
    UiWorld w(640, 360, config);
    MenuScene m = buildMenu(w);
    int clicks = 0;
    m.play->onClick = [&] { ++clicks; };
    w.frame();
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "DejaVuSans.ttf' not found"));
    EXPECT_TRUE(w.engine.log().contains("fonts-dejavu-core"));
    EXPECT_EQ(w.ui->click(m.play->gameObject()), &m.play->gameObject());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(w.window->screenshot(std::filesystem::temp_directory_path() / "ui_nofont.png"));
    EXPECT_EQ(m.title->preferredSize().x, 0);
}

TEST(UiRender, GlyphsFirstUsedAfterTheAtlasWasSentLookTheSameAsFromTheStart) {
    // Glyphs are drawn into the atlas when first asked for: one that comes later (a score that
    // changes) must reach the screen exactly as if it had been there from the first frame.
    auto draw = [](const char* laterText, bool laterFromTheStart) {
        UiWorld w(640, 360);
        w.window->setClearColor(0, 0, 0);
        auto& canvas = ui::addCanvas(w.engine, "C", {640, 360});
        auto& first = ui::addLabel(canvas, "First", "IL", 60, Place::at(Anchor::Left, {20, 0}, {200, 80}));
        first.font = ui::FontStyle::Bold;
        auto& later = ui::addLabel(canvas, "Later", laterFromTheStart ? laterText : "", 60,
                                   Place::at(Anchor::Right, {-20, 0}, {300, 80}));
        later.font = ui::FontStyle::Bold;
        w.frame();
        later.text = laterText;
        w.frame();
        ui::Rect r = *w.ui->elementRect(later.gameObject());
        auto rgba = w.window->readPixels();
        std::vector<uint8_t> box;
        for (int y = int(r.y); y < int(r.bottom()); ++y)
            for (int x = int(r.x); x < int(r.right()); ++x) box.push_back(rgba[(static_cast<size_t>(y) * 640 + x) * 4]);
        return std::pair{brightPixels(rgba, 640, r), box};
    };
    auto [lateBright, late] = draw("WAVE", false);
    auto [earlyBright, early] = draw("WAVE", true);
    EXPECT_GT(lateBright, 300);
    EXPECT_TRUE(late == early) << "the glyph drawn later differs from the one drawn at the start";
}

TEST(UiRender, TextAtItsBakedSizeIsReadUnfilteredAndMagnifiedTextFiltered) {
    // At its baked size each texel of a glyph lands on one pixel, so the nearest texel is the
    // filtered value; above the largest baked size the atlas is magnified and must be filtered.
    Log log("painter-test", false);
    ui::TextureStore textures(log);
    ui::FontLibrary fonts(log, textures, {}, true);
    ui::Painter painter(fonts, textures);
    painter.begin();
    painter.text({0, 0, 400, 60}, "Pursuit", ui::TextStyle{.pixelSize = 40});
    painter.text({0, 100, 1200, 300}, "Big", ui::TextStyle{.pixelSize = 200});
    int exact = 0, magnified = 0;
    for (const ui::UiBatch& b : painter.batches()) {
        ASSERT_EQ(b.kind, ui::BatchKind::Glyph);
        (b.texelPerPixel ? exact : magnified) += static_cast<int>(b.quadCount);
    }
    EXPECT_EQ(exact, 7);
    EXPECT_EQ(magnified, 3);
}

TEST(UiRender, TextIsMeasuredTheSameAtEveryScale) {
    UiWorld w;
    auto& canvas = ui::addCanvas(w.engine, "C");
    auto& label = ui::addLabel(canvas, "L", "Pursuit", 40, Place::at(Anchor::Center, {0, 0}, {400, 60}));
    Vec2 size = label.preferredSize();
    EXPECT_GT(size.x, 100);
    EXPECT_LT(size.x, 200);
    EXPECT_NEAR(size.y, 40 * 1.164f, 3);
    // Wrapping at a narrow width breaks it onto more lines, none wider than asked.
    label.text = "Catch the red car before it reaches the harbour";
    Vec2 wrapped = label.preferredSize(200);
    EXPECT_LE(wrapped.x, 200);
    EXPECT_GT(wrapped.y, 3 * 40);
}

}  // namespace

namespace {

TEST(UiRender, ImagesDrawTheirTextureAndElementsFadeWithTheirAlpha) {
    UiWorld w(320, 180);
    w.window->setClearColor(0, 0, 0);
    // A 2x1 texture: red on the left, blue on the right.
    w.ui->textures().create("flag", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    auto& canvas = ui::addCanvas(w.engine, "C", {320, 180});
    auto& flag = ui::addImage(canvas, "Flag", Color::white(), Place::at(Anchor::TopLeft, {0, 0}, {200, 100}));
    flag.texture = "flag";
    auto& faded = ui::addImage(canvas, "Faded", Color::white(), Place::at(Anchor::TopLeft, {220, 0}, {100, 100}));
    faded.gameObject().getComponent<ui::RectTransform>()->alpha = 0.5f;
    w.frame();
    auto rgba = w.window->readPixels();
    EXPECT_TRUE(near(at(rgba, 320, {20, 50}), Color(1, 0, 0), 8));
    EXPECT_TRUE(near(at(rgba, 320, {180, 50}), Color(0, 0, 1), 8));
    EXPECT_TRUE(near(at(rgba, 320, {270, 50}), Color(0.5f, 0.5f, 0.5f), 4));

    // A file that is not there: said in the log; the image falls back to its colour.
    EXPECT_EQ(w.ui->textures().load("badge", "/nonexistent/badge.png"), nullptr);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "could not be read from '/nonexistent/badge.png'"));
    flag.texture = "badge";
    flag.color = Color(0, 1, 0);
    w.frame();
    rgba = w.window->readPixels();
    EXPECT_TRUE(near(at(rgba, 320, {20, 50}), Color(0, 1, 0), 8));
}

}  // namespace
