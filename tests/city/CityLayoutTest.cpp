// The default layout as data: its size and figures, and that nothing in it stands in the way
// of anything else.

#include "scenes/city/CityLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ic;
using namespace ic::city;

namespace {

// The longest stretch of a road between junctions.
float longestStraight(const RoadLine& road, const std::vector<Junction>& js) {
    std::vector<float> stops{road.from, road.to};
    for (const Junction& j : js) {
        float across = road.alongZ ? j.position.x : j.position.z, along = road.alongZ ? j.position.z : j.position.x;
        if (across == road.offset) stops.push_back(along);
    }
    std::sort(stops.begin(), stops.end());
    float best = 0;
    for (size_t i = 1; i < stops.size(); ++i) best = std::max(best, stops[i] - stops[i - 1]);
    return best;
}

TEST(CityLayout, FiguresOfTheDefaultCity) {
    CityLayout L = defaultCityLayout();
    EXPECT_GE(L.landEast - L.landWest, 1000);
    EXPECT_GE(L.landNorth - L.landSouth, 1000);
    std::vector<Junction> js = junctions(L.roads);
    float longest = 0;
    for (const RoadLine& r : L.roads) {
        longest = std::max(longest, longestStraight(r, js));
        Box b = roadBox(r);
        EXPECT_GT(b.centre.x - b.size.x * 0.5f, L.landWest) << r.name;
        EXPECT_LT(b.centre.x + b.size.x * 0.5f, L.quayEdgeX) << r.name << " must leave a quay";
        EXPECT_GT(b.centre.z - b.size.z * 0.5f, L.landSouth) << r.name;
        EXPECT_LT(b.centre.z + b.size.z * 0.5f, L.landNorth) << r.name;
    }
    EXPECT_GE(longest, 400) << "a pursuit needs a long straight";
    EXPECT_GE(std::count_if(js.begin(), js.end(), [](const Junction& j) { return j.arms() == 4; }), 4);
    EXPECT_GE(std::count_if(js.begin(), js.end(), [](const Junction& j) { return j.arms() == 3; }), 4);
    EXPECT_GE(L.bays.size(), 15u);
    EXPECT_GE(L.carPark.rows, 2);
    EXPECT_GE(L.buildings.size(), 100u);
    EXPECT_GE(L.streetLights.size(), 50u);
    EXPECT_GE(L.trees.size(), 50u);

    std::set<RoadKind> kinds;
    for (const SpawnPoint& s : L.spawns) kinds.insert(s.kind);
    for (RoadKind k : {RoadKind::Ring, RoadKind::Avenue, RoadKind::Street, RoadKind::Waterfront})
        EXPECT_TRUE(kinds.count(k)) << "no spawn point on a " << roadKindName(k);
    std::set<std::string> names;
    for (const SpawnPoint& s : L.spawns)
        EXPECT_TRUE(names.insert(s.name).second) << "two spawn points named " << s.name;
    ASSERT_NE(L.spawn("harbour_drive"), nullptr);
    EXPECT_EQ(L.spawn("nowhere"), nullptr);

    ASSERT_GE(L.fallZones.size(), 1u);
    EXPECT_EQ(L.fallZones.front().name, "undercube_harbour");
    // The harbour's fall zone lies past the quay edge and below the ground.
    const Box& h = L.fallZones.front().box;
    EXPECT_NEAR(h.centre.x - h.size.x * 0.5f, L.quayEdgeX, 0.01f);
    EXPECT_LT(h.centre.y + h.size.y * 0.5f, 0);
}

TEST(CityLayout, RoutesAreClosedLoopsAlongTheLanes) {
    CityLayout L = defaultCityLayout();
    ASSERT_GE(L.routes.size(), 3u);
    for (const CityRoute& r : L.routes) {
        ASSERT_GE(r.waypoints.size(), 8u) << r.name;
        // Closed: every step, the last one back to the first included, is a short hop.
        for (size_t i = 0; i < r.waypoints.size(); ++i) {
            float step = (r.waypoints[(i + 1) % r.waypoints.size()] - r.waypoints[i]).length();
            EXPECT_GT(step, 1) << r.name << " repeats a waypoint at " << i;
            EXPECT_LE(step, kRouteWaypointSpacing + 0.01f) << r.name << " jumps at " << i;
        }
        EXPECT_GE(r.length(), 1000) << r.name;
        // Every waypoint is in a lane, off the centre line: on some road's asphalt.
        for (const Vec3& p : r.waypoints) {
            bool onRoad = std::any_of(L.roads.begin(), L.roads.end(),
                                      [&](const RoadLine& road) { return roadBox(road).contains(p); });
            EXPECT_TRUE(onRoad) << r.name << " leaves the roads at " << p.x << "," << p.z;
        }
    }
}

TEST(CityLayout, NothingStandsInTheWay) {
    CityLayout L = defaultCityLayout();
    std::vector<Box> buildings;
    for (const PlacedBuilding& b : L.buildings) buildings.push_back(buildingBox(b));
    for (size_t i = 0; i < buildings.size(); ++i) {
        for (const RoadLine& r : L.roads)
            EXPECT_FALSE(buildings[i].overlaps(roadBox(r))) << "building " << i << " on " << r.name;
        for (size_t k = i + 1; k < buildings.size(); ++k)
            EXPECT_FALSE(buildings[i].overlaps(buildings[k])) << i << " and " << k;
        EXPECT_LT(buildings[i].centre.x + buildings[i].size.x * 0.5f, L.quayEdgeX);
    }
    // A bay with room around it for a car to turn in: no building within an aisle's width.
    const float kRoom = 6;
    for (size_t i = 0; i < L.bays.size(); ++i) {
        Box bay{L.bays[i].centre, {2.6f + kRoom, 1, 5.2f + kRoom}};
        for (size_t k = 0; k < buildings.size(); ++k)
            EXPECT_FALSE(bay.overlaps(buildings[k])) << "bay " << i << ", building " << k;
        // The access road ends where the car park starts; the through roads keep clear of it.
        for (const RoadLine& r : L.roads) {
            if (r.name == "car_park_access") continue;
            EXPECT_FALSE(bay.overlaps(roadBox(r))) << "bay " << i << " on " << r.name;
        }
        for (size_t k = i + 1; k < L.bays.size(); ++k)
            EXPECT_GT((L.bays[i].centre - L.bays[k].centre).length(), 2.5f) << "bays " << i << " and " << k;
    }
}

TEST(CityLayout, SameLayoutEveryTime) {
    CityLayout a = defaultCityLayout(), b = defaultCityLayout();
    ASSERT_EQ(a.buildings.size(), b.buildings.size());
    for (size_t i = 0; i < a.buildings.size(); ++i) {
        EXPECT_EQ(a.buildings[i].position.x, b.buildings[i].position.x);
        EXPECT_EQ(a.buildings[i].position.z, b.buildings[i].position.z);
        EXPECT_EQ(a.buildings[i].plan.floors, b.buildings[i].plan.floors);
    }
    ASSERT_EQ(a.trees.size(), b.trees.size());
    for (size_t i = 0; i < a.trees.size(); ++i) EXPECT_EQ(a.trees[i].kind, b.trees[i].kind);
}

}  // namespace

