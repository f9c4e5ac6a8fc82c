// The reset in place, the siren with its light bar and the chase camera, between a host and a
// client over real sockets: a car on its roof or on either side put back on its wheels where
// it is, on every copy at once and unharmed; the reset's limits; the siren on every copy and a
// late joiner's; the camera level over a car on its roof and kept out of a building and a tree.

#include "LifeWorlds.h"

#include "multiplayer/Client_Vehicle_Reset.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/kit/Kit.h"
#include "scenes/city/CityLayout.h"
#include "vehicle/CarController_Unet.h"
#include "vehicle/CarUserControl_Unet.h"

#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

float headingOf(const Transform& t) {
    Vec3 f = t.forward();
    return std::atan2(f.x, f.z) * kRadToDeg;
}

float angleApart(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

// A host, the client whose car is tried out, and an onlooker: another client's copy.
class TownPair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(startSession(host, {&c, &o}, {"Hana", "Cy", "Olu"}));
        frames(30);
    }
    void frames(int n) { runFrames(all, n); }
    void press(const char* key) { pressKey(c, all, key); }
    Client_Vehicle_Reset& reset() { return *c.localVehicle()->gameObject().getComponent<Client_Vehicle_Reset>(); }
    Rigidbody& body() { return *c.mine().Vehicle_Rigidbody; }
    Transform& car() { return c.mine().gameObject().transform(); }
    Transform& copyOnHost() { return host.managerOf(c.localVehicle()->netId())->gameObject().transform(); }
    Transform& copyOnOnlooker() { return o.managerOf(c.localVehicle()->netId())->gameObject().transform(); }
    // The newest notice on the owner's screen; none may be left once the older ones have gone.
    std::string lastNotice() {
        const auto& n = c.clientUi().notices();
        return n.empty() ? std::string() : n.back();
    }
    // The road's height under a point, as the town's physics has it.
    float roadUnder(Vec3 p) {
        auto hit = c.engine.service<PhysicsWorld>()->raycastIgnoring(&body(), p + Vec3{0, 5, 0}, {0, -1, 0}, 20);
        return hit ? hit->point.y : -100;
    }
    // Lays the owner's car down at a place on the road and lets every copy see it there.
    void layDown(Quat rotation, Vec3 at) {
        at.y = roadUnder(at) + 1.2f;
        body().teleport(at, rotation);
        body().setVelocity({});
        body().setAngularVelocity({});
        frames(90);
    }

    uint16_t port = testPort();
    LifeWorld host{"host", port}, c{"c", port}, o{"o", port};
    std::vector<SessionWorld*> all{&host, &c, &o};
};

// The car comes back upright on its heading, a little above the road under it, and the host's
// copy jumps there: no step in between shows it half turned over (a copy eased toward the report
// would roll through the road).
TEST_F(TownPair, AResetPutsACarOnItsRoofOrItsSideBackOnItsWheelsOnEveryCopy) {
    struct Case {
        const char* name;
        Vec3 euler;  // how the car lies
    };
    // Along the boulevard the cars start on, eastbound, a little askew.
    const Case cases[] = {{"on its roof", {0, 100, 180}},
                          {"on its side", {0, 100, 90}},
                          {"on its other side", {0, 100, -90}}};
    const Vec3 start = car().position();
    float along = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        layDown(Quat::euler(k.euler), start + Vec3{along += 12, 0, 0});
        ASSERT_LT(car().up().y, 0.5f);
        ASSERT_LT(copyOnHost().up().y, 0.5f) << "the host sees it lying there";
        ASSERT_LT(copyOnOnlooker().up().y, 0.5f) << "and so does the onlooker";
        const int32_t health = c.mine().PlayerHealth;
        const Vec3 where = car().position();
        const float heading = headingOf(car());
        ASSERT_LT(angleApart(heading, 100), 5);

        ASSERT_TRUE(reset().ResetCar());
        EXPECT_GT(car().up().y, 0.999f);
        EXPECT_LT(angleApart(headingOf(car()), heading), 0.1f) << "heading kept";
        EXPECT_NEAR(car().position().y, roadUnder(where) + reset().HeightAboveRoad, 0.01f);
        EXPECT_LT(std::hypot(car().position().x - where.x, car().position().z - where.z), 0.01f) << "where it was";
        EXPECT_LT(body().velocity().length(), 1e-3f);

        for (Transform* copy : {&copyOnHost(), &copyOnOnlooker()}) {
            const float lyingUp = copy->up().y;
            bool halfway = false;
            ASSERT_TRUE(runUntil(
                all,
                [&] {
                    float up = copy->up().y;
                    halfway = halfway || (up > lyingUp + 0.1f && up < 0.99f);
                    return up > 0.99f;
                },
                30));
            EXPECT_FALSE(halfway) << "the copy jumped upright";
            EXPECT_LT(distance(copy->position(), car().position()), 0.3f);
        }

        frames(120);  // the short drop onto its wheels
        EXPECT_GT(car().up().y, 0.99f);
        EXPECT_GT(copyOnHost().up().y, 0.99f);
        EXPECT_EQ(c.mine().PlayerHealth, health) << "the landing does no harm";
        EXPECT_EQ(host.managerOf(c.localVehicle()->netId())->syncPlayerDmgState.get(), 3);
        frames(60 * 4);  // the interval before the next
    }
    EXPECT_EQ(reset().resetsDone(), 3);
}

