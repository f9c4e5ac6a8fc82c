#include "scenes/city/City.h"

#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"
#include "platform/render/kit/Palette.h"
#include "platform/vehicle/Route.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace ic::city {

namespace {

constexpr float kHalfRoad = kit::kRoadWidth * 0.5f;
constexpr float kEps = 0.01f;

// ---- districts: what stands in a block ----
struct District {
    float minWidth, maxWidth, minDepth, maxDepth;
    int minFloors, maxFloors;
    float minGap, maxGap;
    float officeShare, shopShare;  // the rest are apartments
    int seeds;                     // window patterns to share meshes between
};
constexpr District kDowntown{12, 20, 13, 18, 5, 14, 0.8f, 3, 0.6f, 0.2f, 6};
constexpr District kResidential{11, 16, 12, 15, 2, 5, 5, 14, 0, 0.15f, 4};
constexpr District kDocks{24, 40, 18, 24, 1, 2, 20, 40, 0, 1, 2};
constexpr float kCornerClear = 20;  // side rows stop this far from a block's corners

// The layout's own seeded dice: the city depends on its seed only, never on game draws.
class Dice {
public:
    explicit Dice(uint32_t seed) : gen_(seed) {}
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }

private:
    std::mt19937 gen_;
};

Vec3 yawDir(float yaw) { return Quat::angleAxis(yaw, Vec3::up()) * Vec3::forward(); }

// Rows of buildings along the four sides of the block between roads at x0 < x1 and z0 < z1,
// their fronts to the street.
void fillBlock(std::vector<PlacedBuilding>& out, Dice& dice, const District& d, float x0, float x1, float z0,
               float z1) {
    struct Side {
        float yaw;
        bool alongX;   // the row runs along X
        float line;    // the road's centre line the row faces
        float inward;  // +1 when the block lies on the + side of that road
    };
    const Side sides[] = {{180, true, z0, 1}, {0, true, z1, -1}, {-90, false, x0, 1}, {90, false, x1, -1}};
    for (const Side& s : sides) {
        // Rows along X take the corners; rows along Z stop short of them.
        float clear = s.alongX ? kBuildingSetback : kBuildingSetback + d.maxDepth + kCornerClear * 0.25f;
        float from = (s.alongX ? x0 : z0) + clear, to = (s.alongX ? x1 : z1) - clear;
        float t = from;
        while (to - t > d.minWidth) {
            PlacedBuilding b;
            b.plan.width = std::round(std::min(dice.range(d.minWidth, d.maxWidth), to - t));
            b.plan.depth = std::round(dice.range(d.minDepth, d.maxDepth));
            float roll = dice.range(0, 1);
            b.plan.style = roll < d.officeShare                 ? kit::BuildingStyle::Office
                           : roll < d.officeShare + d.shopShare ? kit::BuildingStyle::Shop
                                                                : kit::BuildingStyle::Apartment;
            b.plan.floors = dice.between(d.minFloors, d.maxFloors);
            b.plan.colour = dice.between(0, 7);
            b.plan.seed = static_cast<uint32_t>(dice.between(1, d.seeds));
            float across = s.line + s.inward * (kBuildingSetback + b.plan.depth * 0.5f);
            float along = t + b.plan.width * 0.5f;
            b.position = s.alongX ? Vec3{along, 0, across} : Vec3{across, 0, along};
            b.yaw = s.yaw;
            out.push_back(b);
            t += b.plan.width + dice.range(d.minGap, d.maxGap);
        }
    }
}

