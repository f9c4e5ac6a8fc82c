// Road pieces: asphalt with painted markings lifted 2 cm above it.

#include "platform/core/Engine.h"
#include "platform/render/kit/KitShared.h"
#include "platform/render/kit/Palette.h"

#include <cmath>

namespace ic::kit {

namespace {

// Without the lift the paint would lie in the plane of the asphalt and the two would flicker.
constexpr float kLift = 0.02f;
constexpr float kHalf = kRoadWidth * 0.5f;
constexpr float kEdgeLine = kHalf - 0.4f;
constexpr float kLaneLine = 3.0f;
constexpr float kLineWidth = 0.15f;

// A line along Z at `x` from z0 to z1.
void lineZ(MeshBuilder& b, float x, float z0, float z1, float width = kLineWidth) {
    b.flatRect({x, kLift, (z0 + z1) * 0.5f}, {width, z1 - z0});
}

// Dashes of 3 m every 6 m, phased so that tiles laid end to end continue the pattern.
void dashesZ(MeshBuilder& b, float x, float z0, float z1) {
    // On a 12 m tile the dashes run from -4.5 to -1.5 and from 1.5 to 4.5. The 1.5 m left at each
    // end makes a full 3 m gap with the next tile, which holds for lengths that are multiples of
    // 6. The 1e-3 saves a dash that ends exactly at z1 from rounding.
    for (float z = z0 + 1.5f; z + 3.0f <= z1 + 1e-3f; z += 6.0f) lineZ(b, x, z, z + 3.0f);
}

void straightMarkings(MeshBuilder& b, float z0, float z1, bool leftEdge = true, bool rightEdge = true) {
    b.color(palette::markingYellow);
    // The two yellow lines cover 0.09 to 0.21 m either side of the centre, the same span as in
    // roadCurveMesh, so straights and bends line up.
    lineZ(b, -0.15f, z0, z1, 0.12f);
    lineZ(b, 0.15f, z0, z1, 0.12f);
    b.color(palette::marking);
    dashesZ(b, -kLaneLine, z0, z1);
    dashesZ(b, kLaneLine, z0, z1);
    if (leftEdge) lineZ(b, -kEdgeLine, z0, z1);
    if (rightEdge) lineZ(b, kEdgeLine, z0, z1);
}

// Zebra stripes across the road's entry at the tile edge facing -Z, turned by `yawDeg`.
void crossing(MeshBuilder& b, float yawDeg) {
    // The marks below are laid out for the -Z edge and turned about the tile's centre, so one
    // layout serves all four sides.
    b.setTransform(Mat4::trs({}, Quat::angleAxis(yawDeg, Vec3::up()), {1, 1, 1}));
    b.color(palette::marking);
    for (float x = -kHalf + 0.7f; x < kHalf - 0.5f; x += 1.1f)
        b.flatRect({x + 0.3f, kLift, -kHalf + 1.3f}, {0.6f, 2.2f});
    // A stop line before the stripes, on the incoming half of the road.
    b.flatRect({kHalf * 0.5f, kLift, -kHalf + 2.8f}, {kHalf - 0.4f, 0.35f});  // traffic keeps right
    b.resetTransform();
}

}  // namespace

std::shared_ptr<Mesh> roadStraightMesh(float length) {
    MeshBuilder b("road_straight");
    b.color(palette::asphalt);
    b.flatRect({0, 0, 0}, {kRoadWidth, length});
    straightMarkings(b, -length * 0.5f, length * 0.5f);
    return b.build();
}

std::shared_ptr<Mesh> roadCrossMesh() {
    MeshBuilder b("road_cross");
    b.color(palette::asphalt);
    b.flatRect({0, 0, 0}, {kTile, kTile});
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) crossing(b, yaw);
    return b.build();
}

std::shared_ptr<Mesh> roadTJunctionMesh() {
    MeshBuilder b("road_t");
    b.color(palette::asphalt);
    b.flatRect({0, 0, 0}, {kTile, kTile});
    b.color(palette::marking);
    // No arm opens on the -X side, so an edge line closes it; the crossings go on the three open
    // sides.
    lineZ(b, -kEdgeLine, -kHalf, kHalf);
    crossing(b, 0);
    crossing(b, 180);
    crossing(b, 270);  // the +X side: yaw -90 turns the -Z edge to +X
    return b.build();
}

// Builds a quarter bend from flat bands around a centre at x = radius. The angle falls from pi to
// pi / 2, so the road's middle leaves the origin along +Z and ends at (radius, 0, radius), heading
// for +X.
std::shared_ptr<Mesh> roadCurveMesh(float radius, int segments) {
    MeshBuilder b("road_curve");
    segments = std::max(segments, 2);
    Vec3 centre{radius, 0, 0};
    auto at = [&](float r, int i, float y) {
        float t = kPi - (kPi * 0.5f) * static_cast<float>(i) / static_cast<float>(segments);
        return centre + Vec3{r * std::cos(t), y, r * std::sin(t)};
    };
    auto band = [&](float r0, float r1, float y, bool dashed) {
        // With a radius below the road's half width the inner edge would pass to the far side of
        // the centre; at 0 the band closes to a point there.
        r0 = std::max(r0, 0.0f);
        for (int i = 0; i < segments; ++i) {
            // Dashes come from leaving out the odd segments, so their length follows the count: 8
            // segments give four dashes of 11.25 degrees.
            if (dashed && i % 2 == 1) continue;
            b.groundQuad(at(r0, i, y), at(r1, i, y), at(r1, i + 1, y), at(r0, i + 1, y));
        }
    };
    b.color(palette::asphalt);
    band(radius - kHalf, radius + kHalf, 0, false);
    b.color(palette::markingYellow);
    band(radius - 0.21f, radius - 0.09f, kLift, false);
    band(radius + 0.09f, radius + 0.21f, kLift, false);
    b.color(palette::marking);
    band(radius - kLaneLine - kLineWidth * 0.5f, radius - kLaneLine + kLineWidth * 0.5f, kLift, true);
    band(radius + kLaneLine - kLineWidth * 0.5f, radius + kLaneLine + kLineWidth * 0.5f, kLift, true);
    if (radius - kEdgeLine > 0.3f)
        band(radius - kEdgeLine - kLineWidth * 0.5f, radius - kEdgeLine + kLineWidth * 0.5f, kLift, false);
    band(radius + kEdgeLine - kLineWidth * 0.5f, radius + kEdgeLine + kLineWidth * 0.5f, kLift, false);
    return b.build();
}