TEST_F(TownPair, TheResetKeyAndButtonWaitFiveSecondsAndAWreckCannotBeReset) {
    press("R");
    EXPECT_EQ(reset().resetsDone(), 1) << "R is the reset in place";
    const float settled = car().position().y;
    frames(30);
    // Within the interval R does nothing at all: not even the drive model's own lift.
    press("R");
    EXPECT_EQ(reset().resetsDone(), 1);
    EXPECT_LT(car().position().y, settled + 0.1f);
    EXPECT_EQ(lastNotice(), "Reset again in 5 s");
    frames(60 * 4 + 20);
    c.tap("ResetCar");
    EXPECT_EQ(reset().resetsDone(), 1);
    EXPECT_EQ(lastNotice(), "Reset again in 1 s");
    frames(40);
    c.tap("ResetCar");
    EXPECT_EQ(reset().resetsDone(), 2) << "the button, once the five seconds are over";
    frames(60 * 5 + 5);

    c.mine().RespawnVehicle();  // wrecked
    const size_t notices = c.clientUi().notices().size();
    press("R");
    EXPECT_FALSE(reset().ResetCar());
    EXPECT_EQ(reset().resetsDone(), 2);
    EXPECT_EQ(c.clientUi().notices().size(), notices) << "a wreck says \"Respawning..\" itself";
}

// What the server takes from a client: not a reset far from where it has the car, nor two
// within the interval. It logs the refusal and the copies stay where they are.
TEST_F(TownPair, TheServerRefusesAResetFarFromTheCarOrTooSoonAfterTheLast) {
    Client_Vehicle_Reset& r = reset();
    const Vec3 there = copyOnHost().position();
    r.CmdResetInPlace(there + Vec3{40, 0, 0}, Quat::identity());
    frames(10);
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Warning, "reset refused: it lies too far from the car"));
    EXPECT_LT(distance(copyOnHost().position(), there), 0.5f);
    ASSERT_TRUE(r.ResetCar());
    frames(10);
    host.engine.log().clear();
    r.CmdResetInPlace(copyOnHost().position() + Vec3{0, 3, 0}, Quat::identity());
    frames(10);
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Warning, "reset refused: the last one was too recent"));
    EXPECT_LT(copyOnHost().position().y, 2);
}

TEST_F(TownPair, TheChaseCameraStaysLevelOverACarOnItsRoof) {
    layDown(Quat::euler(0, 100, 180), car().position() + Vec3{10, 0, 0});
    frames(2);
    Transform& camera = c.object("SceneCamera").transform();
    EXPECT_GT(camera.up().y, 0.95f) << "not upside down";
    EXPECT_GT(camera.position().y, car().position().y + 1) << "above the car, not under the road";
    EXPECT_LT(angleApart(headingOf(camera), 100), 1) << "looking along the car's heading";
}

