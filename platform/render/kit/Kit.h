#pragma once
// The procedural content kit: low-poly meshes built in code and small builders that place them
// in a scene as ready-made objects. Everything is flat-shaded with per-vertex colours from one
// palette; painted parts take their material's colour, so one car mesh serves every paint job
// and identical props batch into one draw call.
//
// Mesh functions return a new mesh each call. Spawn functions share meshes and materials
// through the renderer's Resources when a Renderer service exists.
//
// Units are metres. Objects stand on y = 0 and face +Z.

#include "platform/render/Render.h"
#include "platform/render/kit/Palette.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::kit {

// ---- vehicles --------------------------------------------------------------------------
//
// A spawned car is a root object with these children (the vehicle code attaches to them):
//   "body"                           the painted body (MeshRenderer)
//   "wheel_fl" "wheel_fr" "wheel_rl" "wheel_rr"   wheels, centred on their axle, which is
//                                    their local X: spin about X, steer about Y
//   "skid_fl" ... "skid_rr"          points where the tyres touch the road, for skid trails
//   "headlight_l" "headlight_r"      spot lights, off until setHeadlights(car, true)
//   police cars only: "lightbar" with "lightbar_red" and "lightbar_blue" (lens renderers with
//   their own materials, and a Light each, off until the bar is switched on)

enum class CarModel {
    PoliceSedan,
    PoliceInterceptor,  // a tall police SUV
    PoliceSports,
    Hatchback,
    Sedan,
    Suv,
    Pickup,
    Van,
    Muscle,
    Taxi,
};

struct CarDimensions {
    float length, width, height;
    float wheelRadius, wheelWidth;
    float wheelBase, track;  // axle to axle; wheel centre to wheel centre across
    float wheelOffset;       // axles' midpoint along Z from the car's centre
    // Wheel centre in the car's space: 0 front-left, 1 front-right, 2 rear-left, 3 rear-right.
    Vec3 wheelPosition(int index) const;
};

const CarDimensions& dimensions(CarModel model);
// Centre of a tail lamp (side 0 left, 1 right) in the car's space; the lamp is 0.4 × 0.14 m.
Vec3 tailLightPosition(CarModel model, int side);
const char* modelName(CarModel model);
bool isPolice(CarModel model);

// Far versions (`distant`) keep the silhouette and colours with a fraction of the triangles;
// spawned objects switch to them with distance (MeshRenderer::farMesh).
std::shared_ptr<Mesh> carBodyMesh(CarModel model, bool distant = false);
std::shared_ptr<Mesh> wheelMesh(float radius, float width);
std::shared_ptr<Mesh> lightBarMesh();      // the bar's dark base
std::shared_ptr<Mesh> lightBarLensMesh();  // one coloured half, centred

// A car of any model in the given paint.
GameObject& spawnCar(Engine& engine, CarModel model, Color paint, GameObject* parent = nullptr);
// The same car built under an object that already exists (a template's root).
void buildCar(GameObject& car, CarModel model, Color paint);
// A model's own paint: the police cars' liveries, the first getaway paint for the rest.
Color ownPaint(CarModel model);
// Gives a built car another paint.
void repaintCar(GameObject& car, Color paint);
// The player's cars: model 0 sedan (black and white), 1 interceptor (navy), 2 sports (white and blue).
constexpr int kPoliceModels = 3;
// The model of police car `model` (wrapping round like spawnPoliceCar), to rig it by.
constexpr CarModel policeModel(int model) {
    constexpr CarModel models[kPoliceModels] = {CarModel::PoliceSedan, CarModel::PoliceInterceptor,
                                                CarModel::PoliceSports};
    return models[((model % kPoliceModels) + kPoliceModels) % kPoliceModels];
}
GameObject& spawnPoliceCar(Engine& engine, int model, GameObject* parent = nullptr);
// Getaway cars: a few shapes in loud paints (variants wrap around).
GameObject& spawnCriminalCar(Engine& engine, int variant, GameObject* parent = nullptr);
// Everyday cars in soft paints (variants wrap around).
GameObject& spawnTrafficCar(Engine& engine, int variant, GameObject* parent = nullptr);

