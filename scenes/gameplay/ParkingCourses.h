#pragma once
// The fifteen parking levels as plain data: where the car starts, which marked bay it must end
// in, the guide line the arrows stand on and the solid obstacles around it. ParkingLevels.cpp
// turns a course into scene objects; the layout checks in the city tests read the same data.
//
// Everything is worked out from the car park's bays, so a change of the lot moves the levels
// with it. Positions are world space; the lot's own frame ("local" below) has its origin at the
// lot's centre, +Z toward the back row (north with the default layout).
//
// The levels teach one thing after another: straight in, a lane of cones, a turn in from the
// aisle, a gap between parked cars, a way in from the street, a slalom, backing in, gates, two
// rows to thread, and last whole routes that need all of it, with cars moving about the lot.

#include "platform/core/Math.h"
#include "platform/render/kit/Kit.h"
#include "scenes/gameplay/CityLayout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace ic::parking {

constexpr int kCourses = 15;
constexpr float kBayLength = 5.2f;   // of a marked bay, along its heading
constexpr float kBayWidth = 2.6f;
// The target volume: a slab across the bay's far end that a car's bumper reaches only once the
// whole car is inside the lines, whichever way round it came in.
constexpr Vec3 kFrontSize{1.4f, 1.0f, 0.45f};  // across the bay, height, along the bay
constexpr float kFrontHeight = 0.9f;           // of its centre, where the car bodies are
constexpr Vec3 kArrowSize{2.6f, 2.0f, 2.6f};   // an arrow's volume

enum class Prop { Cone, Barrier, JerseyBarrier, ParkedCar };

struct Obstacle {
    Prop prop = Prop::Cone;
    Vec3 position{};    // on the ground
    float heading = 0;  // degrees about Y
    Vec3 size{};        // of its solid box in its own frame: across, height, along its heading
    kit::CarModel model = kit::CarModel::Sedan;  // parked cars
    int paint = 0;

    // The ground footprint as an axis-aligned box (headings are multiples of 90°).
    city::Box footprint() const {
        bool turned = std::fmod(std::fabs(heading) + 45.0f, 180.0f) > 90.0f;
        Vec3 s = turned ? Vec3{size.z, size.y, size.x} : size;
        return {position + Vec3{0, s.y * 0.5f, 0}, s};
    }
};

// A car that drives up and down a lane of the lot while the level is played (CarParkShuttle),
// facing `from` -> `to`; it goes forwards to `to` and backs to `from`.
struct Mover {
    kit::CarModel model = kit::CarModel::Sedan;
    int paint = 0;
    Vec3 from{}, to{};
    float speed = 2.5f;  // m/s
    Vec3 size{};         // of its solid box: across, height, along

    // The ground it sweeps, as an axis-aligned box (lanes run along X or Z).
    city::Box sweep() const {
        bool alongX = std::fabs(to.x - from.x) > std::fabs(to.z - from.z);
        Vec3 mid = (from + to) * 0.5f;
        float len = std::hypot(to.x - from.x, to.z - from.z) + size.z;
        Vec3 s = alongX ? Vec3{len, size.y, size.x} : Vec3{size.x, size.y, len};
        return {mid + Vec3{0, s.y * 0.5f, 0}, s};
    }
};

struct GuideArrow {
    Vec3 position{};
    float heading = 0;  // the way it points
};

struct Course {
    int level = 0;
    std::string title;
    Vec3 spawn{};
    float spawnHeading = 0;
    size_t bay = 0;          // index into the layout's bays
    bool backIn = false;     // the level wants the car parked nose out
    city::Box front;         // the target volume
    // The way in, from the spawn to the bay's far end; where the level needs it, the car backs
    // along the points from `reverseFrom` on (path.size(): driven forwards all the way).
    std::vector<Vec3> path;
    size_t reverseFrom = 0;
    std::vector<GuideArrow> arrows;
    std::vector<Obstacle> obstacles;
    std::vector<Mover> movers;  // the late levels' moving traffic
};