// Where a junction sits along a road, sorted.
std::vector<float> stopsAlong(const RoadLine& road, const std::vector<Junction>& js) {
    std::vector<float> out;
    for (const Junction& j : js) {
        float across = road.alongZ ? j.position.x : j.position.z;
        float along = road.alongZ ? j.position.z : j.position.x;
        if (std::fabs(across - road.offset) < kEps && along > road.from - kEps && along < road.to + kEps)
            out.push_back(along);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The stretches of a road between junctions, [from, to] of the asphalt that is a plain straight.
std::vector<std::pair<float, float>> straightsOf(const RoadLine& road, const std::vector<Junction>& js) {
    std::vector<float> stops = stopsAlong(road, js);
    std::vector<std::pair<float, float>> out;
    float start = road.from;
    bool startAtJunction = !stops.empty() && std::fabs(stops.front() - road.from) < kEps;
    if (startAtJunction) start += kHalfRoad;
    for (float s : stops) {
        if (s < road.from + kEps) continue;
        if (s - kHalfRoad > start + kEps) out.push_back({start, s - kHalfRoad});
        start = s + kHalfRoad;
    }
    if (road.to > start + kEps) out.push_back({start, road.to});
    return out;
}

CityRoute loopRoute(std::string name, float x0, float x1, float z0, float z1) {
    // Clockwise seen from above keeps the right-hand lane on the inside.
    const float o = kLaneCentre;
    const Vec3 corners[] = {{x0 + o, 0, z0 + o}, {x0 + o, 0, z1 - o}, {x1 - o, 0, z1 - o}, {x1 - o, 0, z0 + o}};
    CityRoute r;
    r.name = std::move(name);
    for (int i = 0; i < 4; ++i) {
        Vec3 a = corners[i], b = corners[(i + 1) % 4];
        float len = (b - a).length();
        int n = std::max(1, static_cast<int>(std::ceil(len / kRouteWaypointSpacing)));
        for (int k = 0; k < n; ++k)
            r.waypoints.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(n)));
    }
    return r;
}

}  // namespace

// ---- layout helpers ----

const char* roadKindName(RoadKind kind) {
    switch (kind) {
        case RoadKind::Ring: return "ring";
        case RoadKind::Avenue: return "avenue";
        case RoadKind::Street: return "street";
        case RoadKind::Waterfront: return "waterfront";
    }
    return "?";
}

float CityRoute::length() const {
    float sum = 0;
    for (size_t i = 0; i < waypoints.size(); ++i)
        sum += (waypoints[(i + 1) % waypoints.size()] - waypoints[i]).length();
    return sum;
}

bool Box::contains(Vec3 p) const {
    Vec3 d = p - centre;
    return std::fabs(d.x) <= size.x * 0.5f && std::fabs(d.y) <= size.y * 0.5f && std::fabs(d.z) <= size.z * 0.5f;
}

bool Box::overlaps(const Box& o) const {
    Vec3 d = o.centre - centre;
    return std::fabs(d.x) < (size.x + o.size.x) * 0.5f && std::fabs(d.y) < (size.y + o.size.y) * 0.5f &&
           std::fabs(d.z) < (size.z + o.size.z) * 0.5f;
}

const SpawnPoint* CityLayout::spawn(const std::string& name) const {
    for (const SpawnPoint& s : spawns)
        if (s.name == name) return &s;
    return nullptr;
}
const CityRoute* CityLayout::route(const std::string& name) const {
    for (const CityRoute& r : routes)
        if (r.name == name) return &r;
    return nullptr;
}
const RoadLine* CityLayout::road(const std::string& name) const {
    for (const RoadLine& r : roads)
        if (r.name == name) return &r;
    return nullptr;
}
float CityLayout::totalRoadLength() const {
    float sum = 0;
    for (const RoadLine& r : roads) sum += r.length();
    return sum;
}

std::vector<Junction> junctions(const std::vector<RoadLine>& roads) {
    std::vector<Junction> out;
    for (const RoadLine& ns : roads) {
        if (!ns.alongZ) continue;
        for (const RoadLine& ew : roads) {
            if (ew.alongZ) continue;
            float x = ns.offset, z = ew.offset;
            if (z < ns.from - kEps || z > ns.to + kEps || x < ew.from - kEps || x > ew.to + kEps) continue;
            Junction j;
            j.position = {x, 0, z};
            j.north = ns.to > z + kEps;
            j.south = ns.from < z - kEps;
            j.east = ew.to > x + kEps;
            j.west = ew.from < x - kEps;
            out.push_back(j);
        }
    }
    return out;
}

