#pragma once
// The fifteen parking levels as plain data: where the car starts, which marked bay it must end
// in, the guide line the arrows stand on and the solid obstacles around it. ParkingLevels.cpp
// turns a course into scene objects; the layout checks in the city tests read the same data.
// ParkingCourses.cpp writes the fifteen down, one small builder each, with the CourseMaker.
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
#include "scenes/city/CityLayout.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace ic::parking {

constexpr int kCourses = 15;
constexpr float kBayLength = 5.2f;  // of a marked bay, along its heading
constexpr float kBayWidth = 2.6f;
// The target volume: a slab across the bay's far end that a car's bumper reaches only once the
// whole car is inside the lines, whichever way round it came in.
constexpr Vec3 kFrontSize{1.4f, 1.0f, 0.45f};  // across the bay, height, along the bay
constexpr float kFrontHeight = 0.9f;           // of its centre, where the car bodies are
constexpr Vec3 kArrowSize{2.6f, 2.0f, 2.6f};   // an arrow's volume

enum class Prop { Cone, Barrier, JerseyBarrier, ParkedCar };

struct Obstacle {
    Prop prop = Prop::Cone;
    Vec3 position{};                             // on the ground
    float heading = 0;                           // degrees about Y
    Vec3 size{};                                 // of its solid box in its own frame: across, height, along its heading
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
    size_t bay = 0;       // index into the layout's bays
    bool backIn = false;  // the level wants the car parked nose out
    city::Box front;      // the target volume
    // The way in, from the spawn to the bay's far end; where the level needs it, the car backs
    // along the points from `reverseFrom` on (path.size(): driven forwards all the way).
    std::vector<Vec3> path;
    size_t reverseFrom = 0;
    std::vector<GuideArrow> arrows;
    std::vector<Obstacle> obstacles;
    std::vector<Mover> movers;  // the late levels' moving traffic
};

// The fifteen courses, level 1 first; none on a lot too small for them.
std::vector<Course> parkingCourses(const city::CityLayout& layout);

}  // namespace ic::parking
