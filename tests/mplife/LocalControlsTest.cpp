// The local player's keys, camera stances, pause panel and messages in the town, on a client
// of a host over real sockets.

#include "LifeWorlds.h"

#include "vehicle/CarController_Unet.h"

using namespace ic;
using namespace ic::test;

namespace {

// Plays a session of two worlds in one process, a host and the client c, and works the client's
// keys and pause panel while checking its camera, labels and car. SetUp joins them in the town;
// after that, time passes only as frames step both worlds together, 60 to the second, so waits are
// counted in frames. A respawn replaces the client's vehicle, so its parts have to be looked up
// again through c afterwards.
class LocalControls : public ::testing::Test {
protected:
    // The host's name comes first, then the client's. A failed ASSERT here keeps the test body
    // from running without a vehicle.
    void SetUp() override { ASSERT_TRUE(startSession(host, {&c}, {"Hana", "Cy"})); }
    void frames(int n) { runFrames(all, n); }
    void press(const char* key) { pressKey(c, all, key); }
    std::string stanceText() { return c.labelText("CameraStanceIntText"); }
    Vec3 camera() { return c.object("SceneCamera").transform().position(); }

    // Members are initialised in the order they are declared: the port has to come before the two
    // worlds that use it.
    uint16_t port = testPort();
    LifeWorld host{"host", port}, c{"c", port};
    std::vector<SessionWorld*> all{&host, &c};
};

TEST_F(LocalControls, CCyclesChaseFreeLookFirstPersonAndTheCameraRidesItsMount) {
    Client_Vehicle_Local& l = c.local();
    EXPECT_EQ(l.SceneCamera, &c.object("SceneCamera"));
    EXPECT_EQ(c.clientUi().Client_Local, &l);
    frames(2);
    EXPECT_EQ(stanceText(), "Chase Cam");
    EXPECT_LT(distance(camera(), l.CameraPoint->transform().position()), 1e-3f);
    // The stance starts at 0 and wraps after 2; the fourth press checks that a second lap begins
    // the same way.
    const int cycle[] = {1, 2, 0, 1};
    const char* names[] = {"Free Look", "First Person", "Chase Cam", "Free Look"};
    for (int i = 0; i < 4; ++i) {
        press("C");
        EXPECT_EQ(l.CameraStance, cycle[i]);
        EXPECT_EQ(stanceText(), names[i]);
        EXPECT_EQ(l.Mouserotator->enabled(), cycle[i] == 1);
        // Only stance 2 has a mount of its own; free look shares the chase mount and differs by
        // its enabled rotator.
        GameObject* mount = cycle[i] == 2 ? l.FirstPersonCameraPoint : l.CameraPoint;
        EXPECT_LT(distance(camera(), mount->transform().position()), 1e-3f) << names[i];
    }
}

TEST_F(LocalControls, PausingInFirstPersonShowsThePanelOnTheChaseMountAndResumingReturns) {
    Client_Vehicle_Local& l = c.local();
    // Two presses lead from chase (0) through free look (1) to first person (2).
    press("C");
    press("C");
    ASSERT_EQ(l.CameraStance, 2);
    press("Escape");
    EXPECT_TRUE(l.IsPaused);
    EXPECT_EQ(stanceText(), "Game Paused!");
    EXPECT_TRUE(c.object("PauseMenuPanel").activeSelf());
    EXPECT_LT(distance(camera(), l.CameraPoint->transform().position()), 1e-3f);
    press("C");
    EXPECT_EQ(l.CameraStance, 5) << "C does nothing while paused";
    c.tap("ResumeGame");
    frames(1);
    EXPECT_FALSE(l.IsPaused);
    // Resuming brings back the stance held before the pause, not the chase camera.
    EXPECT_EQ(stanceText(), "First Person");
    EXPECT_FALSE(c.object("PauseMenuPanel").activeSelf());
}

// The game does not stop behind the pause panel, so the car must not drive on by itself: with
// the throttle and steering still held it stops on all its brakes and stays; resumed, it drives
// again.
TEST_F(LocalControls, UnderThePausePanelTheCarStopsOnItsBrakesWhileTheGameRunsOn) {
    CarController_Unet& car = *c.mine().CarController;
    // Finds the host's own copy of the client's car by net id, to show that the stop reaches the
    // other world too.
    auto speedOnTheHost = [&] { return host.managerOf(c.localVehicle()->netId())->CarController->CurrentSpeed(); };
    Input& input = *c.engine.service<Input>();
    // Both overrides stay set to the end of the test, so the pause itself has to ignore them, and
    // the car can drive again later without new input.
    input.setAxisOverride("Vertical", 1);
    input.setAxisOverride("Horizontal", 0.2f);
    ASSERT_TRUE(runUntil(
        all, [&] { return car.CurrentSpeed() > 15; }, 600));
    press("Escape");
    ASSERT_TRUE(c.local().IsPaused);
    // From 15 mph on every brake in under 0.9 s; the locked rear wheels alone take 1.8.
    EXPECT_TRUE(runUntil(
        all, [&] { return car.CurrentSpeed() < 0.3f; }, 54))
        << car.CurrentSpeed();
    EXPECT_EQ(car.AccelInput, 0) << "the throttle is released";
    EXPECT_EQ(car.m_SteerAngle, 0) << "and the steering";
    const Vec3 stoppedAt = car.transform().position();
    const double stoppedTime = c.engine.time().time();
    frames(60 * 3);
    EXPECT_NEAR(c.engine.time().time() - stoppedTime, 3, 0.05) << "the world runs on";
    EXPECT_EQ(c.engine.time().timeScale(), 1);
    EXPECT_LT(distance(car.transform().position(), stoppedAt), 0.05f) << "held still";
    EXPECT_LT(speedOnTheHost(), 0.3f) << "and so it stands on the host too";

    c.tap("ResumeGame");
    ASSERT_TRUE(runUntil(
        all, [&] { return car.CurrentSpeed() > 6; }, 300))
        << "resumed, the held throttle drives again";
    EXPECT_EQ(car.AccelInput, 1);
}

TEST_F(LocalControls, ThePanelsRespawnWrecksAtOnceAndANewCarFollowsInChaseCam) {
    // Kept from before the wreck, as the new car is recognised by its different net id.
    uint32_t old = c.localVehicle()->netId();
    press("Escape");
    c.tap("OnRespawnPlayer");
    frames(1);
    EXPECT_FALSE(c.object("PauseMenuPanel").activeSelf());
    EXPECT_FALSE(c.local().isAlive);
    EXPECT_EQ(c.local().CameraStance, 4);
    EXPECT_EQ(c.labelText("CenterMessageText"), "Respawning..");
    EXPECT_EQ(stanceText(), "");
    // Not alive: C and Escape do nothing, the pause panel cannot open.
    press("C");
    press("Escape");
    EXPECT_EQ(c.local().CameraStance, 4);
    EXPECT_FALSE(c.object("PauseMenuPanel").activeSelf());
    // The local vehicle can be missing between the two cars, so it is tested before its id is
    // read. The wait also requires the old car to be gone from the client.
    ASSERT_TRUE(runUntil(
        all, [&] { return c.localVehicle() && c.localVehicle()->netId() != old && !c.vehicleWithNetId(old); }, 60 * 5));
    frames(2);
    EXPECT_EQ(stanceText(), "Chase Cam");
    EXPECT_TRUE(c.local().isAlive);
    EXPECT_EQ(c.clientUi().Client_Local, &c.local()) << "the UI serves the new car";
}

TEST_F(LocalControls, DisconnectReturnsThatPlayerToTheLobbyWhileTheHostPlaysOn) {
    press("Escape");
    c.tap("DisconnectFromGame");
    // Waits for both sides: the client is back in the lobby and the host has only its own vehicle
    // left.
    ASSERT_TRUE(runUntil(
        all, [&] { return c.scene() == kLobbyScene && host.vehicles().size() == 1; }, 300));
    EXPECT_EQ(host.scene(), kTownScene);
    EXPECT_NE(host.localVehicle(), nullptr);
}

TEST_F(LocalControls, TwoMessagesOnOneLabelAreBothWipedByTheFirstOnesClear) {
    Client_Vehicle_UI& ui = c.clientUi();
    ui.ShowMessageToPlayer("first", "TopCenter", 2, 40);
    frames(60);
    ui.ShowMessageToPlayer("second", "TopCenter", 5, 30);
    EXPECT_EQ(c.labelText("TopCenterMessageText"), "second");
    // 60 + 61 frames is just past the first message's 2 seconds. The second, shown at frame 60 for
    // 5 seconds, would otherwise stay until frame 360.
    frames(61);
    EXPECT_EQ(c.labelText("TopCenterMessageText"), "") << "the first message's clear wipes the second early";
    // A position with no matching label must not fall back to the centre one.
    ui.ShowMessageToPlayer("nowhere", "Bottom", 1, 30);
    EXPECT_EQ(c.labelText("CenterMessageText"), "");
}

}  // namespace
