// Layout checks of the parking courses against the default city: every target is a real bay
// with its volume at the far end, nothing stands in the bay or on the way in, and the car
// starts on asphalt.

#include "scenes/gameplay/ParkingCourses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace ic {
namespace {

using parking::Course;

const city::CityLayout& layout() {
    static const city::CityLayout L = city::defaultCityLayout();
    return L;
}

const std::vector<Course>& courses() {
    static const std::vector<Course> c = parking::parkingCourses(layout());
    return c;
}

// A rectangle on the ground: centre, unit axis along it, half-length and half-width.
struct Rect {
    Vec2 centre, along;
    float halfLength, halfWidth;
};

// Separating-axis test of a turned rectangle against an axis-aligned box's footprint.
bool overlaps(const Rect& r, const city::Box& b, float margin) {
    Vec2 across{r.along.y, -r.along.x};
    Vec2 bh{b.size.x * 0.5f + margin, b.size.z * 0.5f + margin};
    Vec2 d{b.centre.x - r.centre.x, b.centre.z - r.centre.y};
    auto projRect = [&](Vec2 axis) {
        return r.halfLength * std::fabs(axis.x * r.along.x + axis.y * r.along.y) +
               r.halfWidth * std::fabs(axis.x * across.x + axis.y * across.y);
    };
    auto projBox = [&](Vec2 axis) { return bh.x * std::fabs(axis.x) + bh.y * std::fabs(axis.y); };
    for (Vec2 axis : {Vec2{1, 0}, Vec2{0, 1}, r.along, across}) {
        float dist = std::fabs(d.x * axis.x + d.y * axis.y);
        if (dist > projRect(axis) + projBox(axis)) return false;
    }
    return true;
}

bool inside(const city::Box& outer, Vec3 p, float slack = 0) {
    return std::fabs(p.x - outer.centre.x) <= outer.size.x * 0.5f + slack &&
           std::fabs(p.z - outer.centre.z) <= outer.size.z * 0.5f + slack;
}

city::Box bayBox(const city::Bay& bay) {
    bool turned = std::fmod(std::fabs(bay.heading) + 45.0f, 180.0f) > 90.0f;
    Vec3 s{parking::kBayWidth, 2, parking::kBayLength};
    return {bay.centre, turned ? Vec3{s.z, s.y, s.x} : s};
}

TEST(ParkingCourses, FifteenLevelsEachWithItsOwnBayAndStart) {
    ASSERT_EQ(courses().size(), static_cast<size_t>(parking::kCourses));
    std::set<std::pair<size_t, bool>> ways;
    for (size_t i = 0; i < courses().size(); ++i) {
        const Course& c = courses()[i];
        EXPECT_EQ(c.level, static_cast<int>(i + 1));
        EXPECT_FALSE(c.title.empty());
        ASSERT_LT(c.bay, layout().bays.size()) << "level " << c.level;
        EXPECT_FALSE(c.arrows.empty()) << "level " << c.level;
        EXPECT_GE(c.path.size(), 2u) << "level " << c.level;
        EXPECT_EQ(c.backIn, c.reverseFrom < c.path.size())
            << "level " << c.level << ": backing in needs a reversed leg";
        ways.insert({c.bay, c.backIn});
    }
    // Several levels share a bay but never the same way in.
    EXPECT_GE(ways.size(), 12u);
    EXPECT_GE(std::count_if(courses().begin(), courses().end(), [](const Course& c) { return c.backIn; }), 3);
}

TEST(ParkingCourses, TargetVolumeLiesAcrossTheFarEndOfItsBay) {
    for (const Course& c : courses()) {
        const city::Bay& bay = layout().bays[c.bay];
        city::Box box = bayBox(bay);
        Vec3 ahead = Quat::angleAxis(bay.heading, Vec3::up()) * Vec3::forward();
        Vec3 farEnd = bay.centre - ahead * (parking::kBayLength * 0.5f);
        EXPECT_TRUE(inside(box, c.front.centre)) << "level " << c.level;
        // The volume touches the far line and reaches no further in than a car's bumper would
        // be with the whole car inside the lines.
        float depth = std::fabs(dot(c.front.centre - farEnd, ahead)) + std::fabs(dot(c.front.size * 0.5f, ahead));
        EXPECT_NEAR(depth, parking::kFrontSize.z, 1e-3) << "level " << c.level;
        EXPECT_LT(parking::kBayLength - depth, 4.9f)
            << "level " << c.level << ": a long car could touch it half outside";
    }
}

TEST(ParkingCourses, NothingStandsInTheTargetBay) {
    for (const Course& c : courses()) {
        city::Box bay = bayBox(layout().bays[c.bay]);
        for (const parking::Obstacle& o : c.obstacles) {
            city::Box f = o.footprint();
            Rect r{{f.centre.x, f.centre.z}, {0, 1}, f.size.z * 0.5f, f.size.x * 0.5f};
            EXPECT_FALSE(overlaps(r, bay, -0.05f)) << "level " << c.level << ": an obstacle at " << o.position.x << ","
                                                   << o.position.z << " is in the target bay";
        }
    }
}

TEST(ParkingCourses, TheWayInIsClearForAPoliceCar) {
    // A police car's outline around its rear axle, which is what the path traces: 3.8 m ahead of
    // it, 1.0 m behind, 0.95 m to each side, with a few centimetres to spare.
    const float ahead = 3.8f, behind = 1.0f, halfWidth = 0.95f, margin = 0.05f;
    for (const Course& c : courses()) {
        for (size_t k = 0; k + 1 < c.path.size(); ++k) {
            Vec3 a = c.path[k], b = c.path[k + 1];
            Vec3 d = b - a;
            float len = std::hypot(d.x, d.z);
            if (len < 1e-3f) continue;
            Vec2 motion{d.x / len, d.z / len};
            bool backing = k >= c.reverseFrom;
            Vec2 nose = backing ? Vec2{-motion.x, -motion.y} : motion;
            // The last leg's end lies in the bay; the outline there is inside the lines.
            for (float t = 0; t <= len; t += 0.5f) {
                Vec2 axle{a.x + motion.x * t, a.z + motion.y * t};
                float mid = (ahead - behind) * 0.5f;
                Rect car{{axle.x + nose.x * mid, axle.y + nose.y * mid}, nose, (ahead + behind) * 0.5f, halfWidth};
                for (const parking::Obstacle& o : c.obstacles)
                    ASSERT_FALSE(overlaps(car, o.footprint(), margin))
                        << "level " << c.level << ": the car at " << axle.x << "," << axle.y << " on leg " << k
                        << " touches the obstacle at " << o.position.x << "," << o.position.z;
            }
        }
    }
}

TEST(ParkingCourses, MovingTrafficComesLateAndKeepsClearOfTheWayInAndTheParkedCars) {
    const float ahead = 3.8f, behind = 1.0f, halfWidth = 0.95f, margin = 0.5f;
    int late = 0;
    for (const Course& c : courses()) {
        if (c.level <= 10) {
            EXPECT_TRUE(c.movers.empty()) << "level " << c.level << " is too early for moving traffic";
        }
        if (c.level >= 11) late += static_cast<int>(c.movers.size());
        for (const parking::Mover& mv : c.movers) {
            city::Box swept = mv.sweep();
            for (const parking::Obstacle& o : c.obstacles) {
                city::Box f = o.footprint();
                Rect r{{f.centre.x, f.centre.z}, {0, 1}, f.size.z * 0.5f, f.size.x * 0.5f};
                EXPECT_FALSE(overlaps(r, swept, 0.2f))
                    << "level " << c.level << ": a moving car runs into the obstacle at " << o.position.x << ","
                    << o.position.z;
            }
            for (size_t k = 0; k + 1 < c.path.size(); ++k) {
                Vec3 a = c.path[k], b = c.path[k + 1], d = b - a;
                float len = std::hypot(d.x, d.z);
                if (len < 1e-3f) continue;
                Vec2 motion{d.x / len, d.z / len};
                Vec2 nose = k >= c.reverseFrom ? Vec2{-motion.x, -motion.y} : motion;
                for (float t = 0; t <= len; t += 0.5f) {
                    Vec2 axle{a.x + motion.x * t, a.z + motion.y * t};
                    float mid = (ahead - behind) * 0.5f;
                    Rect car{{axle.x + nose.x * mid, axle.y + nose.y * mid}, nose, (ahead + behind) * 0.5f, halfWidth};
                    ASSERT_FALSE(overlaps(car, swept, margin)) << "level " << c.level << ": the way in at " << axle.x
                                                               << "," << axle.y << " crosses a moving car's lane";
                }
            }
        }
    }
    EXPECT_GE(late, 3);
}

TEST(ParkingCourses, CarStartsOnTheAsphaltClearOfEveryObstacle) {
    const city::RoadLine* access = layout().road("car_park_access");
    ASSERT_NE(access, nullptr);
    city::Box road = city::roadBox(*access);
    Bounds lotBounds = kit::parkingLotMesh(layout().carPark.baysPerRow, layout().carPark.rows)->bounds();
    city::Box lot{layout().carPark.centre + lotBounds.centre(), lotBounds.size()};
    for (const Course& c : courses()) {
        EXPECT_TRUE(inside(lot, c.spawn) || inside(road, c.spawn)) << "level " << c.level << " starts off the asphalt";
        float h = c.spawnHeading * kDegToRad;
        Rect car{{c.spawn.x, c.spawn.z}, {std::sin(h), std::cos(h)}, 2.5f, 1.0f};
        for (const parking::Obstacle& o : c.obstacles)
            EXPECT_FALSE(overlaps(car, o.footprint(), 0.3f)) << "level " << c.level << " starts against an obstacle";
        // Nor does it start in the target volume or in an arrow.
        EXPECT_FALSE(overlaps(car, c.front, 0.5f)) << "level " << c.level;
    }
}

TEST(ParkingCourses, LaterLevelsAreTighter) {
    // More to steer round: the last five levels hold well over twice the obstacles of the first five.
    auto crowd = [](const Course& c) { return static_cast<int>(c.obstacles.size()); };
    int early = 0, late = 0;
    for (size_t i = 0; i < 5; ++i) early += crowd(courses()[i]);
    for (size_t i = 10; i < 15; ++i) late += crowd(courses()[i]);
    EXPECT_GT(late, 2 * early);
}

// The way in as the driver sees it: in the frame of the target bay (origin at the target
// volume, the bay's way in along +Z), resampled evenly along its length, each sample knowing
// whether the car backs there. Two levels whose ways in lie within a few metres of each other,
// or of each other's mirror image, driven the same way round, are one level.
struct WaySample {
    Vec2 at;
    bool backing = false;
};

std::vector<WaySample> wayInSeenFromTheBay(const Course& c, bool mirrored) {
    const city::Bay& bay = layout().bays[c.bay];
    Quat toBay = Quat::angleAxis(-bay.heading, Vec3::up());
    std::vector<Vec2> pts;
    for (Vec3 p : c.path) {
        Vec3 q = toBay * (p - c.front.centre);
        pts.push_back({mirrored ? -q.x : q.x, q.z});
    }
    std::vector<float> at{0};
    for (size_t k = 1; k < pts.size(); ++k)
        at.push_back(at.back() + std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y));
    constexpr int kSamples = 40;
    std::vector<WaySample> out;
    size_t seg = 0;
    for (int i = 0; i <= kSamples; ++i) {
        float s = at.back() * static_cast<float>(i) / kSamples;
        while (seg + 2 < at.size() && at[seg + 1] < s) ++seg;
        float u = std::clamp((s - at[seg]) / std::max(1e-6f, at[seg + 1] - at[seg]), 0.0f, 1.0f);
        out.push_back({{pts[seg].x + (pts[seg + 1].x - pts[seg].x) * u, pts[seg].y + (pts[seg + 1].y - pts[seg].y) * u},
                       seg >= c.reverseFrom});
    }
    return out;
}