// The long approaches swing round over the grass behind the lot, along kBehindZ, and turn down
// into a bay's column on kRadius (a police car's tightest is about 4 m), straight by kTurnZ,
// well before the nose reaches the back row.
constexpr float kRadius = 6, kTurnZ = 18, kBehindZ = kTurnZ + kRadius;
// A quarter turn from the back aisle down a column sweeps the back row's bays beside the column.
constexpr float kQuarterRadius = 5.5f, kAisleZ = 15.05f;

namespace detail {

inline float headingOf(Vec3 d) { return std::atan2(d.x, d.z) * kRadToDeg; }

// Builds one course in the lot's frame.
class CourseMaker {
public:
    explicit CourseMaker(const city::CityLayout& layout, int level, std::string title) : L_(layout) {
        c_.level = level;
        c_.title = std::move(title);
    }

    // Local frame of the lot.
    Vec3 at(float x, float z) const {
        return L_.carPark.centre + Quat::angleAxis(L_.carPark.yaw, Vec3::up()) * Vec3{x, 0, z};
    }
    float worldHeading(float localHeading) const { return L_.carPark.yaw + localHeading; }
    // Local centre of bay `i` of row `row` (rows counted from the entrance side).
    size_t bayIndex(int row, int i) const { return static_cast<size_t>(row * L_.carPark.baysPerRow + i); }
    Vec3 localBay(int row, int i) const {
        Vec3 d = L_.bays[bayIndex(row, i)].centre - L_.carPark.centre;
        return Quat::angleAxis(-L_.carPark.yaw, Vec3::up()) * d;
    }
    float X(int i) const { return localBay(0, i).x; }
    float Z(int row) const { return localBay(row, 0).z; }

    void spawn(float x, float z, float heading) {
        c_.spawn = at(x, z);
        c_.spawnHeading = worldHeading(heading);
        c_.path.insert(c_.path.begin(), c_.spawn);
    }

    // The target: the volume lies across the bay's back line (the end away from the aisle).
    void target(int row, int i, bool backIn = false) {
        c_.bay = bayIndex(row, i);
        c_.backIn = backIn;
        const city::Bay& b = L_.bays[c_.bay];
        Vec3 ahead = Quat::angleAxis(b.heading, Vec3::up()) * Vec3::forward();
        Vec3 centre = b.centre - ahead * (kBayLength * 0.5f - kFrontSize.z * 0.5f);
        bool turned = std::fabs(ahead.x) > 0.5f;
        Vec3 size = turned ? Vec3{kFrontSize.z, kFrontSize.y, kFrontSize.x} : kFrontSize;
        c_.front = {centre + Vec3{0, kFrontHeight, 0}, size};
    }

