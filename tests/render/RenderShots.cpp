// Writes screenshots of the renderer and the kit at 1280×720 into the folder given:
// a city street by day and by night (police cars with flashing bars and headlights), the same
// with a corner map camera, a line-up of every car model and the particle and skid effects.

#include "RenderFixture.h"
#include "platform/render/kit/Kit.h"

#include <cstdio>

using namespace ic;
using namespace ic::test;

namespace {

// Builds small scenes by hand and saves one picture from each camera setup, with the process exit
// code telling whether all were written. Each block in main starts a fresh Shots, so no objects,
// sky or effects carry over between scenes. The order is spawn, place a camera, advance the
// engine, then shoot. Several shots follow changes made after the last engine frame, so they rely
// on the screenshot drawing the scene as it stands.
struct Shots {
    Engine engine{EngineConfig{"render-shots", false, 1}};
    Window* window;
    Renderer* renderer;
    Shots() {
        window = &engine.addService(
            std::make_unique<Window>(engine, WindowConfig{.headless = true, .width = 1280, .height = 720}));
        // The window goes in first because the renderer needs a GL window to draw; without one it
        // logs a warning and draws nothing. The engine owns both services, and these pointers only
        // borrow them.
        renderer = &engine.addService(std::make_unique<Renderer>(engine));
    }
    Camera& camera(Vec3 eye, Vec3 target) {
        auto& o = engine.createObject("camera");
        o.transform().setPosition(eye);
        o.transform().lookAt(target);
        return o.addComponent<Camera>();
    }
    bool shoot(const std::filesystem::path& path) {
        bool ok = window->screenshot(path);
        // The counts are read after the screenshot so that they belong to the picture just taken.
        std::printf("%s %s (%d draw calls, %d objects, %d triangles)\n", ok ? "wrote" : "FAILED", path.string().c_str(),
                    renderer->stats().drawCalls, renderer->stats().objectsDrawn, renderer->stats().triangles);
        return ok;
    }
};

// Three police cars on the street by the car park, the middle one mid-chase with smoke.
void policeOnStreet(Engine& e, bool night) {
    const float street = -36;  // the first inner north-south road of the demo city
    for (int i = 0; i < 3; ++i) {
        GameObject& p = kit::spawnPoliceCar(e, i);
        // The cars zigzag between two lanes: x is -34.5, -31.5, -34.5 and z is -70, -61, -52.
        p.transform().setPosition(
            {street + 1.5f + static_cast<float>(i % 2) * 3, 0, -70.0f + static_cast<float>(i) * 9});
        if (night) {
            kit::setHeadlights(p, true);
            kit::setLightBar(p, i != 1, i == 1);
        }
    }
    GameObject& crook = kit::spawnCriminalCar(e, 0);
    crook.transform().setPosition({street + 4.5f, 0, -40});
    if (night) kit::setHeadlights(crook, true);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = argc > 1 ? argv[1] : "render_shots";
    std::filesystem::create_directories(out);
    bool ok = true;
    for (bool night : {false, true}) {
        Shots s;
        kit::buildDemoCity(s.engine, {.night = night});
        if (night) s.renderer->setSky(Sky::night());
        policeOnStreet(s.engine, night);
        s.camera({-31, 5.5f, -86}, {-35, 1.5f, -40});
        s.engine.frame(1.0 / 60);
        // The &= still runs every later shot after a failure, while ok stays false.
        ok &= s.shoot(out / (night ? "city_night.png" : "city_day.png"));
        if (!night) {
            auto& map = s.engine.createObject("map_camera");
            map.transform().setPosition({-36, 120, -50});
            map.transform().setRotation(Quat::euler(90, 0, 0));
            Camera& c = map.addComponent<Camera>();
            c.depth = 5;
            // Fractions of the window from its bottom-left corner: at 1280×720 about 307 by 266
            // pixels, near the upper right.
            c.viewport = {0.74f, 0.6f, 0.24f, 0.37f};
            c.orthographic = true;
            c.orthographicSize = 60;
            c.clear = CameraClear::SolidColor;
            c.fog = false;
            ok &= s.shoot(out / "city_minimap.png");
            // The same town from above the rooftops.
            Camera* main = s.renderer->mainCamera();
            // A corner camera is never the main one, so this moves the street camera even though
            // the map camera has the greater depth.
            main->transform().setPosition({-120, 70, -150});
            main->transform().lookAt({0, 0, 0});
            map.setActive(false);
            ok &= s.shoot(out / "city_aerial.png");
        }
    }
    {
        Shots s;
        kit::spawnGround(s.engine, {200, 200}, {0, -0.01f, 0});
        for (int i = -2; i <= 2; ++i)
            kit::spawnRoad(s.engine, kit::RoadPiece::Straight, {0, 0, static_cast<float>(i) * kit::kTile}, 0);
        int n = 0;
        for (int m = 0; m < 10; ++m) {
            auto model = static_cast<kit::CarModel>(m);
            // Paint indices wrap at eight, so models 8 and 9 would take paints 0 and 1.
            GameObject& car = kit::isPolice(model) ? kit::spawnPoliceCar(s.engine, m)
                                                   : kit::spawnCar(s.engine, model, kit::palette::trafficPaints[m % 8]);
            // Two columns, filled a row at a time: car 5 lands at x 3, z -3.
            car.transform().setPosition(
                {static_cast<float>(n % 2 == 0 ? -3 : 3), 0, -18.0f + static_cast<float>(n / 2) * 7.5f});
            car.transform().setRotation(Quat::angleAxis(n % 2 == 0 ? 150.0f : 210.0f, Vec3::up()));
            ++n;
        }
        s.camera({9, 6, -24}, {0, 0.5f, 0});
        s.engine.frame(1.0 / 60);
        ok &= s.shoot(out / "cars.png");
    }
    {
        Shots s;
        Sky sky = Sky::dusk();
        s.renderer->setSky(sky);
        kit::spawnGround(s.engine, {200, 200}, {0, -0.01f, 0});
        for (int i = -2; i <= 2; ++i)
            kit::spawnRoad(s.engine, kit::RoadPiece::Straight, {0, 0, static_cast<float>(i) * kit::kTile}, 0);
        GameObject& car = kit::spawnPoliceCar(s.engine, 0);
        auto* rl = car.findChild("skid_rl");
        auto* rr = car.findChild("skid_rr");
        // The trails sit on children of the car, so moving the car is enough to draw them out.
        auto& tl = rl->addComponent<TrailRenderer>();
        auto& tr = rr->addComponent<TrailRenderer>();
        tl.width = tr.width = 0.25f;
        auto& smoke = rl->addComponent<ParticleSystem>();
        smoke.settings = ParticleSystem::tyreSmoke();
        // A drifting arc: the car turns while it slides, leaving curved marks and smoke.
        for (int i = 0; i < 90; ++i) {
            float t = static_cast<float>(i) / 90;
            float a = t * 70;
            // Halfway, a is 35 degrees, putting the car near x -0.9, z -5 with a yaw of 38, while
            // its path points only about 13 degrees off +Z. That gap is the slide.
            car.transform().setPosition({-2 + 10 * (1 - std::cos(a * kDegToRad)) * 0.6f, 0, -14 + t * 18});
            car.transform().setRotation(Quat::angleAxis(a * 0.8f + 20 * t, Vec3::up()));
            if (i % 3 == 0) smoke.emit(2);
            // Each pose needs its own frame, since trails and particles build up over time;
            // jumping to the last pose would leave no curve.
            s.engine.frame(1.0 / 60);
        }
        auto& boom = s.engine.createObject("explosion");
        boom.transform().setPosition({-3, 1, 10});
        auto& ex = boom.addComponent<ParticleSystem>();
        ex.settings = ParticleSystem::explosion();
        ex.burst();
        // A fifth of a second lets the burst spread before the shot.
        for (int i = 0; i < 12; ++i) s.engine.frame(1.0 / 60);
        s.camera({7, 5, -12}, {0, 0.5f, 2});
        ok &= s.shoot(out / "effects.png");
    }
    return ok ? 0 : 1;
}
