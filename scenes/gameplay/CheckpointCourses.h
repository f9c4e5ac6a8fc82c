#pragma once
// The courses of the ten checkpoint levels, as plain data on the city's road grid.
//
// A course is a chain of points on road centre lines: it starts in the middle of a road,
// turns only at junctions and ends in the middle of a road, so each leg runs along one road.
// Each leg carries some checkpoints, spread evenly along it: on every leg but the last they
// keep clear of both ends (the junctions), on the last the final checkpoint stands at its end.
//
// The courses grow with the level: more checkpoints, more turns, longer drives. Each was
// driven against its level's countdown (checkpoint levels 1..10: 50, 61, 100, 100, 110, 110,
// 115, 120, 150, 150 s) and leaves a careful driver a fair share of it to spare.
//
// Road centre lines of the default city: north-south at x = -480, -168, 72, 468; east-west at
// z = -480, 0, 480 (the whole width) and z = -240, 240 (from x = -480 to 72 only).

#include "game/Session.h"
#include "platform/core/Math.h"

#include <array>
#include <cmath>
#include <vector>

namespace ic::checkpoint {

struct CourseLeg {
    Vec2 to;    // x, z of the leg's end on a road centre line
    int gates;  // checkpoints along the leg
};

struct Course {
    Vec2 start;  // x, z on a road centre line
    std::vector<CourseLeg> legs;
};

// index 0 is level 1
inline const std::array<Course, kCheckpointLevels>& courses() {
    static const std::array<Course, kCheckpointLevels> all{{
        // clang-format off
        // 1: market street north, the boulevard west, up the main avenue.
        {{72, -200}, {{{72, 0}, 1}, {{-168, 0}, 2}, {{-168, 180}, 1}}},
        // 2: second street east, up the main avenue, the boulevard east, market street north.
        {{-380, -240}, {{{-168, -240}, 1}, {{-168, 0}, 1}, {{72, 0}, 1}, {{72, 120}, 2}}},
        // 3: the south ring east, market street north, round the downtown blocks.
        {{-60, -480}, {{{72, -480}, 0}, {{72, 0}, 2}, {{-168, 0}, 1}, {{-168, 240}, 1}, {{72, 240}, 1}, {{72, 320}, 1}}},
        // 4: the west side: second street, the west ring, the boulevard, fourth street.
        {{-168, -360}, {{{-168, -240}, 1}, {{-480, -240}, 1}, {{-480, 0}, 1}, {{-168, 0}, 1}, {{-168, 240}, 2}, {{-340, 240}, 1}}},
        // 5: a zig-zag south through downtown.
        {{72, 420}, {{{72, 240}, 1}, {{-168, 240}, 1}, {{-168, 0}, 1}, {{72, 0}, 1}, {{72, -240}, 1}, {{-168, -240}, 1}, {{-168, -400}, 2}}},
        // 6: the docks: the boulevard east to the harbour, up harbour drive, back along the north ring.
        {{0, 0}, {{{468, 0}, 2}, {{468, 480}, 2}, {{72, 480}, 2}, {{72, 240}, 1}, {{-60, 240}, 1}}},
        // 7: from the north-west corner down through downtown to the south ring.
        {{-480, 380}, {{{-480, 240}, 1}, {{-168, 240}, 2}, {{-168, 0}, 1}, {{72, 0}, 1}, {{72, -480}, 2}, {{300, -480}, 2}}},
        // 8: the downtown stairs north, seven turns.
        {{-168, -360}, {{{-168, -240}, 1}, {{72, -240}, 1}, {{72, 0}, 1}, {{-168, 0}, 1}, {{-168, 240}, 1}, {{72, 240}, 1}, {{72, 480}, 2}, {{-60, 480}, 2}}},
        // 9: the grand tour: the south ring, the harbour, downtown and the north ring.
        {{100, -480}, {{{468, -480}, 2}, {{468, 0}, 2}, {{72, 0}, 2}, {{72, 240}, 1}, {{-168, 240}, 1}, {{-168, 480}, 1}, {{-400, 480}, 2}}},
        // 10: every kind of road, eight turns.
        {{72, -400}, {{{72, -240}, 1}, {{-168, -240}, 1}, {{-168, 0}, 1}, {{-480, 0}, 2}, {{-480, 240}, 1}, {{-168, 240}, 2}, {{-168, 480}, 1}, {{72, 480}, 1}, {{72, 330}, 2}}},
        // clang-format on
    }};
    return all;
}

// Unit direction of travel from a to b on the ground.
inline Vec3 legDirection(Vec2 a, Vec2 b) {
    Vec3 d{b.x - a.x, 0, b.y - a.y};
    float n = std::sqrt(d.x * d.x + d.z * d.z);
    return n > 0 ? Vec3{d.x / n, 0, d.z / n} : Vec3{0, 0, 1};
}

// The right-hand side of a direction of travel (traffic keeps right).
inline Vec3 rightOf(Vec3 d) { return {d.z, 0, -d.x}; }

// Heading in degrees about Y, 0 looking north (+Z), 90 east.
inline float headingOf(Vec3 d) { return std::atan2(d.x, d.z) * 57.29577951f; }

struct Gate {
    Vec3 position;  // on the road's centre line, so the gate spans the whole road
    float heading;
};

// The checkpoints of a course in driving order.
inline std::vector<Gate> gatesOf(const Course& c) {
    std::vector<Gate> out;
    Vec2 from = c.start;
    for (size_t k = 0; k < c.legs.size(); ++k) {
        const CourseLeg& leg = c.legs[k];
        const bool last = k + 1 == c.legs.size();
        Vec3 a{from.x, 0, from.y}, b{leg.to.x, 0, leg.to.y};
        Vec3 d = legDirection(from, leg.to);
        for (int i = 1; i <= leg.gates; ++i) {
            float f = last ? static_cast<float>(i) / static_cast<float>(leg.gates)
                           : static_cast<float>(i) / static_cast<float>(leg.gates + 1);
            out.push_back({a + (b - a) * f, headingOf(d)});
        }
        from = leg.to;
    }
    return out;
}

// The line a driver keeps to: the right-hand lane from the start, through each turn, to the end.
inline std::vector<Vec3> drivingLine(const Course& c, float laneOffset) {
    std::vector<Vec3> out;
    Vec2 from = c.start;
    Vec3 previous{};
    for (size_t k = 0; k < c.legs.size(); ++k) {
        Vec3 d = legDirection(from, c.legs[k].to);
        Vec3 node{from.x, 0, from.y};
        // Where the two lanes of a turn cross: right of the road we leave and of the one we take.
        out.push_back(node + rightOf(d) * laneOffset + (k == 0 ? Vec3{} : rightOf(previous) * laneOffset));
        previous = d;
        from = c.legs[k].to;
    }
    out.push_back(Vec3{from.x, 0, from.y} + rightOf(previous) * laneOffset);
    return out;
}

}  // namespace ic::checkpoint