    void car(int row, int i, bool noseIn = true) {
        static constexpr kit::CarModel models[] = {kit::CarModel::Hatchback, kit::CarModel::Sedan, kit::CarModel::Suv,
                                                   kit::CarModel::Taxi,      kit::CarModel::Sedan, kit::CarModel::Van,
                                                   kit::CarModel::Hatchback, kit::CarModel::Pickup};
        int n = row * 31 + i * 7 + c_.level * 3;
        carOf(row, i, models[static_cast<size_t>(n) % std::size(models)], noseIn);
    }
    void carOf(int row, int i, kit::CarModel model, bool noseIn = true) {
        const city::Bay& b = L_.bays[bayIndex(row, i)];
        const kit::CarDimensions& d = kit::dimensions(model);
        Obstacle o;
        o.prop = Prop::ParkedCar;
        o.position = b.centre;
        o.heading = b.heading + (noseIn ? 180.0f : 0.0f);
        o.size = {d.width, d.height, d.length};
        o.model = model;
        o.paint = (row * 5 + i * 3 + c_.level) % 8;
        c_.obstacles.push_back(o);
    }
    void cars(int row, std::initializer_list<int> bays) {
        for (int i : bays) car(row, i, (i + row + c_.level) % 3 != 0);
    }
    void cone(float x, float z) { c_.obstacles.push_back({Prop::Cone, at(x, z), 0, {0.4f, 0.72f, 0.4f}}); }
    // Cones from one point to another, about `spacing` apart, both ends included.
    void cones(float x0, float z0, float x1, float z1, float spacing) {
        float len = std::hypot(x1 - x0, z1 - z0);
        int n = std::max(1, static_cast<int>(std::round(len / spacing)));
        for (int k = 0; k <= n; ++k) {
            float t = static_cast<float>(k) / static_cast<float>(n);
            cone(x0 + (x1 - x0) * t, z0 + (z1 - z0) * t);
        }
    }
    // A striped barrier, 2 m wide across its heading.
    void barrier(float x, float z, float heading) {
        c_.obstacles.push_back({Prop::Barrier, at(x, z), worldHeading(heading), {2.0f, 1.05f, 0.5f}});
    }
    // A concrete barrier, 3 m long along its heading.
    void jersey(float x, float z, float heading) {
        c_.obstacles.push_back({Prop::JerseyBarrier, at(x, z), worldHeading(heading), {0.6f, 0.8f, 3.0f}});
    }

    // Moving traffic: a car shuttling along a lane from (x0, z0) to (x1, z1).
    void shuttle(kit::CarModel model, float x0, float z0, float x1, float z1, float speed) {
        const kit::CarDimensions& d = kit::dimensions(model);
        c_.movers.push_back({model, (c_.level + static_cast<int>(c_.movers.size()) * 3) % 8, at(x0, z0), at(x1, z1), speed,
                             {d.width, d.height, d.length}});
    }

    void via(std::initializer_list<Vec2> points) {
        for (Vec2 p : points) c_.path.push_back(at(p.x, p.y));
    }
    // A quarter of a circle about (cx, cz), from angle a0 to a1 (degrees, 0 along +Z, 90 along +X).
    void arc(float cx, float cz, float radius, float a0, float a1) {
        const int steps = 6;
        for (int k = 1; k <= steps; ++k) {
            float a = (a0 + (a1 - a0) * static_cast<float>(k) / steps) * kDegToRad;
            c_.path.push_back(at(cx + radius * std::sin(a), cz + radius * std::cos(a)));
        }
    }
    // From the spawn in the back aisle, heading north, round behind the lot and down into
    // column x: turning right when the column lies east of the spawn.
    void uTurn(float x, bool right) {
        float side = right ? 1.0f : -1.0f;
        float x0 = x - side * 2 * kRadius;
        via({{x0, kTurnZ}});
        arc(x0 + side * kRadius, kTurnZ, kRadius, -90 * side, 0);
        arc(x - side * kRadius, kTurnZ, kRadius, 0, 90 * side);
    }
    // From the spawn in the back aisle (along z), driving along it, a quarter turn on
    // kQuarterRadius down into column x: turning left when the spawn lies east of the column.
    void quarterTurn(float x, float z, bool left) {
        float side = left ? 1.0f : -1.0f;  // where the turn's centre lies from the column
        via({{x + side * kQuarterRadius, z}});
        arc(x + side * kQuarterRadius, z - kQuarterRadius, kQuarterRadius, 0, -90 * side);
    }
    // From the street: in by the access road, up the middle aisle, round behind the lot and
    // down column x into its bay.
    void fromTheStreetRoundTheBack(float x) {
        spawn(1.5f, -42, 0);
        via({{1.5f, -26}, {0, -15}, {0, kTurnZ}});
        arc(kRadius, kTurnZ, kRadius, -90, 0);
        via({{x - kRadius, kBehindZ}});
        arc(x - kRadius, kTurnZ, kRadius, 0, 90);
        intoBay();
    }
    // From here on the car backs along the path.
    void reverse() {
        c_.reverseFrom = c_.path.size() - 1;
        reversing_ = true;
    }
    // The last leg: straight into the target bay to its far end.
    void intoBay() {
        const city::Bay& b = L_.bays[c_.bay];
        Vec3 ahead = Quat::angleAxis(b.heading, Vec3::up()) * Vec3::forward();
        c_.path.push_back(b.centre - ahead * (kBayLength * 0.5f - 0.2f));
    }