namespace {

// Where a car driving straight on from `from` along `dir` is stopped: by a wall (true), by a
// fall-out zone past the land's edge (true), or nowhere before it leaves the land (false).
bool stoppedGoingStraightOn(const CityLayout& L, Vec3 from, Vec3 dir, std::string& why) {
    const float carHeight = 0.6f, below = kFallZoneTop - 0.5f;
    for (float s = 0; s < 2000; s += 0.5f) {
        Vec3 p = from + dir * s;
        for (const Box& w : L.edgeWalls)
            if (w.contains(p + Vec3{0, carHeight, 0})) return w.size.y >= 1.5f;
        bool onLand = p.x >= L.landWest && p.x <= L.quayEdgeX && p.z >= L.landSouth && p.z <= L.landNorth;
        if (onLand) continue;
        for (const FallZone& z : L.fallZones)
            if (z.box.contains({p.x, below, p.z}) && z.name != "undercube_world") return true;
        why = "leaves the land at " + std::to_string(p.x) + "," + std::to_string(p.z) +
              " with no wall and no fall-out below";
        return false;
    }
    why = "never stopped";
    return false;
}

}  // namespace

TEST(CityLayout, NoRoadOrLotLeadsOffTheLand) {
    CityLayout L = defaultCityLayout();
    ASSERT_FALSE(L.edgeWalls.empty());
    std::string why;
    // Straight on from both ends of every road, and across the car park in every direction.
    for (const RoadLine& r : L.roads) {
        Vec3 d = r.direction();
        EXPECT_TRUE(stoppedGoingStraightOn(L, r.at(r.to), d, why)) << r.name << " northwards/eastwards: " << why;
        EXPECT_TRUE(stoppedGoingStraightOn(L, r.at(r.from), d * -1.0f, why))
            << r.name << " southwards/westwards: " << why;
    }
    for (Vec3 d : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}})
        EXPECT_TRUE(stoppedGoingStraightOn(L, L.carPark.centre, d, why)) << "from the car park: " << why;
    // And all the way round: every metre of the land's edge is walled, or the quay over the harbour.
    for (float x = L.landWest; x <= L.quayEdgeX; x += 1) {
        EXPECT_TRUE(stoppedGoingStraightOn(L, {x, 0, 0}, {0, 0, 1}, why)) << "north at x " << x << ": " << why;
        EXPECT_TRUE(stoppedGoingStraightOn(L, {x, 0, 0}, {0, 0, -1}, why)) << "south at x " << x << ": " << why;
    }
    for (float z = L.landSouth + 1; z < L.landNorth; z += 1) {
        EXPECT_TRUE(stoppedGoingStraightOn(L, {0, 0, z}, {-1, 0, 0}, why)) << "west at z " << z << ": " << why;
        EXPECT_TRUE(stoppedGoingStraightOn(L, {0, 0, z}, {1, 0, 0}, why)) << "east at z " << z << ": " << why;
    }
}
