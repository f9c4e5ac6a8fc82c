/*
 * Checks three unrelated pieces of game behaviour: a camera that follows a target, a pair of gear
 * button components and the text of the HUD clock. The camera tests share a fixture and judge the
 * camera's pose after stepping whole frames. The gear test calls its components by operation name
 * and needs no frames, and the clock test is a plain table of inputs and texts without an engine.
 */
#include "game/HudReadout.h"
#include "platform/vehicle/CameraFollow.h"
#include "game/down.h"
#include "game/up.h"
#include "platform/core/Engine.h"

#include <gtest/gtest.h>

using namespace ic;

namespace {

// The engine comes first because the other members are created from it. The target stays unset
// until a test assigns it.
class Follow : public ::testing::Test {
protected:
    Engine engine{EngineConfig{"game", false, 1}};
    GameObject& car = engine.createObject("car");
    GameObject& cam = engine.createObject("cam");
    CameraFollow& follow = cam.addComponent<CameraFollow>();
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
    }
};

TEST_F(Follow, WithoutATargetTheCameraStaysPut) {
    cam.transform().setPosition({3, 4, 5});
    frames(10);
    EXPECT_EQ(cam.transform().position(), (Vec3{3, 4, 5}));
}

// The camera keeps its heading of 0 and stays 10 behind along Z, so a target at x = 20 puts it at
// (20, 7, -10).
TEST_F(Follow, WithoutDampingItKeepsHeadingAndHeightAndSlidesWithTheTarget) {
    follow.target = &car;
    cam.transform().setPosition({0, 7, -10});
    cam.transform().setEulerAngles({0, 0, 0});
    car.transform().setEulerAngles({0, 90, 0});  // the car faces +X; the camera must not swing
    car.transform().setPosition({20, 0, 0});
    frames(1);
    Vec3 p = cam.transform().position();
    EXPECT_NEAR(p.x, 20, 1e-3);
    EXPECT_NEAR(p.y, 7, 1e-3);
    EXPECT_NEAR(p.z, -10, 1e-3);
    Vec3 f = cam.transform().forward();
    EXPECT_GT(dot(f, (car.transform().position() - p).normalized()), 0.999f);  // looks at the target
}

TEST_F(Follow, DampedFollowSettlesBehindAndAboveAndTurnsTheShortWay) {
    follow.target = &car;
    follow.rotationDamping = 3;
    follow.heightDamping = 2;
    car.transform().setEulerAngles({0, 170, 0});
    cam.transform().setEulerAngles({0, -170, 0});  // 20 degrees away the short way
    float last = cam.transform().eulerAngles().y;
    // -170 reads as 190, so the short way to 170 passes 180 and the long way passes 0. The end
    // value is the same for both, hence the check on each frame.
    for (int i = 0; i < 300; ++i) {
        frames(1);
        float y = cam.transform().eulerAngles().y;
        // The heading only moves across the 180° seam, never back through 0°.
        EXPECT_TRUE(y > 150 && y < 210) << y;
        last = y;
    }
    EXPECT_NEAR(last, 170, 1.0);
    Vec3 p = cam.transform().position();
    EXPECT_NEAR(p.y, 5, 0.05);
    EXPECT_NEAR(std::hypot(p.x, p.z), 10, 0.05);
}

TEST(GearButtons, UpAndDownSwapTheIndicators) {
    Engine engine{EngineConfig{"game", false, 1}};
    GameObject& d = engine.createObject("d");
    GameObject& r = engine.createObject("r");
    auto& u = engine.createObject("upbtn").addComponent<up>();
    auto& dn = engine.createObject("dwnbtn").addComponent<down>();
    u.d = dn.d = &d;
    u.r = dn.r = &r;
    EXPECT_TRUE(u.invoke("rev"));
    // The repeat shows that the operation sets a state: a toggle would have undone itself here.
    EXPECT_TRUE(u.invoke("rev"));
    EXPECT_TRUE(d.activeSelf());
    EXPECT_FALSE(r.activeSelf());
    EXPECT_TRUE(dn.invoke("rev"));
    EXPECT_FALSE(d.activeSelf());
    EXPECT_TRUE(r.activeSelf());
}

}  // namespace

// 59.2 rounds up to 60 and must carry into 1:00, and a negative time shows 0:00.
TEST(HudReadout, TheClockShowsMinutesAndWholeSecondsRoundedUp) {
    struct Case {
        float seconds;
        const char* shown;
    };
    // Rounded up, so 0:00 appears only when the time is up.
    const Case cases[] = {{280, "4:40"},   {279.4f, "4:40"}, {61, "1:01"}, {60.5f, "1:01"}, {59.2f, "1:00"},
                          {9.01f, "0:10"}, {0.2f, "0:01"},   {0, "0:00"},  {-3, "0:00"},    {600, "10:00"}};
    for (const Case& c : cases) EXPECT_EQ(ic::HudReadout::clockText(c.seconds), c.shown) << c.seconds;
}
