// A car that drives itself along a closed route of sharp and gentle curves, lap after lap, and
// finds its way back when pushed off, stuck against a wall or turned over.

#include "VehicleFixture.h"

#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

// About 760 m around the open middle of the test track: two long straights, a gentle sweeper,
// a tight right-hander, a chicane and a hairpin-like left at the far end.
const std::vector<Vec3> kLoop{{-90, 0, -80}, {60, 0, -80}, {90, 0, -50}, {90, 0, 20},  {70, 0, 40},
                              {25, 0, 40},   {5, 0, 15},   {-15, 0, 40}, {-70, 0, 70}, {-100, 0, 35}};

// The car is spawned without player input, so the RouteDriver is the only thing in the fixture
// that steers it. Each test starts half a second of game time after the driver gets its route.
class RouteDriving : public ::testing::Test {
protected:
    DriveWorld w;
    Route* route = nullptr;
    CarController* car = nullptr;
    RouteDriver* driver = nullptr;

    void SetUp() override {
        auto& r = w.engine.createObject("Route").addComponent<Route>();
        r.waypoints = kLoop;
        r.roadWidth = 10;
        route = &r;
        // Waypoints and road width are set before the path is asked for, because the start pose
        // below is read from it.
        const RoutePath& path = r.path();
        RoutePoint start = path.at(10);
        // Yaw is measured from +Z towards +X, hence x before z: a tangent of (1, 0, 0) gives
        // atan2(1, 0), 90 degrees.
        float yaw = std::atan2(start.tangent.x, start.tangent.z) * kRadToDeg;
        car = &w.spawnCar(start.position, yaw, false);
        driver = &car->gameObject().addComponent<RouteDriver>();
        driver->setRoute(route);
        driver->maxSpeed = 100;
        w.run(0.5);
    }
    // The driver's offset is signed, positive to the right of the line; these tests only care how
    // far off the car is.
    float lateral() const { return std::fabs(driver->lateralOffset()); }
};

TEST_F(RouteDriving, CompletesTheLoopRepeatedlyWithoutLeavingTheRoad) {
    const float length = route->path().length();
    float worst = 0, fastest = 0;
    // Progress adds up across laps instead of wrapping, so three lengths mean three laps. The run
    // ends there, which makes t the lap time; 240 s is only the cap.
    double t = w.run(240, [&] {
        worst = std::max(worst, lateral());
        fastest = std::max(fastest, car->speedKmh());
        return driver->progress() >= 3 * length;
    });
    std::printf("3 laps of %.0f m in %.1f s (%.0f km/h average, %.0f top), %.2f m from the line at worst\n", length, t,
                3 * length / t * 3.6, fastest, worst);
    EXPECT_GE(driver->laps(), 3);
    // Half of the 10 m road less 1 m for the car's half width leaves 4 m for its centre.
    EXPECT_LT(worst, route->roadWidth * 0.5f - 1.0f) << "the car's side would leave the road";
    EXPECT_EQ(driver->resets(), 0);
    EXPECT_LE(fastest, driver->maxSpeed + 1);
    // Catchable but not trivial: quick on the straights, slowing for the tight bends.
    EXPECT_GT(fastest, 85);
    EXPECT_GT(3 * length / t * 3.6, 50);
}

TEST(RouteLanes, KeepsToItsLaneRightOfTheCentreLine) {
    // A stadium: two 100 m straights joined by half circles of 25 m radius.
    DriveWorld w;
    std::vector<Vec3> stadium;
    // This half circle runs from (-25, 50) over (0, 75) to (25, 50), the next from (25, -50) back
    // to (-25, -50). The straights are the gaps between them, and both bends turn right, so a lane
    // right of the centre is the inner one, at 22 m radius.
    for (int i = 0; i <= 12; ++i) {
        float a = kPi * float(i) / 12;
        stadium.push_back({-25 * std::cos(a), 0, 50 + 25 * std::sin(a)});
    }
    for (int i = 0; i <= 12; ++i) {
        float a = kPi * float(i) / 12;
        stadium.push_back({25 * std::cos(a), 0, -50 - 25 * std::sin(a)});
    }
    auto& route = w.engine.createObject("Stadium").addComponent<Route>();
    route.waypoints = stadium;
    RoutePoint start = route.path().at(5);
    auto& car = w.spawnCar(start.position + cross(Vec3::up(), start.tangent) * 3.0f,
                           std::atan2(start.tangent.x, start.tangent.z) * kRadToDeg, false);
    auto& driver = car.gameObject().addComponent<RouteDriver>();
    driver.setRoute(&route);
    driver.laneOffset = 3;
    // Three seconds to settle into the lane before deviations are counted.
    w.run(3);
    float worst = 0;
    w.run(120, [&] {
        // The sign is kept here: a car 3 m left of the centre would count as 6 m out.
        worst = std::max(worst, std::fabs(driver.lateralOffset() - 3));
        return driver.progress() >= route.path().length() * 2;
    });
    EXPECT_GE(driver.laps(), 2);
    EXPECT_LT(worst, 1.0f) << "a 3 m lane leaves a 1.9 m car half a metre each side";
    // In a bend tighter than twice its offset it takes the centre line instead.
    driver.laneOffset = 15;
    float widestInBends = 0;
    w.run(60, [&] {
        // The 25 m bends have a curvature of 0.04, just above 1/26 (0.038), while the straights
        // are near zero. Only bends are sampled, since the 15 m offset still applies elsewhere.
        if (route.path().curvature(driver.routeDistance()) > 1 / 26.0f)
            widestInBends = std::max(widestInBends, std::fabs(driver.lateralOffset()));
        return false;
    });
    EXPECT_LT(widestInBends, 6);
}

