// What the test drive looks like: the police car from the chase camera, the on-screen controls
// and the minimap with the getaway cars on it, drawn through the offscreen GL driver.

#include "VehicleFixture.h"

#include "platform/minimap/Minimap.h"
#include "platform/render/Render.h"
#include "platform/ui/Ui.h"
#include "platform/window/Window.h"
#include "scenes/testdrive/TestDrive.h"

#include <cstdlib>
#include <filesystem>

using namespace ic;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// Share of pixels in a rect that differ from `c` by more than `tolerance` in some channel.
double differing(const std::vector<uint8_t>& rgba, int width, ui::Rect r, Rgb c, int tolerance) {
    int n = 0, total = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y)
        for (int x = int(r.x); x < int(r.right()); ++x, ++total) {
            Rgb p = pixel(rgba, width, x, y);
            if (std::abs(p.r - c.r) > tolerance || std::abs(p.g - c.g) > tolerance || std::abs(p.b - c.b) > tolerance)
                ++n;
        }
    return total ? double(n) / total : 0;
}

TEST(TestDriveScreenshot, TheCarFromTheChaseCameraWithControlsAndMinimap) {
    Engine engine(EngineConfig{"testdrive", false, 1});
    auto& window = engine.addService(
        std::make_unique<Window>(engine, WindowConfig{true, 1280, 720, "test drive", false}));
    if (!window.hasGl()) GTEST_SKIP() << "no GL here";
    auto& input = engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
    engine.addService(std::make_unique<PhysicsWorld>(engine));
    engine.addService(std::make_unique<Renderer>(engine));
    auto& ui = engine.addService(std::make_unique<ui::UiService>(engine));
    engine.registerScene("testdrive", 0, buildTestDrive);
    ASSERT_TRUE(engine.loadSceneNow("testdrive"));
    EXPECT_FALSE(engine.log().contains(LogLevel::Error, ""));

    // Into the first bend behind the getaway cars. The circuit's route driver takes the wheel
    // so the picture is the same every run; fingers rest on the gas and the right arrow.
    GameObject& player = *engine.find("PlayerCar");
    player.getComponent<PlayerCarInput>()->setEnabled(false);
    auto& autopilot = player.addComponent<RouteDriver>();
    autopilot.setRoute(engine.find("CircuitRoute")->getComponent<Route>());
    autopilot.maxSpeed = 120;
    autopilot.laneOffset = 3;
    auto* controls = engine.find("canGroup")->getComponent<CarControls>();
    // Software GL is the slow part: the cameras rest until the picture is taken.
    auto cameras = std::vector<Camera*>{engine.find("rc_Camera")->getComponent<Camera>(),
                                        engine.find("MinimapCamera")->getComponent<Camera>()};
    for (auto* c : cameras) c->setEnabled(false);
    for (int i = 0; i < 440; ++i) engine.frame(0.02);
    for (auto* c : cameras) c->setEnabled(true);
    ASSERT_TRUE(ui.pointer(controls->gasPedal()->gameObject(), true));
    ASSERT_TRUE(ui.pointer(controls->rightButton()->gameObject(), true));
    engine.frame(0.02);
    (void)input;

    const char* out = std::getenv("IC_VEHICLE_SCREENSHOT");
    std::filesystem::path file = out ? out : (std::filesystem::temp_directory_path() / "vehicle_testdrive.png");
    ASSERT_TRUE(window.screenshot(file));
    auto rgba = window.readPixels();
    const int W = window.width();

    auto* car = engine.find("PlayerCar")->getComponent<CarController>();
    EXPECT_GT(car->speedKmh(), 40);

    // The minimap's corner shows the top-down view, not the sky behind it.
    GameObject* map = engine.find("Minimap");
    ASSERT_NE(map, nullptr);
    ui::Rect m = *ui.elementRect(*map);
    Rgb mapGround = pixel(rgba, W, int(m.x + 20), int(m.y + m.h - 20));
    Rgb sky = pixel(rgba, W, W / 2, 8);
    EXPECT_GT(std::abs(mapGround.g - sky.g) + std::abs(mapGround.b - sky.b), 40);
    // Icons: the blue player arrow in the middle of the map.
    Rgb centre = pixel(rgba, W, int(m.x + m.w / 2), int(m.y + m.h / 2));
    EXPECT_GT(centre.b, centre.r + 40) << "the player's icon is blue";

    // The car: the chase camera puts it in the lower middle of the view, dark against the road.
    ui::Rect carBox{W * 0.42f, 720 * 0.52f, W * 0.16f, 720 * 0.16f};
    EXPECT_GT(differing(rgba, W, carBox, pixel(rgba, W, 20, 300), 30), 0.2);
    // The gas pedal is drawn held: its face differs from the brake's.
    ui::Rect gas = *ui.elementRect(controls->gasPedal()->gameObject());
    ui::Rect brake = *ui.elementRect(controls->brakePedal()->gameObject());
    Rgb g = pixel(rgba, W, int(gas.center().x), int(gas.y + gas.h * 0.85f));
    Rgb b = pixel(rgba, W, int(brake.center().x), int(brake.y + brake.h * 0.85f));
    EXPECT_NE(g.r + g.g + g.b, b.r + b.g + b.b);

    // The other control mode: the steering wheel in place of the arrows.
    controls->setControlMode(CarControls::kSteeringWheel);
    engine.frame(0.02);
    std::filesystem::path wheelFile = file;
    wheelFile.replace_filename(file.stem().string() + "_wheel.png");
    ASSERT_TRUE(window.screenshot(wheelFile));
    rgba = window.readPixels();
    ui::Rect wheel = *ui.elementRect(controls->steeringWheel()->gameObject());
    ui::Rect arrow = *ui.elementRect(controls->rightButton()->gameObject());
    EXPECT_GT(differing(rgba, W, wheel, pixel(rgba, W, int(wheel.center().x), int(wheel.y) - 40), 30), 0.3);
    EXPECT_FALSE(controls->rightButton()->gameObject().activeInHierarchy());
    (void)arrow;
}

}  // namespace
