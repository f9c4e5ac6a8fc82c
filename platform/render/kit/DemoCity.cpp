// A small town for screenshots and benchmarks: a grid of roads around blocks of buildings, a
// park with a pond, a car park, lamps, trees and parked cars. The game's own city is built by
// its scenes from the same pieces.

#include "platform/core/Engine.h"
#include "platform/render/kit/KitShared.h"
#include "platform/render/kit/Palette.h"

#include <cmath>

namespace ic::kit {

namespace {

// Lays out a seeded town on a square grid whose pitch is one block plus one road, 60 + 12 = 72 m.
// buildDemoCity clamps the options, makes the group objects and sets the grid's origin, then has
// City lay the roads, fill the blocks one by one, park cars and close a lane. City's methods draw
// from one shared dice, so the order of the draws is part of the layout: an extra draw changes
// what is built after it. Positions are worked out in the city's own space and go to the spawn
// functions with the group to hang under.
constexpr float kPitch = kBlockSize + kRoadWidth;  // from one road's centre line to the next

enum class BlockKind { Buildings, Park, CarPark };

// The state of one build. The group pointers and the origin start empty and must be set before a
// build method runs; opt is only a reference, so the options have to outlive this object.
struct City {
    Engine& engine;
    const DemoCityOptions& opt;
    detail::Dice dice;
    GameObject* roads = nullptr;
    GameObject* blocks = nullptr;
    GameObject* props = nullptr;
    GameObject* cars = nullptr;
    float originX = 0, originZ = 0;  // centre line of the first road on each axis

    // Takes 0 to blocksX inclusive, as there is one more road than blocks. With 3 blocks the
    // origin is -108 and the lines lie at -108, -36, 36 and 108.
    float lineX(int i) const { return originX + static_cast<float>(i) * kPitch; }
    float lineZ(int j) const { return originZ + static_cast<float>(j) * kPitch; }

    void buildRoads() {
        int nx = opt.blocksX, nz = opt.blocksZ;
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= nz; ++j) {
                Vec3 at{lineX(i), 0, lineZ(j)};
                bool edgeX = i == 0 || i == nx, edgeZ = j == 0 || j == nz;
                if (edgeX && edgeZ) {
                    // An unturned Corner opens to -Z and +X, which already points into the grid at
                    // the lowest X and highest Z. The other three corners turn it so that both
                    // ends meet a street.
                    float yaw = i == 0 ? (j == 0 ? -90.0f : 0.0f) : (j == 0 ? 180.0f : 90.0f);
                    spawnRoad(engine, RoadPiece::Corner, at, yaw, roads);
                } else if (edgeX) {
                    // The T's closed side is -X, so it stands unturned on the low X edge and half
                    // turned on the high one; the Z edges below take quarter turns for the same
                    // reason.
                    spawnRoad(engine, RoadPiece::TJunction, at, i == 0 ? 0.0f : 180.0f, roads);
                } else if (edgeZ) {
                    spawnRoad(engine, RoadPiece::TJunction, at, j == 0 ? -90.0f : 90.0f, roads);
                } else {
                    spawnRoad(engine, RoadPiece::Cross, at, 0, roads);
                }
            }
        // Five 12 m tiles fill the 60 m between two junctions. Their centres lie 12, 24, 36, 48
        // and 60 m from the road line: half a junction (6 m), then half a tile, then whole tiles.
        // A block size that is no multiple of kTile would leave a gap, since the division is cut
        // to a whole number.
        int tiles = static_cast<int>(kBlockSize / kTile);
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j < nz; ++j)
                for (int t = 0; t < tiles; ++t)
                    spawnRoad(engine, RoadPiece::Straight,
                              {lineX(i), 0, lineZ(j) + kRoadWidth * 0.5f + kTile * (static_cast<float>(t) + 0.5f)}, 0,
                              roads);
        for (int j = 0; j <= nz; ++j)
            for (int i = 0; i < nx; ++i)
                for (int t = 0; t < tiles; ++t)
                    spawnRoad(engine, RoadPiece::Straight,
                              {lineX(i) + kRoadWidth * 0.5f + kTile * (static_cast<float>(t) + 0.5f), 0, lineZ(j)}, 90,
                              roads);
    }