TEST_F(RouteDriving, FindsItsWayBackAfterBeingPushedOffTheRoad) {
    w.run(12);
    ASSERT_LT(lateral(), 4);
    // A hard shove from the side, as a ramming police car gives.
    Vec3 side = car->transform().right();
    // A velocity change ignores mass: the car gains 16 m/s sideways at once.
    car->body()->addForce(side * 16.0f, ForceMode::VelocityChange);
    float furthest = 0;
    w.run(3, [&] {
        furthest = std::max(furthest, lateral());
        return false;
    });
    // The road ends 5 m from the line. Without this check a shove too weak to matter would let the
    // recovery pass unproven.
    ASSERT_GT(furthest, 8) << "the shove should put it off the road";
    float before = driver->progress();
    // If the car never gets back, run returns about 20 s and the next check fails.
    double back = w.run(20, [&] { return lateral() < 3; });
    EXPECT_LT(back, 15);
    w.run(10);
    EXPECT_GT(driver->progress(), before + 100);
    EXPECT_LT(lateral(), 4);
}

TEST_F(RouteDriving, BacksOutWhenItsNoseIsAgainstAWall) {
    // A wall beside the road, the car stopped square against it.
    RoutePoint at = route->path().at(60);
    Vec3 right = cross(Vec3::up(), at.tangent).normalized();
    GameObject& wall = w.engine.createObject("Barrier");
    // The box is 1 m thick across the road's direction, so its near face is 8.5 m from the line,
    // 2.7 m from the centre of the car placed below. Lifting it by 1 m stands its 2 m height on
    // the ground.
    wall.transform().setPositionAndRotation(at.position + right * 9.0f + Vec3{0, 1, 0}, Quat::lookRotation(at.tangent));
    wall.addComponent<BoxCollider>().size = {1, 2, 30};
    car->body()->teleport(at.position + right * 5.8f, Quat::lookRotation(right));
    car->body()->setVelocity({});
    car->body()->setAngularVelocity({});
    bool backed = false;
    float before = driver->progress();
    w.run(25, [&] {
        // Latched, because backing out is a passing state that is over by the time the car has
        // made its 150 m.
        backed = backed || driver->backingOut();
        return driver->progress() > before + 150;
    });
    EXPECT_TRUE(backed);
    EXPECT_GT(driver->progress(), before + 150);
    // It has to drive itself free; being put back on the route would not count.
    EXPECT_EQ(driver->resets(), 0);
}

TEST_F(RouteDriving, IsPutBackOnTheRouteWhenItLandsOnItsRoof) {
    w.run(5);
    Vec3 p = car->transform().position();
    // Multiplying from the left rolls the car about its own forward axis in world space, so it
    // keeps its heading. The 1.5 m lift gives the roof room above the ground.
    car->body()->teleport(p + Vec3{0, 1.5f, 0},
                          Quat::angleAxis(180, car->transform().forward()) * car->transform().rotation());
    car->body()->setVelocity({});
    w.run(driver->flippedTime + 2);
    EXPECT_EQ(driver->resets(), 1);
    // An up.y of 0.95 allows a tilt of about 18 degrees.
    EXPECT_GT(car->transform().up().y, 0.95f);
    float before = driver->progress();
    w.run(8);
    EXPECT_GT(driver->progress(), before + 60);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Info, "put back on the route"));
}

TEST_F(RouteDriving, ABustedCarWithTopSpeedZeroStaysPut) {
    w.run(8);
    car->topSpeed = 0;
    w.run(8);
    EXPECT_LT(car->speedKmh(), 1);
    Vec3 p = car->transform().position();
    w.run(5);
    EXPECT_LT(distance(p, car->transform().position()), 0.2f);
    // A car that may not move must not be mistaken for one that is stuck, or it would start
    // reversing.
    EXPECT_FALSE(driver->backingOut());
}

TEST(RouteDriverSetUp, WithoutARouteTheCarStandsStillAndTheLogSaysWhy) {
    DriveWorld w;
    auto& car = w.spawnCar({}, 0, false);
    car.gameObject().addComponent<RouteDriver>();
    w.run(3);
    EXPECT_LT(car.speedKmh(), 0.5f);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Warning, "no route set"));

    auto& empty = w.engine.createObject("EmptyRoute").addComponent<Route>();
    // Two waypoints at the same spot count as one, which is too few for a path. No frame runs
    // before the checks, so the error must be in the log by the time path() returns.
    empty.waypoints = {{0, 0, 5}, {0, 0, 5}};
    EXPECT_TRUE(empty.path().empty());
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "at least two distinct waypoints"));
}

}  // namespace