// Gives a car that has none the police cars' light bar on its roof (an unmarked car's).
void addRoofLightBar(GameObject& car, CarModel model);
// Switches the light bar's halves on or off (their glow and their lights). No-op without a bar.
void setLightBar(GameObject& car, bool red, bool blue);
void setHeadlights(GameObject& car, bool on);

// Flashes a police car's light bar while `flashing`: red and blue alternate in game time.
class LightBarFlasher : public Component {
    IC_COMPONENT(LightBarFlasher)
public:
    bool flashing = true;
    float period = 0.5f;  // seconds for a red + blue cycle

    void update() override;
    void onDisable() override;
    void toggle() { flashing = !flashing; }
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;

private:
    int shown_ = -1;  // 0 red, 1 blue, 2 off
};

// ---- roads -----------------------------------------------------------------------------
//
// Four lanes (3 m each) with a double yellow centre line, dashed lane lines and solid edges.
// Pieces are 12 m tiles centred on their origin with the road along Z; turn them with yaw.

constexpr float kRoadWidth = 12;
constexpr float kTile = 12;

enum class RoadPiece {
    Straight,   // one tile along Z
    Cross,      // four-way junction with crossings
    TJunction,  // open to -Z, +Z and +X; closed at -X
    Corner,     // a bend from -Z to +X inside one tile
};

std::shared_ptr<Mesh> roadStraightMesh(float length = kTile);
std::shared_ptr<Mesh> roadCrossMesh();
std::shared_ptr<Mesh> roadTJunctionMesh();
// A quarter turn from heading +Z to heading +X with its centre line at `radius`; it starts at
// the origin and ends at (radius, 0, radius). Corner uses radius kTile / 2.
std::shared_ptr<Mesh> roadCurveMesh(float radius, int segments = 12);
// A car park: `rows` rows of `baysPerRow` marked bays (2.6 × 5.2 m) on asphalt with aisles.
std::shared_ptr<Mesh> parkingLotMesh(int baysPerRow, int rows);
// Where bay `bay` of row `row` of a parkingLotMesh lies (centre, and the yaw of a car parked in it).
Vec3 parkingBayCentre(int baysPerRow, int rows, int row, int bay, float* yawDeg = nullptr);

GameObject& spawnRoad(Engine& engine, RoadPiece piece, Vec3 position, float yawDeg = 0, GameObject* parent = nullptr);
GameObject& spawnParkingLot(Engine& engine, int baysPerRow, int rows, Vec3 position, float yawDeg = 0,
                            GameObject* parent = nullptr);

// ---- buildings -------------------------------------------------------------------------

enum class BuildingStyle { Apartment, Office, Shop };

struct BuildingPlan {
    float width = 14, depth = 14;  // along X and Z
    int floors = 5;
    BuildingStyle style = BuildingStyle::Apartment;
    int colour = 0;     // index into the wall palette
    uint32_t seed = 1;  // which windows are lit at night, rooftop clutter
};

// The front (shop windows, door) faces +Z.
std::shared_ptr<Mesh> buildingMesh(const BuildingPlan& plan, bool distant = false);
GameObject& spawnBuilding(Engine& engine, const BuildingPlan& plan, Vec3 position, float yawDeg = 0,
                          GameObject* parent = nullptr);
// Starts making the building's meshes on the renderer's worker (Resources::prepareMesh), so
// that spawning it later finds them made.
void prepareBuilding(Engine& engine, const BuildingPlan& plan);

// ---- props and nature ------------------------------------------------------------------

std::shared_ptr<Mesh> treeMesh(int kind, bool distant = false);  // 0 round, 1 tall round, 2 conifer
std::shared_ptr<Mesh> streetLightMesh(bool distant = false);     // 6 m pole, its arm reaching along +Z
std::shared_ptr<Mesh> coneMesh();
std::shared_ptr<Mesh> barrierMesh();        // a striped police barrier, 2 m wide
std::shared_ptr<Mesh> jerseyBarrierMesh();  // a concrete road barrier, 3 m long along Z
std::shared_ptr<Mesh> rampMesh(Vec3 size);  // rises toward +Z
std::shared_ptr<Mesh> waterMesh(Vec2 size);
std::shared_ptr<Mesh> groundMesh(Vec2 size, Color color);
// Gently rolling grass: `cells` squares per side, hills up to `height` metres, seeded. It is
// flat in its middle; squares wholly inside `hole` (half-extents around the centre) are left
// out, so that a town laid there does not shade grass it covers.
std::shared_ptr<Mesh> terrainMesh(float size, int cells, float height, uint32_t seed, Vec2 hole = {});
// A raised pavement block (0.15 m) with a kerb, optionally with a grass inside leaving a rim.
std::shared_ptr<Mesh> sidewalkMesh(Vec2 size, float grassInset = -1);