    BlockKind kindOf(int i, int j) const {
        int nx = opt.blocksX, nz = opt.blocksZ;
        // The park takes the middle block, rounded up on even counts, and the car park the block
        // at low X and high Z. A 3 x 3 town has them at (1, 1) and (0, 2), a 2 x 2 town has only
        // the park at (1, 1), and smaller ones have buildings alone. The size limits also keep the
        // two from claiming the same block.
        if (nx * nz >= 4 && i == nx / 2 && j == nz / 2) return BlockKind::Park;
        if (nx * nz >= 6 && i == 0 && j == nz - 1) return BlockKind::CarPark;
        return BlockKind::Buildings;
    }

    // Lamps and trees along the four kerbs of a block, the lamps' arms over the road.
    void kerbProps(Vec3 c, bool trees) {
        float h = kBlockSize * 0.5f;
        for (int side = 0; side < 4; ++side) {
            float yaw = 90.0f * static_cast<float>(side);  // 0: the +Z kerb, facing +Z
            Quat q = Quat::angleAxis(yaw, Vec3::up());
            // Works in the side's own frame, x along the kerb and z outward, which q turns into
            // place. With h = 30 the lamps stand at -22, -6 and 10, and the trees 8 m further on
            // at -14, 2 and 18, set deeper into the pavement.
            for (float t = -h + 8; t <= h - 8 + 0.1f; t += 16) {
                Vec3 p = c + q * Vec3{t, 0.15f, h - 0.8f};
                spawnStreetLight(engine, p, yaw, opt.night, props);
                if (trees) {
                    Vec3 tp = c + q * Vec3{t + 8, 0.15f, h - 2.2f};
                    if (std::fabs(t + 8) < h - 4) spawnTree(engine, dice.below(2), tp, dice.range(0, 360), props);
                }
            }
        }
    }

    void buildingsBlock(Vec3 c) {
        GameObject& walk = detail::place(engine, "sidewalk", c, 0, blocks);
        // The car park uses this same mesh key, so both must keep making the same slab.
        addMesh(walk,
                detail::cachedMesh(engine, "kit/sidewalk/block",
                                   [] {
                                       return sidewalkMesh({kBlockSize, kBlockSize});
                                   }),
                false);
        float h = kBlockSize * 0.5f;
        // Four rows of buildings facing the streets; the side rows stop short of the corners.
        for (int side = 0; side < 4; ++side) {
            float yaw = 90.0f * static_cast<float>(side);
            Quat q = Quat::angleAxis(yaw, Vec3::up());
            // Even sides run from -26 to 26, odd sides only from -8 to 8. Fronts stand 4.5 m in
            // from the kerb and depths stay under 17 m, so an even row reaches inward to 30 - 4.5
            // - 17 = 8.5 at most, just clear of the side rows.
            float from = side % 2 == 0 ? -h + 4 : -h + 22, to = side % 2 == 0 ? h - 4 : h - 22;
            float t = from;
            // A remainder of 8 m or less stays empty, which avoids sliver buildings. The width is
            // cut to what is left, so the last building never runs past the end of its row.
            while (to - t > 8) {
                BuildingPlan s;
                s.width = std::min(dice.range(11, 18), to - t);
                s.depth = dice.range(13, 17);
                // About 25% shops, 30% offices and 45% apartments. The style then sets the height:
                // 1 to 2 floors, 5 to 12, or 3 to 6.
                float roll = dice.range(0, 1);
                s.style = roll < 0.25f   ? BuildingStyle::Shop
                          : roll < 0.55f ? BuildingStyle::Office
                                         : BuildingStyle::Apartment;
                s.floors = s.style == BuildingStyle::Shop     ? 1 + dice.below(2)
                           : s.style == BuildingStyle::Office ? 5 + dice.below(8)
                                                              : 3 + dice.below(4);
                s.colour = dice.below(8);
                s.seed = static_cast<uint32_t>(dice.below(1 << 20));
                Vec3 at = c + q * Vec3{t + s.width * 0.5f, 0.15f, h - 4.5f - s.depth * 0.5f};
                spawnBuilding(engine, s, at, yaw, blocks);
                t += s.width + dice.range(0.8f, 2.5f);
            }
        }
        kerbProps(c, true);
    }