Box roadBox(const RoadLine& road) {
    Vec3 mid = road.at((road.from + road.to) * 0.5f);
    float len = road.length() + kit::kRoadWidth;
    return {mid, road.alongZ ? Vec3{kit::kRoadWidth, 1, len} : Vec3{len, 1, kit::kRoadWidth}};
}

Box buildingBox(const PlacedBuilding& b, float height) {
    bool turned = std::fmod(std::fabs(b.yaw), 180.0f) > 45;
    Vec3 size = turned ? Vec3{b.plan.depth, height, b.plan.width} : Vec3{b.plan.width, height, b.plan.depth};
    return {b.position + Vec3{0, height * 0.5f, 0}, size};
}

CityLayout defaultCityLayout() {
    CityLayout L;
    // Road centre lines sit on the 12 m tile grid so that every straight is whole tiles.
    const float westX = -480, avenueX = -168, marketX = 72, harbourX = 468;
    const float southZ = -480, secondZ = -240, centralZ = 0, fourthZ = 240, northZ = 480;
    L.roads = {
        {"west_ring", RoadKind::Ring, true, westX, southZ, northZ},
        {"main_avenue", RoadKind::Avenue, true, avenueX, southZ, northZ},
        {"market_street", RoadKind::Street, true, marketX, southZ, northZ},
        {"harbour_drive", RoadKind::Waterfront, true, harbourX, southZ, northZ},
        {"south_ring", RoadKind::Ring, false, southZ, westX, harbourX},
        {"central_boulevard", RoadKind::Avenue, false, centralZ, westX, harbourX},
        {"north_ring", RoadKind::Ring, false, northZ, westX, harbourX},
        {"second_street", RoadKind::Street, false, secondZ, westX, marketX},
        {"fourth_street", RoadKind::Street, false, fourthZ, westX, marketX},
    };

    // The car park: in the open block between market street and the harbour, north of the
    // boulevard, reached by a short access road that ends at its south edge.
    L.carPark.baysPerRow = 14;
    L.carPark.rows = 3;
    Bounds lot = kit::parkingLotMesh(L.carPark.baysPerRow, L.carPark.rows)->bounds();
    const float accessX = 276, accessLength = 48;
    L.carPark.centre = {accessX, 0, centralZ + kHalfRoad + accessLength - lot.min.z};
    L.roads.push_back(
        {"car_park_access", RoadKind::Street, true, accessX, centralZ, centralZ + kHalfRoad + accessLength});
    for (int row = 0; row < L.carPark.rows; ++row)
        for (int bay = 0; bay < L.carPark.baysPerRow; ++bay) {
            float yaw = 0;
            Vec3 p = kit::parkingBayCentre(L.carPark.baysPerRow, L.carPark.rows, row, bay, &yaw);
            Quat q = Quat::angleAxis(L.carPark.yaw, Vec3::up());
            L.bays.push_back({L.carPark.centre + q * p, L.carPark.yaw + yaw});
        }

    // Blocks: downtown in the middle column, homes to the west, warehouses on the docks.
    Dice dice(L.seed);
    const float zs[] = {southZ, secondZ, centralZ, fourthZ, northZ};
    for (int j = 0; j < 4; ++j) {
        fillBlock(L.buildings, dice, kResidential, westX, avenueX, zs[j], zs[j + 1]);
        fillBlock(L.buildings, dice, kDowntown, avenueX, marketX, zs[j], zs[j + 1]);
    }
    fillBlock(L.buildings, dice, kDocks, marketX, harbourX, southZ, centralZ);

    // Lamps along every road, alternating sides, clear of junctions; trees between them on
    // the roads outside downtown.
    std::vector<Junction> js = junctions(L.roads);
    for (const RoadLine& r : L.roads) {
        bool leafy = r.kind != RoadKind::Street;
        int n = 0;
        for (auto [a, b] : straightsOf(r, js)) {
            for (float t = a + kLampSpacing * 0.25f; t < b - kLampSpacing * 0.25f; t += kLampSpacing * 0.5f, ++n) {
                float side = (n % 2 == 0) ? 1.0f : -1.0f;
                Vec3 across = r.alongZ ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
                // The lamp's arm reaches along its +Z: turn it to face the road.
                float yaw = r.alongZ ? (side > 0 ? -90.0f : 90.0f) : (side > 0 ? 180.0f : 0.0f);
                if ((n / 2) % 2 == 0)
                    L.streetLights.push_back({0, r.at(t) + across * (side * kLampOffset), yaw});
                else if (leafy)
                    L.trees.push_back(
                        {dice.between(0, 2), r.at(t) + across * (side * kTreeOffset), dice.range(0, 360)});
            }
        }
    }
    // A grove round the car park's open ground.
    for (int k = 0; k < 24; ++k) {
        float a = static_cast<float>(k) * 15.0f;
        Vec3 p = L.carPark.centre + yawDir(a) * (lot.size().x * 0.5f + 30);
        L.trees.push_back({k % 3, p, a});
    }
    // Nothing stands on the asphalt.
    auto onRoad = [&](const PlacedProp& p) {
        for (const RoadLine& r : L.roads)
            if (roadBox(r).contains(p.position)) return true;
        return false;
    };
    std::erase_if(L.trees, onRoad);
    std::erase_if(L.streetLights, onRoad);

    // Spawn points: the middle of each road's longest straight, in the right-hand lane.
    for (const RoadLine& r : L.roads) {
        auto parts = straightsOf(r, js);
        auto longest = *std::max_element(parts.begin(), parts.end(),
                                         [](auto& p, auto& q) { return p.second - p.first < q.second - q.first; });
        Vec3 right = r.alongZ ? Vec3{1, 0, 0} : Vec3{0, 0, -1};
        L.spawns.push_back(
            {r.name, r.kind, r.at((longest.first + longest.second) * 0.5f) + right * kLaneCentre, r.heading()});
    }
    L.spawns.push_back({"car_park", RoadKind::Street, L.carPark.centre, 90});
    // The quay: between harbour drive and the edge, facing the water.
    L.spawns.push_back({"quay", RoadKind::Waterfront, {(harbourX + kHalfRoad + L.quayEdgeX) * 0.5f, 0, 240}, 90});

    L.routes = {
        loopRoute("downtown_loop", avenueX, marketX, secondZ, fourthZ),
        loopRoute("harbour_loop", marketX, harbourX, southZ, northZ),
        loopRoute("grand_loop", westX, harbourX, southZ, northZ),
        loopRoute("west_loop", westX, avenueX, southZ, centralZ),
    };

    const float landZ = L.landNorth - L.landSouth, midZ = (L.landNorth + L.landSouth) * 0.5f;
    L.fallZones = {
        {"undercube_harbour",
         {{L.quayEdgeX + L.harbourWidth * 0.5f, kFallZoneTop - kFallZoneDepth * 0.5f, midZ},
          {L.harbourWidth, kFallZoneDepth, landZ}}},
        // A net under everything else, for a car that leaves the land anywhere but the quay. It
        // stops at the quay edge: a car falling in the harbour must not land in a second zone.
        {"undercube_world",
         {{(L.landWest - L.harbourWidth + L.quayEdgeX) * 0.5f, -40, midZ},
          {L.quayEdgeX - L.landWest + L.harbourWidth, kFallZoneDepth, landZ + 2 * L.harbourWidth}}},
    };
    // West, north and south: a wall just inside the land's edge, from the quay round to the quay.
    const float t = kEdgeWallThickness, h = kEdgeWallHeight, landX = L.quayEdgeX - L.landWest;
    const float midX = (L.quayEdgeX + L.landWest) * 0.5f;
    L.edgeWalls = {
        {{L.landWest + t * 0.5f, h * 0.5f, midZ}, {t, h, landZ}},
        {{midX, h * 0.5f, L.landNorth - t * 0.5f}, {landX, h, t}},
        {{midX, h * 0.5f, L.landSouth + t * 0.5f}, {landX, h, t}},
    };
    return L;
}