namespace {
constexpr float kBayWidth = 2.6f, kBayDepth = 5.2f, kAisle = 6.5f, kLotMargin = 1.5f;

// A row is a bay plus the aisle in front of it. The margin counts twice across but once in depth,
// since the last aisle ends at the +Z edge. Ten bays in two rows take 29 by 24.9 m.
Vec2 lotSize(int baysPerRow, int rows) {
    return {static_cast<float>(baysPerRow) * kBayWidth + 2 * kLotMargin,
            static_cast<float>(rows) * (kBayDepth + kAisle) + kLotMargin};
}
}  // namespace

// row and bay count from 0, and the result is relative to the lot's centre. With 10 bays and 2
// rows, row 1 bay 0 lies at x = -14.5 + 1.5 + 1.3 = -11.7 and z = -12.45 + 1.5 + 11.7 + 2.6 =
// 3.35. Unlike parkingLotMesh this does not raise the counts to 1, so pass at least 1 for both.
Vec3 parkingBayCentre(int baysPerRow, int rows, int row, int bay, float* yawDeg) {
    Vec2 s = lotSize(baysPerRow, rows);
    float x = -s.x * 0.5f + kLotMargin + (static_cast<float>(bay) + 0.5f) * kBayWidth;
    float z = -s.y * 0.5f + kLotMargin + static_cast<float>(row) * (kBayDepth + kAisle) + kBayDepth * 0.5f;
    if (yawDeg) *yawDeg = 0;  // nose toward the aisle in front (+Z)
    return {x, 0, z};
}

std::shared_ptr<Mesh> parkingLotMesh(int baysPerRow, int rows) {
    baysPerRow = std::max(baysPerRow, 1);
    rows = std::max(rows, 1);
    MeshBuilder b("parking_lot");
    Vec2 s = lotSize(baysPerRow, rows);
    b.color(palette::asphaltDark);
    b.flatRect({0, 0, 0}, {s.x, s.y});
    b.color(palette::marking);
    for (int r = 0; r < rows; ++r) {
        float z0 = -s.y * 0.5f + kLotMargin + static_cast<float>(r) * (kBayDepth + kAisle);
        float x0 = -s.x * 0.5f + kLotMargin;
        for (int k = 0; k <= baysPerRow; ++k)
            lineZ(b, x0 + static_cast<float>(k) * kBayWidth, z0, z0 + kBayDepth, 0.12f);
        // The extra 0.12 is half a line at each end, so the back line closes flush with the outer
        // dividers.
        b.flatRect({0, kLift, z0}, {static_cast<float>(baysPerRow) * kBayWidth + 0.12f, 0.12f});
    }
    return b.build();
}

GameObject& spawnRoad(Engine& engine, RoadPiece piece, Vec3 position, float yawDeg, GameObject* parent) {
    switch (piece) {
        case RoadPiece::Straight: {
            GameObject& o = detail::place(engine, "road_straight", position, yawDeg, parent);
            addMesh(o, detail::cachedMesh(engine, "kit/road/straight", [] { return roadStraightMesh(); }), false);
            return o;
        }
        case RoadPiece::Cross: {
            GameObject& o = detail::place(engine, "road_cross", position, yawDeg, parent);
            addMesh(o, detail::cachedMesh(engine, "kit/road/cross", roadCrossMesh), false);
            return o;
        }
        case RoadPiece::TJunction: {
            GameObject& o = detail::place(engine, "road_t", position, yawDeg, parent);
            addMesh(o, detail::cachedMesh(engine, "kit/road/t", roadTJunctionMesh), false);
            return o;
        }
        case RoadPiece::Corner: {
            GameObject& o = detail::place(engine, "road_corner", position, yawDeg, parent);
            // The curve starts at its origin: shift it so the bend fills the tile.
            auto mesh = detail::cachedMesh(engine, "kit/road/corner", [] {
                auto m = roadCurveMesh(kTile * 0.5f, 8);
                // The bend now enters at the middle of the -Z edge and leaves at the middle of the
                // +X edge. Keep the shift inside the builder: applied to the shared mesh after the
                // lookup, it would add up with every corner spawned.
                for (Vertex& v : m->vertices()) v.position.z -= kTile * 0.5f;
                m->markChanged();
                return m;
            });
            addMesh(o, mesh, false);
            return o;
        }
    }
    // Reached only by a value outside the four cases; the caller still gets an object, though
    // without a mesh.
    return detail::place(engine, "road", position, yawDeg, parent);
}

GameObject& spawnParkingLot(Engine& engine, int baysPerRow, int rows, Vec3 position, float yawDeg, GameObject* parent) {
    GameObject& o = detail::place(engine, "parking_lot", position, yawDeg, parent);
    std::string key = "kit/parking/" + std::to_string(baysPerRow) + "x" + std::to_string(rows);
    addMesh(o, detail::cachedMesh(engine, key, [=] { return parkingLotMesh(baysPerRow, rows); }), false);
    return o;
}

}  // namespace ic::kit