    void parkBlock(Vec3 c) {
        GameObject& walk = detail::place(engine, "park", c, 0, blocks);
        addMesh(walk,
                detail::cachedMesh(engine, "kit/sidewalk/park",
                                   [] {
                                       return sidewalkMesh({kBlockSize, kBlockSize}, 3.5f);
                                   }),
                false);
        spawnWater(engine, {20, 14}, c + Vec3{4, 0.22f, -3}, blocks);
        // A stone rim around the pond.
        auto rim = detail::cachedMesh(engine, "kit/pond_rim", [] {
            MeshBuilder b("pond_rim");
            b.color(palette::concrete);
            // The water is 20 x 14 m, so the strips' inner faces lie at 10 and 7 m from the
            // middle. The long strips measure 21.2 m to cover the ends of the short ones and close
            // the corners.
            b.box({0, 0.1f, -7.3f}, {21.2f, 0.3f, 0.6f});
            b.box({0, 0.1f, 7.3f}, {21.2f, 0.3f, 0.6f});
            b.box({-10.3f, 0.1f, 0}, {0.6f, 0.3f, 14});
            b.box({10.3f, 0.1f, 0}, {0.6f, 0.3f, 14});
            return b.build();
        });
        GameObject& r = detail::place(engine, "pond_rim", c + Vec3{4, 0.16f, -3}, 0, blocks);
        addMesh(r, rim);
        for (int k = 0; k < 26; ++k) {
            Vec3 p{dice.range(-24, 24), 0.16f, dice.range(-24, 24)};
            // The excluded box is centred on the pond and reaches 3 m past the water on each side.
            // A rejected spot is not drawn again, so the park gets at most 26 trees here.
            if (std::fabs(p.x - 4) < 13 && std::fabs(p.z + 3) < 10) continue;  // not in the pond
            spawnTree(engine, dice.below(3), c + p, dice.range(0, 360), props);
        }
        kerbProps(c, false);
    }

    void carParkBlock(Vec3 c) {
        GameObject& walk = detail::place(engine, "car_park", c, 0, blocks);
        addMesh(walk,
                detail::cachedMesh(engine, "kit/sidewalk/block",
                                   [] {
                                       return sidewalkMesh({kBlockSize, kBlockSize});
                                   }),
                false);
        const int bays = 18, rows = 3;
        // The lot and parkingBayCentre below must get the same bays and rows, or the cars would
        // miss the marked bays.
        spawnParkingLot(engine, bays, rows, c + Vec3{0, 0.16f, 0}, 0, blocks);
        if (opt.parkedCars) {
            for (int row = 0; row < rows; ++row)
                for (int bay = 0; bay < bays; ++bay) {
                    // Fills about 24 of the 54 bays. These draws come from the shared dice, so
                    // turning parked cars off also changes the blocks built after this one.
                    if (!dice.chance(0.45f)) continue;
                    float yaw = 0;
                    Vec3 p = parkingBayCentre(bays, rows, row, bay, &yaw);
                    GameObject& car = spawnTrafficCar(engine, dice.below(8), cars);
                    car.transform().setLocalPosition(c + p + Vec3{0, 0.17f, 0});
                    car.transform().setLocalRotation(Quat::angleAxis(dice.chance(0.5f) ? 0.0f : 180.0f, Vec3::up()));
                }
        }
        // A stunt corner: a ramp behind cones.
        spawnRamp(engine, {4, 1.2f, 6}, c + Vec3{-20, 0.16f, 25}, 90, props);
        for (int k = 0; k < 5; ++k)
            spawnCone(engine, c + Vec3{-26.0f + 1.5f * static_cast<float>(k), 0.16f, 21}, props);
        kerbProps(c, false);
    }

