// Route geometry and the route follower's maths: the smoothed centre line, its length and
// curvature, the nearest point with a search window, and pure pursuit.

#include "platform/vehicle/RoutePath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ic;

namespace {

std::vector<Vec3> circle(float r, int n, Vec3 c = {}) {
    std::vector<Vec3> out;
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * float(i) / float(n);
        out.push_back(c + Vec3{r * std::sin(a), 0, r * std::cos(a)});
    }
    return out;
}

TEST(RoutePath, ACircleOfWaypointsHasACirclesLengthAndCurvature) {
    RoutePath p(circle(40, 16), true);
    ASSERT_FALSE(p.empty());
    EXPECT_NEAR(p.length(), 2 * kPi * 40, 2 * kPi * 40 * 0.01f);
    for (float d : {0.0f, 37.0f, 120.0f, 200.0f}) EXPECT_NEAR(p.curvature(d), 1 / 40.0f, 0.002f) << d;
    // The spline passes through every waypoint.
    for (Vec3 w : circle(40, 16)) EXPECT_LT(distance(p.nearest(w).position, w), 0.05f);
}

TEST(RoutePath, DistancesWrapOnALoopAndClampOnAnOpenRoute) {
    RoutePath loop(circle(40, 16), true);
    float L = loop.length();
    EXPECT_NEAR(loop.wrap(L + 5), 5, 1e-3f);
    EXPECT_NEAR(loop.wrap(-5), L - 5, 1e-3f);
    EXPECT_NEAR(loop.ahead(L - 5, 5), 10, 1e-3f) << "across the start line";
    EXPECT_NEAR(loop.ahead(5, L - 5), -10, 1e-3f);

    RoutePath line({{0, 0, 0}, {0, 0, 50}, {0, 0, 100}}, false);
    EXPECT_NEAR(line.length(), 100, 1e-3f);
    EXPECT_NEAR(line.wrap(130), 100, 1e-3f);
    EXPECT_NEAR(line.at(30).position.z, 30, 1e-3f);
    EXPECT_NEAR(line.curvature(50), 0, 1e-4f);
    RoutePoint side = line.nearest({4, 0, 20});
    EXPECT_NEAR(side.distance, 20, 1e-3f);
    EXPECT_NEAR(side.lateral, 4, 1e-3f) << "+X is to the right of a route heading +Z";
}

TEST(RoutePath, TheSearchWindowKeepsAFollowerOnItsOwnLegOfAHairpin) {
    // Up one side, round a tight end and back down 6 m away.
    RoutePath p({{0, 0, 0}, {0, 0, 100}, {3, 0, 106}, {6, 0, 100}, {6, 0, 0}}, false);
    Vec3 between{3.4f, 0, 50};  // a touch nearer the return leg
    RoutePoint global = p.nearest(between);
    EXPECT_GT(global.distance, p.length() * 0.5f);
    RoutePoint hinted = p.nearest(between, 50, 30);
    EXPECT_NEAR(hinted.distance, 50, 1);
}

TEST(RoutePath, TooFewWaypointsMakeAnEmptyRoute) {
    EXPECT_TRUE(RoutePath({}, true).empty());
    EXPECT_TRUE(RoutePath({{1, 0, 1}}, true).empty());
    EXPECT_TRUE(RoutePath({{1, 0, 1}, {1, 0, 1}, {1, 0, 1}}, true).empty());
    RoutePath two({{0, 0, 0}, {0, 0, 10}}, true);
    EXPECT_FALSE(two.empty());
    EXPECT_FALSE(two.closed()) << "two points make a line, not a loop";
    RoutePath none;
    EXPECT_FLOAT_EQ(none.curvature(3), 0);
    EXPECT_FLOAT_EQ(none.at(3).distance, 0);
}

TEST(PurePursuit, SteersTowardsThePointOnTheArcThroughIt) {
    const float L = 2.8f;
    // Straight ahead: no steer. To the right: positive, and δ = atan(2·L·sin α / L_d).
    EXPECT_NEAR(pursuit::steerAngle({}, {0, 0, 1}, {0, 0, 20}, L, 35), 0, 1e-4f);
    Vec3 target{5, 0, 15};
    float ld = target.length(), alpha = std::atan2(5.0f, 15.0f);
    float expected = std::atan(2 * L * std::sin(alpha) / ld) * kRadToDeg;
    EXPECT_NEAR(pursuit::steerAngle({}, {0, 0, 1}, target, L, 35), expected, 1e-3f);
    EXPECT_NEAR(pursuit::steerAngle({}, {0, 0, 1}, {-5, 0, 15}, L, 35), -expected, 1e-3f);
    // Behind: full lock the short way round. Close and wide: held at the lock.
    EXPECT_FLOAT_EQ(pursuit::steerAngle({}, {0, 0, 1}, {1, 0, -10}, L, 35), 35);
    EXPECT_FLOAT_EQ(pursuit::steerAngle({}, {0, 0, 1}, {-1, 0, -10}, L, 35), -35);
    EXPECT_FLOAT_EQ(pursuit::steerAngle({}, {0, 0, 1}, {2, 0, 0.5f}, L, 35), 35);
    // Heights do not matter; a heading along +X turns the frame with it.
    EXPECT_NEAR(pursuit::steerAngle({0, 3, 0}, {1, 0, 0}, {15, 0, -5}, L, 35), expected, 1e-3f);
}

TEST(PurePursuit, SpeedsForCurvesLookAheadAndBraking) {
    EXPECT_FLOAT_EQ(pursuit::lookAhead(0, 0.5f, 6, 25), 6);
    EXPECT_FLOAT_EQ(pursuit::lookAhead(20, 0.5f, 6, 25), 10);
    EXPECT_FLOAT_EQ(pursuit::lookAhead(-100, 0.5f, 6, 25), 25);
    EXPECT_NEAR(pursuit::cornerSpeed(1 / 25.0f, 7, 100), std::sqrt(7 * 25.0f), 1e-4f);
    EXPECT_FLOAT_EQ(pursuit::cornerSpeed(0, 7, 30), 30);
    EXPECT_FLOAT_EQ(pursuit::cornerSpeed(1e-5f, 7, 30), 30);
    EXPECT_NEAR(pursuit::brakingSpeed(10, 50, 6), std::sqrt(100 + 600.0f), 1e-4f);
    EXPECT_FLOAT_EQ(pursuit::brakingSpeed(10, -5, 6), 10);
}

}  // namespace
