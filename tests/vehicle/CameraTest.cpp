// The chase camera: where it hangs behind the car, how it follows a turn, the car's own camera
// configuration, and walls behind the car.

#include "VehicleFixture.h"

#include "platform/render/Camera.h"

#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

class Chase : public ::testing::Test {
protected:
    DriveWorld w;
    CarController* car = nullptr;
    CarCamera* cam = nullptr;
    Camera* lens = nullptr;

    void SetUp() override {
        car = &w.spawnCar({}, 180);
        GameObject& o = w.engine.createObject("rc_Camera");
        lens = &o.addComponent<Camera>();
        cam = &o.addComponent<CarCamera>();
        cam->setTarget(&car->gameObject());
        w.run(0.5);
    }
    // The camera's offset from the car in the car's frame: x right, y up, z forward.
    Vec3 offset() const {
        Transform& t = car->transform();
        Vec3 d = cam->transform().position() - t.position();
        Vec3 f{t.forward().x, 0, t.forward().z};
        f = f.normalized();
        Vec3 r = cross(Vec3::up(), f);
        return {dot(d, r), d.y, dot(d, f)};
    }
    float pitch() const {
        Vec3 f = cam->transform().forward();
        return -std::asin(f.y) * kRadToDeg;
    }
};

TEST_F(Chase, HangsBehindAndAboveTheCarLookingDownAtItsPitch) {
    Vec3 o = offset();
    EXPECT_NEAR(o.x, 0, 0.05f);
    EXPECT_NEAR(o.z, -cam->distance, 0.05f);
    EXPECT_NEAR(o.y, cam->height, 0.05f);
    EXPECT_NEAR(pitch(), cam->pitchAngle, 0.1f);
}

TEST_F(Chase, TheParkingSetUpsValuesTakeEffectAndTheCarsConfigurationIsAdopted) {
    // The parking set-up writes the camera (pitch, distance, height) and the configuration.
    cam->pitchAngle = 25;
    cam->distance = 6.5f;
    cam->height = 4.4f;
    w.frame();
    EXPECT_NEAR(pitch(), 25, 0.1f);
    EXPECT_NEAR(offset().y, 4.4f, 0.05f);
    EXPECT_NEAR(offset().z, -6.5f, 0.05f);

    auto* config = car->gameObject().getComponent<CarCameraConfig>();
    ASSERT_NE(config, nullptr);
    config->distance = 9;
    config->height = 3;
    w.frame();
    EXPECT_FLOAT_EQ(cam->distance, 9);
    EXPECT_FLOAT_EQ(cam->height, 3);
    EXPECT_NEAR(offset().z, -9, 0.05f);
    // A value written on the camera afterwards holds until the configuration changes again.
    cam->height = 5;
    w.run(0.5);
    EXPECT_FLOAT_EQ(cam->height, 5);
}

TEST_F(Chase, SwingsRoundAfterTheCarsHeadingAndWidensItsViewWithSpeed) {
    float fovStill = lens->fieldOfView;
    w.axis("Vertical", 1);
    w.run(3);
    w.axis("Horizontal", 1);
    w.run(1.5);
    // In the turn it lags: it is no longer straight behind.
    EXPECT_GT(std::fabs(offset().x), 0.5f);
    w.axis("Horizontal", 0);
    w.run(3);
    EXPECT_NEAR(offset().x, 0, 0.3f);
    EXPECT_GT(lens->fieldOfView, fovStill + 3);
}

TEST_F(Chase, AWallBehindTheCarPullsTheCameraIn) {
    // The track's wall has its face at z = 120; park the car 3 m in front of it, facing away.
    car->body()->teleport(w.track.wallFace + Vec3{0, 0.2f, -3.5f}, Quat::angleAxis(180, Vec3::up()));
    w.run(1);
    cam->snap();
    Vec3 p = cam->transform().position();
    EXPECT_LT(p.z, w.track.wallFace.z - 0.1f) << "the camera went through the wall";
    EXPECT_GT(offset().y, 0.5f);
}

TEST_F(Chase, LosingItsTargetLeavesTheCameraWhereItWas) {
    Vec3 before = cam->transform().position();
    w.engine.destroy(car->gameObject());
    w.run(0.5);
    EXPECT_EQ(cam->target(), nullptr);
    EXPECT_EQ(cam->transform().position(), before);
}

}  // namespace