    // Cars parked along the outer lanes of the straight roads, facing the way traffic goes.
    void parkedCars() {
        int nx = opt.blocksX, nz = opt.blocksZ;
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j < nz; ++j)
                for (int k = 0; k < 4; ++k) {
                    if (!dice.chance(0.4f)) continue;
                    bool right = dice.chance(0.5f);
                    // Slots start 14 m past the road line and lie 12 m apart, each shifted by up
                    // to 2 m. Centres therefore stay between 12 and 52 m, outside the junctions
                    // that end at 6 and begin again at 66, and at least 8 m from each other.
                    float z = lineZ(j) + 14 + static_cast<float>(k) * 12 + dice.range(-2, 2);
                    GameObject& car = spawnTrafficCar(engine, dice.below(8), cars);
                    car.transform().setLocalPosition({lineX(i) + (right ? 4.6f : -4.6f), 0, z});
                    car.transform().setLocalRotation(Quat::angleAxis(right ? 0.0f : 180.0f, Vec3::up()));
                }
        for (int j = 0; j <= nz; ++j)
            for (int i = 0; i < nx; ++i)
                for (int k = 0; k < 4; ++k) {
                    if (!dice.chance(0.35f)) continue;
                    bool right = dice.chance(0.5f);
                    float x = lineX(i) + 14 + static_cast<float>(k) * 12 + dice.range(-2, 2);
                    GameObject& car = spawnTrafficCar(engine, dice.below(8), cars);
                    // Traffic keeps right: a car heading +X has its right side toward -Z, hence
                    // the sign opposite to that of the streets along Z.
                    car.transform().setLocalPosition({x, 0, lineZ(j) + (right ? -4.6f : 4.6f)});
                    car.transform().setLocalRotation(Quat::angleAxis(right ? 90.0f : -90.0f, Vec3::up()));
                }
    }

    // Roadworks on one street: a row of cones and two barriers closing a lane.
    void roadworks() {
        // Uses the second road along Z, halfway along its first block; the minimum keeps the index
        // within the grid.
        float x = lineX(std::min(1, opt.blocksX)), z = lineZ(0) + kPitch * 0.5f;
        for (int k = 0; k < 6; ++k) spawnCone(engine, {x + 1.6f, 0, z - 10 + static_cast<float>(k) * 3.5f}, props);
        spawnBarrier(engine, {x + 4.2f, 0, z - 11}, 0, props);
        spawnJerseyBarrier(engine, {x + 4.4f, 0, z + 12}, 0, props);
    }
};

}  // namespace

// The pitches plus half a road at either end: 3 blocks give 3 * 72 + 12 = 228 m.
Vec2 demoCitySize(const DemoCityOptions& o) {
    return {static_cast<float>(std::max(1, o.blocksX)) * kPitch + kRoadWidth,
            static_cast<float>(std::max(1, o.blocksZ)) * kPitch + kRoadWidth};
}

GameObject& buildDemoCity(Engine& engine, const DemoCityOptions& options) {
    // City keeps a reference to this clamped copy, so its loops and the size below work from the
    // same block counts.
    DemoCityOptions opt = options;
    opt.blocksX = std::clamp(opt.blocksX, 1, 12);
    opt.blocksZ = std::clamp(opt.blocksZ, 1, 12);
    engine.beginBuild();
    GameObject& root = engine.createObject("demo_city");
    City city{engine, opt, detail::Dice(opt.seed)};
    city.roads = &engine.createObject("roads", &root);
    city.blocks = &engine.createObject("blocks", &root);
    city.props = &engine.createObject("props", &root);
    city.cars = &engine.createObject("cars", &root);
    Vec2 size = demoCitySize(opt);
    // The first centre line lies half a road inside the edge: -114 + 6 = -108 for 3 blocks, which
    // centres the grid on the origin.
    city.originX = -size.x * 0.5f + kRoadWidth * 0.5f;
    city.originZ = -size.y * 0.5f + kRoadWidth * 0.5f;

    if (opt.terrain) {
        // Leaves 200 m of grass beyond the town on its longer axis, more on the shorter. The
        // ground sits 3 cm low so that it does not fight with the road surface at y = 0.
        float span = std::max(size.x, size.y) + 400;
        GameObject& t = detail::place(engine, "terrain", {0, -0.03f, 0}, 0, &root);
        std::string key = "kit/terrain/" + std::to_string(static_cast<int>(span)) + "/" + std::to_string(opt.seed);
        uint32_t seed = opt.seed;
        Vec2 hole{size.x * 0.5f, size.y * 0.5f};
        addMesh(t,
                detail::cachedMesh(engine, key, [span, seed, hole] { return terrainMesh(span, 48, 28, seed, hole); }),
                false);
    }
    city.buildRoads();
    for (int i = 0; i < opt.blocksX; ++i)
        for (int j = 0; j < opt.blocksZ; ++j) {
            // Half a pitch from the road line is half a road plus half a block, 6 + 30 m, the
            // middle of the block.
            Vec3 c{city.lineX(i) + kPitch * 0.5f, 0, city.lineZ(j) + kPitch * 0.5f};
            switch (city.kindOf(i, j)) {
                case BlockKind::Park: city.parkBlock(c); break;
                case BlockKind::CarPark: city.carParkBlock(c); break;
                case BlockKind::Buildings: city.buildingsBlock(c); break;
            }
        }
    if (opt.parkedCars) city.parkedCars();
    city.roadworks();
    engine.endBuild();
    return root;
}

}  // namespace ic::kit