// ---- the builder ----

namespace {

// A flat strip of ground quads, at most `cell` metres on a side, added to a collider mesh.
void addStrip(MeshCollider& c, Vec3 centre, float sx, float sz, float cell) {
    int nx = std::max(1, static_cast<int>(std::ceil(sx / cell))),
        nz = std::max(1, static_cast<int>(std::ceil(sz / cell)));
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            float x0 = centre.x - sx * 0.5f + sx * static_cast<float>(i) / static_cast<float>(nx);
            float x1 = centre.x - sx * 0.5f + sx * static_cast<float>(i + 1) / static_cast<float>(nx);
            float z0 = centre.z - sz * 0.5f + sz * static_cast<float>(k) / static_cast<float>(nz);
            float z1 = centre.z - sz * 0.5f + sz * static_cast<float>(k + 1) / static_cast<float>(nz);
            auto base = static_cast<uint32_t>(c.vertices.size());
            c.vertices.push_back({x0, centre.y, z0});
            c.vertices.push_back({x0, centre.y, z1});
            c.vertices.push_back({x1, centre.y, z1});
            c.vertices.push_back({x1, centre.y, z0});
            for (uint32_t idx : {0u, 1u, 2u, 0u, 2u, 3u}) c.indices.push_back(base + idx);
        }
}