GameObject& spawnTree(Engine& engine, int kind, Vec3 position, float yawDeg = 0, GameObject* parent = nullptr);
// The room a tree of this kind takes up, for what must see it (a camera's line of sight): the
// trunk and then the crown, each an upright capsule, in metres above the tree's foot.
struct TreePart {
    float radius;
    float bottom, top;
};
std::array<TreePart, 2> treeParts(int kind);
// A street lamp; `lit` adds its light (for night scenes).
GameObject& spawnStreetLight(Engine& engine, Vec3 position, float yawDeg = 0, bool lit = false,
                             GameObject* parent = nullptr);
GameObject& spawnCone(Engine& engine, Vec3 position, GameObject* parent = nullptr);
GameObject& spawnBarrier(Engine& engine, Vec3 position, float yawDeg = 0, GameObject* parent = nullptr);
GameObject& spawnJerseyBarrier(Engine& engine, Vec3 position, float yawDeg = 0, GameObject* parent = nullptr);
GameObject& spawnRamp(Engine& engine, Vec3 size, Vec3 position, float yawDeg = 0, GameObject* parent = nullptr);
GameObject& spawnWater(Engine& engine, Vec2 size, Vec3 position, GameObject* parent = nullptr);
// Starts making the water's mesh ahead of spawnWater, as prepareBuilding does.
void prepareWater(Engine& engine, Vec2 size);
GameObject& spawnGround(Engine& engine, Vec2 size, Vec3 position, GameObject* parent = nullptr);

// Attaches a mesh renderer with a shared plain material (vertex colours only).
MeshRenderer& addMesh(GameObject& object, std::shared_ptr<Mesh> mesh, bool castShadows = true);
// Draws a large mesh (grass, water) as pieces of about `cell` metres square, children of
// `object` named "<object>_piece", so that what is out of view or lost in fog is not drawn
// and what lies beyond the sun's shadowed area reads no shadow map. The surface is the same.
// No material: the shared plain one. Returns the number of pieces (1: the mesh on `object`).
int addMeshInPieces(GameObject& object, const std::shared_ptr<Mesh>& mesh, std::shared_ptr<Material> material,
                    float cell, bool castShadows = false);
// Marks every mesh renderer under `root` (itself included, inactive ones too) as standing
// still for good: see MeshRenderer::isStatic.
void markStatic(GameObject& root);
// A material of this engine shared by name, made once.
std::shared_ptr<Material> sharedMaterial(Engine& engine, const std::string& key, Color base);

// Distances at which spawned objects switch to their far meshes or stop being drawn.
namespace lod {
constexpr float kCarFar = 60, kWheelMax = 60, kLightBarMax = 160;
constexpr float kBuildingFar = 110;
constexpr float kTreeFar = 60, kStreetLightFar = 70, kStreetLightMax = 240;
constexpr float kSmallPropMax = 110;  // cones, barriers
}  // namespace lod

// ---- a demo city -----------------------------------------------------------------------

struct DemoCityOptions {
    int blocksX = 3, blocksZ = 3;  // city blocks between the roads
    uint32_t seed = 7;
    bool night = false;  // street lamps and lit windows
    bool parkedCars = true;
    bool terrain = true;  // grass around the city
};

// A few blocks of streets with buildings, a park with a pond, a car park, trees, lamps and
// parked cars, centred on the origin. Returns the root object ("demo_city").
GameObject& buildDemoCity(Engine& engine, const DemoCityOptions& options = {});
// The size of the city's road grid along X and Z.
Vec2 demoCitySize(const DemoCityOptions& options);
constexpr float kBlockSize = 60;  // a block between roads, metres

}  // namespace ic::kit
