#include "scenes/gameplay/LevelBuild.h"

#include "scenes/BustMeterLook.h"
#include "scenes/gameplay/RideAlong.h"

#include "platform/core/Engine.h"
#include "platform/minimap/Minimap.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/ui/Ui.h"
#include "platform/vehicle/Vehicle.h"

#include <cmath>

namespace ic {

namespace {

// One fleeing car: the route it flees along, where on it it starts, the lane it keeps and how
// fast it dares to go.
struct Getaway {
    kit::CarModel model;
    const char* route;  // one of the city's routes
    float at;           // m along the route from its start
    float laneOffset;   // m right of the route's line: 0 the fast lane, 3 the outer lane
    float maxSpeed;     // km/h on straights
};

struct PursuitLevel {
    const char* route;              // the player starts on this route...
    float start;                    // ...this far along it, at the start of a long straight
    std::vector<Getaway> getaways;  // in the order of the level's criminal car numbers
};

// The five pursuits. The player's car is quicker than any getaway; what makes a level hard is
// how many there are, how far ahead the last one starts, and the time the level gives.
const std::vector<PursuitLevel>& pursuitLevels() {
    using M = kit::CarModel;
    static const std::vector<PursuitLevel> levels = {
        // clang-format off
        {"harbour_loop", 30, {{M::Muscle, "harbour_loop", 330, 0, 95}}},
        {"downtown_loop", 20, {{M::Sedan, "downtown_loop", 160, 0, 82}, {M::Pickup, "downtown_loop", 480, 3, 76}}},
        {"grand_loop", 40,
         {{M::Muscle, "grand_loop", 140, 0, 82}, {M::Sedan, "grand_loop", 330, 3, 76}, {M::Suv, "grand_loop", 540, 0, 80}}},
        {"harbour_loop", 30,
         {{M::Van, "harbour_loop", 130, 3, 72}, {M::Van, "harbour_loop", 330, 0, 78}, {M::Van, "harbour_loop", 560, 3, 74},
          {M::Pickup, "harbour_loop", 800, 0, 80}}},
        {"west_loop", 25, {{M::Muscle, "west_loop", 95, 0, 84}, {M::Sedan, "west_loop", 150, 3, 72}}},
        // clang-format on
    };
    return levels;
}

constexpr float kMeterHeight = 3.1f;  // m over the getaway's origin

Quat headingOf(Vec3 tangent) { return Quat::angleAxis(std::atan2(tangent.x, tangent.z) * kRadToDeg, Vec3::up()); }

// The seven stops and the marker over criminal car `number` (1..12).
void addBustMeter(LevelBuild& b, GameObject& level, GameObject& crook, int number) {
    const size_t i = static_cast<size_t>(number - 1);
    const std::string stem = number == 1 ? "car1_x" : "caar" + std::to_string(number) + "_x";
    // The meter rides over its car but never turns, so a marker put on a stop stays exactly on
    // it (the seventh ram is recognised by the marker standing on the last stop).
    GameObject& meter = b.e.createObject(stem + "_meter", &level);
    auto& ride = meter.addComponent<RideAlong>();
    ride.car = &crook;
    ride.offset = {0, kMeterHeight, 0};
    meter.transform().setPosition(crook.transform().position() + ride.offset);

    const BustMeterLook look = bustMeterLook(b.e);
    for (size_t k = 0; k < kBustStops; ++k) {
        GameObject& stop = b.e.createObject(stem + std::to_string(k + 1), &meter);
        // Whole and half metres, so the marker lands on a stop exactly.
        stop.transform().setLocalPosition({-1.5f + 0.5f * static_cast<float>(k), 0, 0});
        showAsBustStop(stop, look, k + 1 == kBustStops);
        b.refs.car_x_stop[i][k] = &stop;
    }
    GameObject& marker = b.e.createObject(stem, &meter);
    marker.transform().setLocalPosition({-2.0f, 0, 0});  // one step before the first stop
    showAsBustMarker(marker, look);
    b.refs.car_x[i] = &marker;
}

// Concrete barriers on the outside of a corner, where a car that takes it too fast ends up.
void addCornerBarriers(LevelBuild& b, GameObject& level, Vec3 corner, Vec3 outward) {
    for (int k = -1; k <= 1; ++k) {
        Vec3 side{-outward.z, 0, outward.x};
        Vec3 at = corner + outward * 13.5f + side * (3.2f * static_cast<float>(k));
        float yaw = std::atan2(side.x, side.z) * kRadToDeg;
        GameObject& barrier = kit::spawnJerseyBarrier(b.e, at, yaw, &level);
        barrier.setTag("fail");
        auto& box = barrier.addComponent<BoxCollider>();
        box.size = {0.6f, 0.9f, 3.0f};
        box.center = {0, 0.45f, 0};
    }
}

}  // namespace

void buildPursuitLevels(LevelBuild& b) {
    GameObject* routes = b.cityRoot.findChild("routes");
    // The minimap shows where the getaways are; only pursuits have one.
    auto& map = ui::addElement(b.hud, "Minimap", ui::Place::at(ui::Anchor::TopRight, {-24, 130}, {230, 230}))
                    .addComponent<MinimapView>();
    map.setFollow(&b.chosen);
    map.range = 160;
    map.gameObject().setActive(modeFromLevelNumbers() == Mode::Pursuit);

    auto findRoute = [&](const char* name) -> Route* {
        GameObject* o = routes ? routes->findChild(name) : nullptr;
        Route* r = o ? o->getComponent<Route>() : nullptr;
        if (!r) b.e.log().error("pursuit levels: the city has no route '{}'", name);
        return r;
    };
    int number = 1;
    for (size_t l = 0; l < pursuitLevels().size(); ++l) {
        const PursuitLevel& plan = pursuitLevels()[l];
        GameObject& level = *b.refs.p_level[l];
        Route* route = findRoute(plan.route);
        if (!route) continue;
        RoutePoint start = route->path().at(plan.start);
        b.placement.p_sp[l]->transform().setPosition(start.position + Vec3{0, 0.6f, 0});
        b.placement.p_sp[l]->transform().setRotation(headingOf(start.tangent));

        for (size_t c = 0; c < plan.getaways.size(); ++c, ++number) {
            const Getaway& g = plan.getaways[c];
            const size_t i = static_cast<size_t>(number - 1);
            Route* own = findRoute(g.route);
            if (!own) continue;
            const RoutePath& path = own->path();
            RoutePoint at = path.at(std::fmod(g.at, path.length()));
            Vec3 right{at.tangent.z, 0, -at.tangent.x};
            CarController& controller = spawnDrivableCar(b.e, g.model, kit::palette::criminalPaints[i % 4], &level);
            GameObject& crook = controller.gameObject();
            crook.setName("speed" + std::to_string(number));
            crook.setTag("car" + std::to_string(number));
            crook.transform().setPositionAndRotation(at.position + right * g.laneOffset + Vec3{0, 0.5f, 0},
                                                     headingOf(at.tangent));
            auto& driver = crook.addComponent<RouteDriver>();
            driver.setRoute(own);
            driver.maxSpeed = g.maxSpeed;
            driver.laneOffset = g.laneOffset;
            auto& item = crook.addComponent<MinimapItem>();
            item.color = ui::Color::hex(0xFF3B30);
            item.order = 1;
            b.refs.speed[i] = &controller;
            b.refs.bl[i] = &item;
            addBustMeter(b, level, crook, number);
        }

        // Barriers on the outside of the player's route's four corners.
        const RoutePath& path = route->path();
        Vec3 lo = path.at(0).position, hi = lo;
        for (float d = 0; d < path.length(); d += 10) {
            Vec3 p = path.at(d).position;
            lo = {std::min(lo.x, p.x), 0, std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
        }
        const float s = 0.7071f;
        addCornerBarriers(b, level, {lo.x, 0, lo.z}, {-s, 0, -s});
        addCornerBarriers(b, level, {lo.x, 0, hi.z}, {-s, 0, s});
        addCornerBarriers(b, level, {hi.x, 0, hi.z}, {s, 0, s});
        addCornerBarriers(b, level, {hi.x, 0, lo.z}, {s, 0, -s});
    }
}

}  // namespace ic