void buildRoads(Engine& e, GameObject& root, const CityLayout& L) {
    GameObject& roads = e.createObject("roads", &root);
    auto& solid = roads.addComponent<MeshCollider>();
    for (const RoadLine& r : L.roads) {
        Box b = roadBox(r);
        addStrip(solid, {b.centre.x, 0, b.centre.z}, b.size.x, b.size.z, L.groundCell);
    }
    std::vector<Junction> js = junctions(L.roads);
    for (const Junction& j : js) {
        int arms = j.arms();
        if (arms == 4) {
            kit::spawnRoad(e, kit::RoadPiece::Cross, j.position, 0, &roads);
        } else if (arms == 3) {
            // The T is closed at its -X side at yaw 0; turn the closed side to the missing arm.
            float yaw = !j.west ? 0.0f : !j.north ? 90.0f : !j.east ? 180.0f : -90.0f;
            kit::spawnRoad(e, kit::RoadPiece::TJunction, j.position, yaw, &roads);
        } else if (arms == 2 && (j.north || j.south) && (j.east || j.west)) {
            // The corner joins -Z and +X at yaw 0.
            float yaw = j.south && j.east ? 0.0f : j.south && j.west ? 90.0f : j.north && j.west ? 180.0f : -90.0f;
            kit::spawnRoad(e, kit::RoadPiece::Corner, j.position, yaw, &roads);
        } else {
            kit::spawnRoad(e, kit::RoadPiece::Straight, j.position, j.north || j.south ? 0.0f : 90.0f, &roads);
        }
    }
    for (const RoadLine& r : L.roads)
        for (auto [a, b] : straightsOf(r, js)) {
            // Whole tiles share one mesh; a remainder gets a piece of its own length.
            int tiles = static_cast<int>((b - a + kEps) / kit::kTile);
            for (int t = 0; t < tiles; ++t)
                kit::spawnRoad(e, kit::RoadPiece::Straight, r.at(a + kit::kTile * (static_cast<float>(t) + 0.5f)),
                               r.heading(), &roads);
            float rest = b - a - kit::kTile * static_cast<float>(tiles);
            if (rest > kEps) {
                GameObject& piece = e.createObject("road_straight", &roads);
                piece.transform().setPositionAndRotation(r.at(b - rest * 0.5f),
                                                         Quat::angleAxis(r.heading(), Vec3::up()));
                kit::addMesh(piece, kit::roadStraightMesh(rest), false);
            }
        }
}

void buildGround(Engine& e, GameObject& root, const CityLayout& L) {
    // One square of grass over the land in small cells; its collider is the same mesh, a
    // little below the asphalt so that a ray or a wheel meets the road first.
    float size = std::max(L.landEast - L.landWest, L.landNorth - L.landSouth);
    int cells = static_cast<int>(std::ceil(size / L.groundCell));
    auto mesh = kit::terrainMesh(size, cells, 0, L.seed);
    GameObject& ground = e.createObject("ground", &root);
    ground.transform().setPosition({L.landEast - size * 0.5f, -kGroundDrop, (L.landNorth + L.landSouth) * 0.5f});
    GameObject& grass = e.createObject("grass", &ground);
    grass.transform().setLocalPosition({0, kGroundDrop - kGrassSink, 0});
    kit::addMeshInPieces(grass, mesh, nullptr, 150);
    auto& solid = ground.addComponent<MeshCollider>();
    solid.tyreGrip = 0.8f;
    for (const Vertex& v : mesh->vertices()) solid.vertices.push_back(v.position);
    solid.indices = mesh->indices();
}

