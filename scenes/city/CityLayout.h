#pragma once
// The city as plain data: where the roads, blocks, harbour and car park lie, and the
// spawn points, routes, bays and fall-out zones that the level code uses. buildCity() turns it
// into scene objects; nothing in the builder invents a position of its own.
//
// Axes: Y up, +Z north, +X east. Headings are degrees about Y, 0 looking north (+Z), 90 east.
// Traffic keeps to the right.

#include "platform/core/Math.h"
#include "platform/render/kit/Kit.h"

#include <string>
#include <vector>

namespace ic::city {

// ---- figures of the default city ----
constexpr float kLandWest = -600, kLandEast = 500;  // the quay edge is the east side
constexpr float kLandSouth = -550, kLandNorth = 550;
constexpr float kGroundCell = 20;     // fog is worked out per vertex
constexpr float kGroundDrop = 0.02f;  // the grass collider sits this far below the asphalt
constexpr float kGrassSink = 0.12f;   // and its picture this far, clear of the depth fight far off
constexpr float kLaneCentre = 1.5f;   // the fast lane, right of the centre line
constexpr float kOuterLane = 4.5f;
constexpr float kHarbourWaterLevel = -2.5f;
constexpr float kHarbourWidth = 220;  // water beyond the quay, m
constexpr float kQuayWallDepth = 4;
constexpr float kFallZoneTop = -1;  // a car this low past the edge has fallen in
constexpr float kFallZoneDepth = 14;
constexpr float kEdgeWallHeight = 2.6f;  // round the land where there is no quay
constexpr float kEdgeWallThickness = 1.2f;
constexpr float kEdgeWallPierSpacing = 8;  // looks only
constexpr float kEdgeWallStripe = 2;
constexpr float kLampSpacing = 48, kLampOffset = 7.6f;  // along a road; from its centre line
constexpr float kTreeOffset = 8.2f;
constexpr float kBuildingSetback = 10.5f;  // from a road's centre line to a front wall
constexpr float kRouteWaypointSpacing = 24;

enum class RoadKind { Ring, Avenue, Street, Waterfront };
const char* roadKindName(RoadKind kind);

// A straight road; `alongZ` roads run north–south at x = `offset` from `from` to `to` (z),
// the others run east–west at z = `offset` (from/to are x).
struct RoadLine {
    std::string name;
    RoadKind kind = RoadKind::Street;
    bool alongZ = true;
    float offset = 0;
    float from = 0, to = 0;

    float length() const { return to - from; }
    Vec3 at(float along) const { return alongZ ? Vec3{offset, 0, along} : Vec3{along, 0, offset}; }
    Vec3 direction() const { return alongZ ? Vec3{0, 0, 1} : Vec3{1, 0, 0}; }
    float heading() const { return alongZ ? 0.0f : 90.0f; }
};

struct SpawnPoint {
    std::string name;
    RoadKind kind = RoadKind::Street;
    Vec3 position{};
    float heading = 0;
};

// A loop through the network along lane centres, driven clockwise seen from above.
struct CityRoute {
    std::string name;
    std::vector<Vec3> waypoints;  // the loop closes from the last back to the first
    float length() const;
};

struct PlacedBuilding {
    kit::BuildingPlan plan;
    Vec3 position{};
    float yaw = 0;
};

struct PlacedProp {
    int kind = 0;  // tree kind for trees
    Vec3 position{};
    float yaw = 0;
};

struct CarParkLayout {
    Vec3 centre{};
    float yaw = 0;
    int baysPerRow = 12, rows = 2;
};

struct Bay {
    Vec3 centre{};
    float heading = 0;
};

// An axis-aligned box in world space.
struct Box {
    Vec3 centre{}, size{};
    bool contains(Vec3 p) const;
    bool overlaps(const Box& o) const;
};

struct FallZone {
    std::string name;  // the trigger object's name
    Box box;
};

struct CityLayout {
    uint32_t seed = 11;
    float landWest = kLandWest, landEast = kLandEast, landSouth = kLandSouth, landNorth = kLandNorth;
    float groundCell = kGroundCell;
    float quayEdgeX = kLandEast;  // east of it the ground stops: the harbour
    float waterLevel = kHarbourWaterLevel;
    float harbourWidth = kHarbourWidth;

    std::vector<RoadLine> roads;
    std::vector<PlacedBuilding> buildings;
    std::vector<PlacedProp> trees;
    std::vector<PlacedProp> streetLights;  // yaw turns the lamp's arm over the road
    CarParkLayout carPark;
    std::vector<Bay> bays;  // world centres and headings of the car park's bays
    std::vector<SpawnPoint> spawns;
    std::vector<CityRoute> routes;
    std::vector<FallZone> fallZones;
    // Solid walls along the land's edges that do not end at the quay, so that no road or open
    // ground leads off the land; the harbour side is closed by its water and fall-out zone.
    std::vector<Box> edgeWalls;

    const SpawnPoint* spawn(const std::string& name) const;
    const CityRoute* route(const std::string& name) const;
    const RoadLine* road(const std::string& name) const;
    float totalRoadLength() const;
};

// A junction where two roads meet, with the arms that leave it.
struct Junction {
    Vec3 position{};
    bool north = false, south = false, east = false, west = false;
    int arms() const { return north + south + east + west; }
};
std::vector<Junction> junctions(const std::vector<RoadLine>& roads);
// The footprint of a road's asphalt, for overlap checks.
Box roadBox(const RoadLine& road);
// The footprint of a building as placed (its yaw is a multiple of 90°).
Box buildingBox(const PlacedBuilding& building, float height = 10);

// The game's city: a road grid about 1 km across with a harbour on the
// east side, downtown blocks, a car park and the routes for fleeing cars.
CityLayout defaultCityLayout();

}  // namespace ic::city