// How far apart two ways in come at worst; driving where the other backs counts as far apart.
float farthestApart(const std::vector<WaySample>& a, const std::vector<WaySample>& b) {
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        float d = std::hypot(a[i].at.x - b[i].at.x, a[i].at.y - b[i].at.y);
        worst = std::max(worst, a[i].backing == b[i].backing ? d : 1e3f);
    }
    return worst;
}

TEST(ParkingCourses, NoTwoLevelsShareAWayInOrMirrorOne) {
    constexpr float kApart = 3;  // metres: a different manoeuvre, not the same one moved along a row
    for (size_t i = 0; i < courses().size(); ++i)
        for (size_t j = i + 1; j < courses().size(); ++j) {
            const Course &a = courses()[i], &b = courses()[j];
            auto wa = wayInSeenFromTheBay(a, false);
            EXPECT_GT(farthestApart(wa, wayInSeenFromTheBay(b, false)), kApart)
                << "levels " << a.level << " and " << b.level << " share a way in";
            EXPECT_GT(farthestApart(wa, wayInSeenFromTheBay(b, true)), kApart)
                << "level " << b.level << " mirrors level " << a.level;
        }
}

TEST(ParkingCourses, ALotTooSmallGivesNoCourses) {
    city::CityLayout small = layout();
    small.bays.resize(10);
    EXPECT_TRUE(parking::parkingCourses(small).empty());
}

}  // namespace
}  // namespace ic
