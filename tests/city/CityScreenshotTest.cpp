// What the city looks like from the air and from the street, through the offscreen GL driver.
// The pictures go to the temp folder for a person to look at; nothing is compared with a
// stored image.

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/window/Window.h"
#include "scenes/city/City.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace ic;

namespace {

// How many distinct colours (in coarse steps) a picture has: a blank or all-sky frame has few.
size_t colourCount(const std::vector<uint8_t>& rgba) {
    std::set<int> seen;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 7)
        seen.insert((rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4));
    return seen.size();
}

TEST(CityScreenshot, FromTheAirAndFromTheStreet) {
    Engine engine(EngineConfig{"city", false, 1});
    auto& window = engine.addService(std::make_unique<Window>(engine, WindowConfig{true, 1280, 720, "city", false}));
    if (!window.hasGl()) GTEST_SKIP() << "no GL here";
    engine.addService(std::make_unique<PhysicsWorld>(engine));
    engine.addService(std::make_unique<Renderer>(engine));
    city::CityLayout layout = city::defaultCityLayout();
    city::buildCity(engine, layout);

    GameObject& eye = engine.createObject("camera");
    auto& camera = eye.addComponent<Camera>();
    camera.farClip = 2500;

    struct Shot {
        const char* file;
        Vec3 from, to;
        bool fog;
        float nearClip;
    };
    const city::Bay& bay = layout.bays.front();
    const city::SpawnPoint& quay = *layout.spawn("harbour_drive");
    const Shot shots[] = {
        {"city_aerial.png", {-250, 520, -820}, {120, 0, 40}, false, 2},
        {"city_harbour.png", {230, 160, -260}, {380, 0, 120}, false, 1},
        {"city_street.png", quay.position + Vec3{-2, 2.2f, -10}, quay.position + Vec3{6, 0, 120}, true, 0.3f},
        {"city_car_park.png", bay.centre + Vec3{-30, 18, -40}, bay.centre + Vec3{14, 0, 8}, true, 0.3f},
    };
    for (const Shot& s : shots) {
        camera.fog = s.fog;
        camera.nearClip = s.nearClip;
        eye.transform().setPosition(s.from);
        eye.transform().lookAt(s.to);
        engine.frame(0.02);
        std::filesystem::path file = std::filesystem::temp_directory_path() / s.file;
        ASSERT_TRUE(window.screenshot(file)) << s.file;
        EXPECT_GT(colourCount(window.readPixels()), 40u) << s.file << " looks blank";
    }
}

}  // namespace
