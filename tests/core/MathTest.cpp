/*
 * Checks the rotation and vector helpers in a left-handed frame with angles in degrees. Rotations
 * are compared by the angle between them or by where they carry the forward axis, because several
 * Euler triples can describe the same rotation.
 */
#include "platform/core/Math.h"

#include <gtest/gtest.h>

using namespace ic;

namespace {

void expectNear(Vec3 a, Vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, EulerAnglesRoundTrip) {
    for (Vec3 e : {Vec3{0, 0, 0}, Vec3{10, 20, 30}, Vec3{350, 90, 5}, Vec3{45, 270, 180}, Vec3{80, 0, 0}}) {
        Quat q = Quat::euler(e);
        Quat back = Quat::euler(q.eulerAngles());
        EXPECT_LT(angleBetween(q, back), 0.05f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST(Math, AxesFollowTheLeftHandedFrame) {
    expectNear(Quat::euler(0, 90, 0) * Vec3::forward(), Vec3::right());  // yaw right turns +Z to +X
    expectNear(Quat::euler(90, 0, 0) * Vec3::forward(), {0, -1, 0});     // pitch down
    expectNear(cross(Vec3::up(), Vec3::forward()), Vec3::right());
}

TEST(Math, LookRotationPointsForwardAlongTheDirection) {
    // The last two directions are vertical, where forward is parallel to world up and their cross
    // product is zero.
    for (Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 0, -1}, Vec3{1, 1, 1}, Vec3{0, 1, 0}, Vec3{0, -1, 0}}) {
        Quat q = Quat::lookRotation(d);
        expectNear(q * Vec3::forward(), d.normalized());
    }
}

TEST(Math, SlerpHalfwayAndShortestPath) {
    Quat a = Quat::euler(0, 10, 0), b = Quat::euler(0, 350, 0);
    // 10° and 350° lie 20° apart through zero; the long way round would put the halfway point at
    // 180°.
    EXPECT_NEAR(angleBetween(slerp(a, b, 0.5f), Quat::identity()), 0, 0.05f);
}

}  // namespace