    // Arrows on chosen points of the path, pointing along it.
    void arrowsAt(std::initializer_list<size_t> points) {
        for (size_t k : points) {
            if (k + 1 >= c_.path.size()) continue;
            Vec3 d = c_.path[k + 1] - c_.path[k];
            // Backing up, the arrow still shows where the car goes.
            c_.arrows.push_back({c_.path[k], headingOf(d)});
        }
    }

    void arrowAt(float x, float z, float heading) { c_.arrows.push_back({at(x, z), worldHeading(heading)}); }

    Course done() {
        if (!reversing_) c_.reverseFrom = c_.path.size();
        return std::move(c_);
    }

private:
    const city::CityLayout& L_;
    Course c_;
    bool reversing_ = false;
};

}  // namespace detail

// The fifteen courses, level 1 first.
inline std::vector<Course> parkingCourses(const city::CityLayout& layout) {
    using detail::CourseMaker;
    std::vector<Course> out;
    if (layout.bays.size() < static_cast<size_t>(3 * layout.carPark.baysPerRow) || layout.carPark.baysPerRow < 14)
        return out;
    auto add = [&](CourseMaker& m) { out.push_back(m.done()); };
    {
        CourseMaker m(layout, 1, "Straight in: drive down the column into the glowing bay");
        m.target(1, 7);
        m.spawn(m.X(7), 15.55f, 180);
        m.intoBay();
        m.arrowAt(m.X(7), 8, 180);
        m.cars(1, {2, 11});
        m.cars(2, {0, 13});
        add(m);
    }
    {
        CourseMaker m(layout, 2, "Quarter turn: left off the back aisle, down a lane of cones into the bay");
        float x = m.X(5);
        m.target(1, 5);
        m.spawn(x + kQuarterRadius + 8, kAisleZ, 270);
        m.quarterTurn(x, kAisleZ, true);
        m.intoBay();
        m.arrowsAt({1, 4, 7});
        m.cones(x - 2.3f, 6.0f, x - 2.3f, 0.8f, 1.8f);
        m.cones(x + 2.3f, 6.0f, x + 2.3f, 0.8f, 1.8f);
        m.cars(1, {1, 10});
        m.cars(2, {0, 12});
        m.cars(0, {3});
        add(m);
    }
    {
        CourseMaker m(layout, 3, "Turn in: swing round from the back aisle into the bay");
        float x = m.X(10);
        m.target(1, 10);
        m.spawn(x - 12, 15.05f, 0);
        m.uTurn(x, true);
        m.intoBay();
        m.arrowsAt({1, 4, 7, 10});
        m.cone(x - 1.6f, 0.5f);
        m.cone(x + 1.6f, 0.5f);
        m.cars(1, {8, 12});
        m.cars(2, {2, 3});
        m.cars(0, {9});
        add(m);
    }
    {
        CourseMaker m(layout, 4, "Neighbours: round from the east into the back row, a car on either side");
        float x = m.X(5);
        m.target(2, 5);
        m.spawn(x + 12, 15.05f, 0);
        m.uTurn(x, false);
        m.intoBay();
        m.arrowsAt({1, 4, 7, 10});
        m.cars(2, {4, 6, 10, 11});
        m.cars(1, {0, 1, 5, 12, 13});
        add(m);
    }
    {
        CourseMaker m(layout, 5, "The gap: a right turn off the back aisle, through the middle row's gap to the front row");
        float x = m.X(10);
        m.target(0, 10);
        m.spawn(x - kQuarterRadius - 8, kAisleZ, 90);
        m.quarterTurn(x, kAisleZ, false);
        m.intoBay();
        m.arrowsAt({1, 4, 7});
        m.cars(2, {5, 6, 13});
        m.cars(1, {9, 11, 2});
        m.cars(0, {9, 11});
        add(m);
    }
    {
        CourseMaker m(layout, 6, "From the street: up the middle, round behind the lot and into the back row");
        float x = m.X(12);
        m.target(2, 12);
        m.fromTheStreetRoundTheBack(x);
        m.arrowsAt({1, 3, 7, 10, 14});
        for (int row = 0; row < 3; ++row) m.cars(row, {5, 8});
        m.cars(2, {10, 11, 13});
        m.cars(0, {1, 12});
        add(m);
    }
    {
        CourseMaker m(layout, 7, "Slalom: weave through the cones along the back aisle");
        float x = m.X(13);
        m.target(2, 13);
        m.spawn(-17, 15.05f, 90);
        m.via({{-14, 15.8f}, {-11, 16.6f}, {-7, 15.2f}, {-3, 13.9f}, {1, 15.5f}, {6, 20.5f}, {x - kRadius, kBehindZ}});
        m.arc(x - kRadius, kTurnZ, kRadius, 0, 90);
        m.intoBay();
        m.arrowsAt({2, 4, 6, 10});
        m.cones(-11, 12.3f, -11, 13.8f, 0.75f);
        m.cones(-3, 16.4f, -3, 18.2f, 0.9f);
        m.cars(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        add(m);
    }
    {
        CourseMaker m(layout, 8, "Back in: the way ahead is shut, reverse straight into the bay");
        float x = m.X(6);
        m.target(1, 6, true);
        m.spawn(x, 4.4f, 0);
        m.reverse();
        m.intoBay();
        m.arrowAt(x, 0.3f, 180);
        m.jersey(x - 1.6f, 9.2f, 90);
        m.jersey(x + 1.6f, 9.2f, 90);
        m.cars(1, {5, 7});
        m.cars(2, {3, 10});
        add(m);
    }
    {
        CourseMaker m(layout, 9, "Gates: two barrier gates behind the lot, then through the gap");
        float x = m.X(8);
        m.target(1, 8);
        m.spawn(-17, 15.05f, 0);
        m.via({{-17, kTurnZ}});
        m.arc(-17 + kRadius, kTurnZ, kRadius, -90, 0);
        m.via({{-7, kBehindZ}, {-3, kBehindZ}, {x - kRadius, kBehindZ}});
        m.arc(x - kRadius, kTurnZ, kRadius, 0, 90);
        m.intoBay();
        m.arrowsAt({1, 5, 8, 9, 13});
        // Gate one leaves 4.6 m, gate two 3.6 m.
        for (float dz : {3.3f, 5.3f}) {
            m.barrier(-7, kBehindZ - dz, 90);
            m.barrier(-7, kBehindZ + dz, 90);
        }
        for (float dz : {2.8f, 4.8f}) {
            m.barrier(-3, kBehindZ - dz, 90);
            m.barrier(-3, kBehindZ + dz, 90);
        }
        m.cars(2, {3, 4, 5, 7, 9, 10, 11});
        m.cars(1, {7, 9, 12});
        add(m);
    }
    {
        CourseMaker m(layout, 10, "Two rows: thread the back and middle rows into the front row");
        float x = m.X(3);
        m.target(0, 3);
        m.spawn(x + 12, 15.05f, 0);
        m.uTurn(x, false);
        m.intoBay();
        m.arrowsAt({1, 4, 7, 10, 13});
        m.cars(2, {1, 2, 4, 5, 9});
        m.cars(1, {2, 4, 11});
        m.cars(0, {2, 4, 12});
        add(m);
    }
    {
        CourseMaker m(layout, 11, "Reverse through the gap: back through the back row into the middle row");
        float x = m.X(10);
        m.target(1, 10, true);
        m.spawn(x, 15.5f, 0);
        m.reverse();
        m.intoBay();
        m.arrowAt(x, 6.5f, 180);
        m.jersey(x - 1.6f, 20.5f, 90);
        m.jersey(x + 1.6f, 20.5f, 90);
        m.cars(2, {8, 9, 11, 12});
        m.cars(1, {9, 11, 3});
        add(m);
    }
    {
        CourseMaker m(layout, 12, "Vans: along the back aisle past the bay, then back in between two vans");
        float x = m.X(3);
        m.target(2, 3, true);
        m.spawn(x + 12, 16.8f, 270);
        m.via({{x - 9, 16.8f}});
        m.reverse();
        m.via({{x - 5, 16.8f}});
        m.arc(x - 5, 11.8f, 5, 0, 90);
        m.intoBay();
        m.arrowsAt({0, 3, 6});
        m.carOf(2, 2, kit::CarModel::Van);
        m.carOf(2, 4, kit::CarModel::Van, false);
        m.cars(2, {5, 6, 7, 8, 9, 10, 11, 12, 13});
        m.cars(1, {2, 3, 4, 9});
        add(m);
    }
    {
        CourseMaker m(layout, 13, "Traffic: in from the street past a moving car, round the back, down two rows");
        float x = m.X(12);
        m.target(0, 12);
        m.fromTheStreetRoundTheBack(x);
        m.arrowsAt({1, 3, 7, 10, 14, 16});
        for (int row = 0; row < 3; ++row) m.cars(row, {5, 8, 11, 13});
        m.cars(2, {13, 1});
        m.cars(0, {2, 3});
        // A car looking for a space along the front aisle, west of the way up.
        m.shuttle(kit::CarModel::Hatchback, -17.5f, -8.35f, -6.0f, -8.35f, 2.2f);
        add(m);
    }
    {
        CourseMaker m(layout, 14, "Reverse round: back round the corner into the end bay by the wall");
        float x = m.X(13);
        m.target(2, 13, true);
        m.spawn(5, 16.8f, 270);
        m.reverse();
        m.via({{x - 5, 16.8f}});
        m.arc(x - 5, 11.8f, 5, 0, 90);
        m.intoBay();
        m.arrowsAt({1, 4});
        m.jersey(20.0f, m.Z(2) - 1.5f, 0);
        m.jersey(20.0f, m.Z(2) + 1.5f, 0);
        m.cars(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        add(m);
    }
    {
        CourseMaker m(layout, 15, "Final test: up a cone lane between moving cars, past the bay and back into it");
        float x = m.X(10);
        m.target(2, 10, true);
        m.spawn(1.5f, -42, 0);
        m.via({{1.5f, -26}, {0, -15}, {0, 12.8f}});
        m.arc(4.5f, 12.8f, 4.5f, -90, 0);
        m.via({{19, 17.3f}});
        m.reverse();
        m.via({{x + 5.5f, 17.3f}});
        m.arc(x + 5.5f, 11.8f, 5.5f, 0, -90);
        m.intoBay();
        m.arrowsAt({1, 3, 8, 11, 14});
        m.barrier(-2.8f, -20, 0);
        m.barrier(4.2f, -20, 0);
        for (float side : {-2.0f, 2.0f}) m.cones(side, -10.5f, side, 5.5f, 2.0f);
        // Traffic either side of the cone lane: the front aisle's west half, the middle aisle's east.
        m.shuttle(kit::CarModel::Sedan, -17.5f, -8.35f, -6.5f, -8.35f, 2.0f);
        m.shuttle(kit::CarModel::Suv, 18.0f, 3.35f, 7.0f, 3.35f, 2.4f);
        m.cars(2, {0, 1, 2, 3, 4, 5, 8, 9, 11, 12});
        m.cars(1, {5, 8, 1, 12});
        m.cars(0, {5, 8, 10});
        add(m);
    }
    return out;
}

}  // namespace ic::parking