void buildBuildings(Engine& e, GameObject& root, const CityLayout& L) {
    GameObject& group = e.createObject("buildings", &root);
    for (const PlacedBuilding& b : L.buildings) {
        GameObject& o = kit::spawnBuilding(e, b.plan, b.position, b.yaw, &group);
        // The collider is the mesh's box, so a crash happens where the wall is drawn.
        auto* r = o.getComponent<MeshRenderer>();
        auto& box = o.addComponent<BoxCollider>();
        if (r && r->mesh) {
            const Bounds& bb = r->mesh->bounds();
            box.size = bb.size();
            box.center = bb.centre();
        } else {
            Box fallback = buildingBox(b);
            box.size = {b.plan.width, fallback.size.y, b.plan.depth};
            box.center = {0, fallback.size.y * 0.5f, 0};
        }
    }
}

void buildCarPark(Engine& e, GameObject& root, const CityLayout& L) {
    const CarParkLayout& p = L.carPark;
    GameObject& park = e.createObject("car_park", &root);
    park.transform().setPositionAndRotation(p.centre, Quat::angleAxis(p.yaw, Vec3::up()));
    kit::spawnParkingLot(e, p.baysPerRow, p.rows, {}, 0, &park);
    Bounds bb = kit::parkingLotMesh(p.baysPerRow, p.rows)->bounds();
    auto& solid = park.addComponent<MeshCollider>();
    addStrip(solid, {bb.centre().x, 0, bb.centre().z}, bb.size().x, bb.size().z, L.groundCell);
}

Vec2 harbourWaterSize(const CityLayout& L) { return {L.harbourWidth, L.landNorth - L.landSouth}; }

void buildHarbour(Engine& e, GameObject& root, const CityLayout& L) {
    GameObject& harbour = e.createObject("harbour", &root);
    float landZ = L.landNorth - L.landSouth, midZ = (L.landNorth + L.landSouth) * 0.5f;
    kit::spawnWater(e, harbourWaterSize(L), {L.quayEdgeX + L.harbourWidth * 0.5f, L.waterLevel, midZ}, &harbour);
    // The quay wall: the face a falling car drops past, from the ground down into the water.
    MeshBuilder b("quay_wall");
    b.color(kit::palette::concrete);
    b.box({0, -kQuayWallDepth * 0.5f - kGroundDrop, 0}, {1, kQuayWallDepth, landZ});
    GameObject& wall = e.createObject("quay_wall", &harbour);
    wall.transform().setPosition({L.quayEdgeX - 0.5f, 0, midZ});
    kit::addMesh(wall, b.build(), false);
}

// Cars pass through the trees, but a chase camera must not end up inside one: the trunk and
// the crown stand in the world on the layer only lines of sight meet.
void addSightVolumes(GameObject& tree, int kind) {
    for (const kit::TreePart& part : kit::treeParts(kind)) {
        auto& capsule = tree.addComponent<CapsuleCollider>();
        capsule.layer = layers::kSightOnly;
        capsule.radius = part.radius;
        capsule.height = std::max(part.top - part.bottom, 2 * part.radius);
        capsule.center = {0, 0.5f * (part.bottom + part.top), 0};
    }
}

