#pragma once
// The words the parking courses are written in (ParkingCourses.cpp): spawn, target, the way in
// and what stands around it, all in the lot's own frame.

#include "platform/core/Math.h"
#include "platform/render/kit/Kit.h"
#include "scenes/city/CityLayout.h"
#include "scenes/gameplay/ParkingCourses.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace ic::parking {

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

    // Two concrete barriers across column x at z: the way ahead is shut.
    void shutColumn(float x, float z) {
        jersey(x - 1.6f, z, 90);
        jersey(x + 1.6f, z, 90);
    }

    // Moving traffic: a car shuttling along a lane from (x0, z0) to (x1, z1).
    void shuttle(kit::CarModel model, float x0, float z0, float x1, float z1, float speed) {
        const kit::CarDimensions& d = kit::dimensions(model);
        c_.movers.push_back({model,
                             (c_.level + static_cast<int>(c_.movers.size()) * 3) % 8,
                             at(x0, z0),
                             at(x1, z1),
                             speed,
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

}  // namespace ic::parking