// The car backed up to a building's wall and to a tree: the chase mount lies inside them, the
// camera stays on the car's side of the wall and outside the trunk and the crown.
TEST_F(TownPair, TheChaseCameraIsPulledInFrontOfABuildingsWallAndATree) {
    PhysicsWorld& physics = *c.engine.service<PhysicsWorld>();
    Transform& camera = c.object("SceneCamera").transform();
    Client_Vehicle_Local& local = c.local();

    const Vec3 left = -car().right();
    auto face = physics.raycast(car().position() + Vec3{0, 1, 0}, left, 30);
    ASSERT_TRUE(face && face->object->name() == "building");
    // Facing away from the wall, 2 m off it.
    Vec3 at = face->point - left * 2.0f;
    at.y = roadUnder(at) + 0.05f;
    body().teleport(at, Quat::lookRotation(-left, Vec3::up()));
    frames(30);
    const float inside = dot(local.wantedCameraPosition() - face->point, left);
    ASSERT_GT(inside, 1) << "the mount is in the building";
    EXPECT_LT(dot(camera.position() - face->point, left), -0.1f) << "the camera is not";

    const city::PlacedProp tree = city::defaultCityLayout().trees.front();
    Vec3 foot = tree.position;
    foot.y = roadUnder(foot);
    // Its back to the tree, as far off it as the mount lies behind the car: the mount in the trunk.
    body().teleport(foot + Vec3{0, 0.05f, 10}, Quat::identity());
    frames(5);
    const float behind = car().position().z - local.wantedCameraPosition().z;
    body().teleport(foot + Vec3{0, 0.05f, behind}, Quat::identity());
    frames(30);
    auto outside = [&](Vec3 p) {
        for (const kit::TreePart& part : kit::treeParts(tree.kind)) {
            float y = std::clamp(p.y - foot.y, part.bottom + part.radius, part.top - part.radius);
            Vec3 axis{foot.x, foot.y + y, foot.z};
            if (distance(p, axis) < part.radius) return false;
        }
        return true;
    };
    ASSERT_FALSE(outside(local.wantedCameraPosition())) << "the mount is in the tree";
    EXPECT_TRUE(outside(camera.position())) << "the camera is not";
    EXPECT_GT(camera.position().z, foot.z) << "it stays on the car's side";
}

// The siren is the owner's switch, shown on every copy: the light bar flashes and the siren
// loops; a late joiner gets it with the car; a wreck falls silent and cannot switch it on.
TEST(TownSiren, TheSirenAndLightBarRunOnEveryCopyALateJoinersTooAndAWreckIsSilent) {
    uint16_t port = testPort();
    LifeWorld host("host", port), a("a", port);
    ASSERT_TRUE(startSession(host, {&a}, {"Hana", "Ann"}));
    std::vector<SessionWorld*> all{&host, &a};
    const uint32_t id = a.localVehicle()->netId();
    auto on = [&](LifeWorld& w) {
        Client_Vehicle_Manager* m = w.managerOf(id);
        return m->sirenOn.get() && m->Siren_AudioSource->isPlaying() && m->LightBar->flashing;
    };
    auto off = [&](LifeWorld& w) {
        Client_Vehicle_Manager* m = w.managerOf(id);
        return !m->sirenOn.get() && !m->Siren_AudioSource->isPlaying() && !m->LightBar->flashing;
    };
    ASSERT_TRUE(off(host) && off(a));
    a.key("F", true);
    ASSERT_TRUE(runUntil(
        all, [&] { return on(host) && on(a); }, 60));
    a.key("F", false);
    EXPECT_EQ(host.managerOf(id)->syncPlayerAction.get(), "[HL]0,[Horn]0,[EA]0")
        << "the action text is the peers' as it was";
    EXPECT_TRUE(host.managerOf(id)->Siren_AudioSource->loop);

    LifeWorld late("late", port);
    late.openLobby("Lee", 1);
    late.type("IpAdressInputField", "127.0.0.1");
    late.tap("JoinGame");
    all.push_back(&late);
    ASSERT_TRUE(runUntil(
        all, [&] { return late.scene() == kTownScene && late.vehicleWithNetId(id) && late.localVehicle(); }, 900));
    runFrames(all, 2);
    EXPECT_TRUE(on(late)) << "the late joiner sees and hears it at once";

    a.tap("ToggleSiren");
    ASSERT_TRUE(runUntil(
        all, [&] { return off(host) && off(a) && off(late); }, 60))
        << "the button switches it off";
    a.tap("ToggleSiren");
    ASSERT_TRUE(runUntil(
        all, [&] { return on(host) && on(late); }, 60));

    a.mine().RespawnVehicle();
    ASSERT_TRUE(runUntil(
        all, [&] { return late.managerOf(id)->syncPlayerDmgState.get() == 0; }, 60));
    for (LifeWorld* w : {&host, &a, &late}) {
        EXPECT_FALSE(w->managerOf(id)->Siren_AudioSource->isPlaying()) << "a wreck is silent";
        EXPECT_FALSE(w->managerOf(id)->LightBar->flashing);
    }
    const bool before = a.mine().SirenRequested;
    a.mine().ToggleSiren();
    EXPECT_EQ(a.mine().SirenRequested, before) << "and stays so";
}

}  // namespace