// The walls round the land: concrete with a darker cap, solid where they are drawn.
void buildEdgeWalls(Engine& e, GameObject& root, const CityLayout& L) {
    GameObject& group = e.createObject("edge_walls", &root);
    int n = 0;
    for (const Box& w : L.edgeWalls) {
        MeshBuilder b("edge_wall");
        b.color(kit::palette::concrete);
        b.box({0, 0, 0}, w.size);
        b.color(kit::palette::concrete * 0.7f);
        b.box({0, w.size.y * 0.5f + 0.08f, 0}, {w.size.x + 0.2f, 0.16f, w.size.z + 0.2f});
        // Piers every few metres and a red and white band at a car's height, so the wall reads
        // as a barrier from far off and its distance shows as it nears.
        const bool alongX = w.size.x > w.size.z;
        const float length = alongX ? w.size.x : w.size.z;
        for (float s = -length * 0.5f + kEdgeWallPierSpacing * 0.5f; s < length * 0.5f; s += kEdgeWallPierSpacing) {
            Vec3 at = alongX ? Vec3{s, 0.1f, 0} : Vec3{0, 0.1f, s};
            Vec3 size = alongX ? Vec3{0.7f, w.size.y + 0.2f, w.size.z + 0.5f}
                               : Vec3{w.size.x + 0.5f, w.size.y + 0.2f, 0.7f};
            b.color(kit::palette::concrete * 0.82f);
            b.box(at, size);
        }
        for (float s = -length * 0.5f; s < length * 0.5f - 0.1f; s += 2 * kEdgeWallStripe) {
            float seg = std::min(kEdgeWallStripe, length * 0.5f - s);
            Vec3 at = alongX ? Vec3{s + seg * 0.5f, -0.35f, 0} : Vec3{0, -0.35f, s + seg * 0.5f};
            Vec3 size = alongX ? Vec3{seg, 0.3f, w.size.z + 0.06f} : Vec3{w.size.x + 0.06f, 0.3f, seg};
            b.color(Color::hex(0xC8302A));
            b.box(at, size);
        }
        GameObject& o = e.createObject("edge_wall" + std::to_string(++n), &group);
        o.transform().setPosition(w.centre);
        kit::addMesh(o, b.build(), false);
        o.addComponent<BoxCollider>().size = w.size;
    }
}

}  // namespace

void prepareCity(Engine& e, const CityLayout& L) {
    for (const PlacedBuilding& b : L.buildings) kit::prepareBuilding(e, b.plan);
    kit::prepareWater(e, harbourWaterSize(L));
}

GameObject& buildCity(Engine& e, const CityLayout& L) {
    if (!e.service<PhysicsWorld>())
        e.log().error("city: the engine has no physics service; nothing in the city will be solid");
    if (L.roads.empty()) e.log().error("city: the layout has no roads");
    e.beginBuild();
    GameObject& root = e.createObject("city");
    buildGround(e, root, L);
    buildRoads(e, root, L);
    buildBuildings(e, root, L);
    buildCarPark(e, root, L);
    buildHarbour(e, root, L);
    buildEdgeWalls(e, root, L);

    GameObject& lights = e.createObject("street_lights", &root);
    for (const PlacedProp& p : L.streetLights) kit::spawnStreetLight(e, p.position, p.yaw, false, &lights);
    GameObject& trees = e.createObject("trees", &root);
    for (const PlacedProp& p : L.trees) addSightVolumes(kit::spawnTree(e, p.kind, p.position, p.yaw, &trees), p.kind);

    for (const FallZone& z : L.fallZones) {
        GameObject& o = e.createObject(z.name, &root);
        o.setTag(kFallTag);
        o.transform().setPosition(z.box.centre);
        auto& box = o.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = z.box.size;
    }

    // Nothing of the city moves: its shadows are drawn once per step of the camera, not per frame.
    kit::markStatic(root);

    GameObject& routes = e.createObject("routes", &root);
    for (const CityRoute& r : L.routes) {
        auto& route = e.createObject(r.name, &routes).addComponent<Route>();
        route.waypoints = r.waypoints;
        route.loop = true;
        route.roadWidth = kit::kRoadWidth;
    }
    e.endBuild();
    return root;
}

int setStreetLights(GameObject& city, bool on) {
    GameObject* group = city.name() == "street_lights" ? &city : city.findChild("street_lights");
    if (!group) return 0;
    int n = 0;
    for (Light* l : group->getComponentsInChildren<Light>(true)) {
        l->setEnabled(on);
        ++n;
    }
    return n;
}

}  // namespace ic::city
