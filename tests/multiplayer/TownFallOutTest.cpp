// Falling out of the town: the server puts a car that has left it, into a fall-out volume or
// below the streets, back at a start position and tells its player why; and every way east
// from the start positions ends in the harbour's volume and a fresh car, not in the void.

#include "SessionWorlds.h"

#include "multiplayer/Server_FallOutWatch.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "scenes/city/CityLayout.h"

#include <algorithm>
#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

float nearestStart(SessionWorld& w, Vec3 p) {
    float nearest = 1e9f;
    for (int i = 0; i < kTownStartPositions; ++i) nearest = std::min(nearest, distance(p, w.startPosition(i)));
    return nearest;
}

Server_FallOutWatch& watchOf(SessionWorld& server) {
    return *server.object("Server_FallOutWatch").getComponent<Server_FallOutWatch>();
}

TEST(TownFallOut, ACarInAFallOutVolumeOrBelowTheStreetsIsPutBackAtAStartAndItsPlayerToldWhy) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    std::vector<SessionWorld*> all{&host, &c};
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    c.openLobby("Cy", 2);
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    auto bothCars = [&] { return host.vehicles().size() == 2 && c.vehicles().size() == 2; };
    ASSERT_TRUE(runUntil(
        all, [&] { return host.localVehicle() && c.localVehicle() && bothCars(); }, 1200));
    const city::CityLayout layout = city::defaultCityLayout();
    const float quay = layout.quayEdgeX;

    struct Case {
        const char* where;
        bool client;  // whose car: the client's or the host's own
        Vec3 at;
        bool fallen;
    };
    const Case cases[] = {
        {"in the harbour past the quay", false, {quay + 30, -2, 100}, true},
        {"in the harbour, the client's car", true, {quay + 30, -2, -100}, true},
        {"under the boulevard", true, {-60, -3, -1.5f}, true},
        {"in the net far under the land", false, {-700, -40, 0}, true},
        {"just below the streets", false, {0, city::kFallZoneTop - 0.2f, 60}, true},
        {"on the quay, at its edge", false, {quay - 3, 0.4f, 100}, false},
        {"on the boulevard", true, {200, 0.4f, -1.5f}, false},
    };
    int putBack = 0;
    for (const Case& k : cases) {
        SessionWorld& owner = k.client ? c : host;
        const uint32_t before = owner.localVehicle()->netId();
        auto* body = owner.localVehicle()->gameObject().getComponent<Rigidbody>();
        body->teleport(k.at, Quat::angleAxis(90, Vec3::up()));
        body->setVelocity({});
        bool replaced = runUntil(
            all, [&] { return owner.localVehicle() && owner.localVehicle()->netId() != before; }, 120);
        EXPECT_EQ(replaced, k.fallen) << k.where;
        if (!k.fallen) continue;
        ++putBack;
        const uint32_t fresh = owner.localVehicle()->netId();
        ASSERT_TRUE(runUntil(all, [&] {
            return !host.vehicleWithNetId(before) && !c.vehicleWithNetId(before) && bothCars() &&
                   host.vehicleWithNetId(fresh);
        })) << k.where;
        EXPECT_LT(nearestStart(host, host.vehicleWithNetId(fresh)->transform().position()), 0.5f) << k.where;
        auto told = [&] { return owner.labelText("TopCenterMessageText") == Server_FallOutWatch::kFellOut; };
        EXPECT_TRUE(runUntil(all, told, 60)) << k.where;
        const char* chosen = multiplayerVehicles()[k.client ? 2 : 0].playerTemplate;
        EXPECT_EQ(owner.localVehicle()->templateName(), chosen) << "the same car again";
        runFrames(all, 60 * 5);  // the message clears before the next case
    }
    EXPECT_EQ(watchOf(host).carsPutBack(), putBack);
    // The volumes count on their own, wherever the street level lies.
    Server_FallOutWatch& watch = watchOf(host);
    watch.StreetLevel = -1000;
    EXPECT_TRUE(watch.hasFallen({quay + 30, -2, 100}));
    EXPECT_TRUE(watch.hasFallen({-700, -40, 0}));
    EXPECT_FALSE(watch.hasFallen({-60, -3, -1.5f}));
    EXPECT_FALSE(watch.hasFallen({quay - 3, 0.4f, 100}));
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Info, "fell out of the town"));
}

// Every start position faces east along the boulevard, whose east end runs out over the quay:
// driven straight on from each, the car goes off into the harbour and the server gives its
// player a fresh one before it has sunk below the harbour's fall-out volume.
TEST(TownFallOut, DrivingEastFromEveryStartPositionEndsInTheHarbourAndAFreshCarNeverInTheVoid) {
    SessionWorld host("host", testPort());
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    auto traffic = [&] { return host.engine.findAllWithTag("TrafficVehicle"); };
    ASSERT_TRUE(runUntil(
        {&host}, [&] { return host.localVehicle() && !traffic().empty(); }, 900));
    // The road to itself: the traffic would turn a straight drive into a crash.
    for (GameObject* car : traffic()) host.manager().unspawnAndDestroy(*car);
    runFrames({&host}, 2);
    const city::CityLayout layout = city::defaultCityLayout();
    const float bottom = city::kFallZoneTop - city::kFallZoneDepth;
    Input* input = host.engine.service<Input>();
    for (int i = 0; i < kTownStartPositions; ++i) {
        GameObject& start = host.object("StartPosition" + std::to_string(i));
        auto* body = host.localVehicle()->gameObject().getComponent<Rigidbody>();
        body->teleport(start.transform().position(), start.transform().rotation());
        body->setVelocity({});
        body->setAngularVelocity({});
        const uint32_t car = host.localVehicle()->netId();
        const float lane = start.transform().position().z;
        float lowest = 1e9f, furthestEast = -1e9f;
        bool replaced = false;
        for (int frame = 0; frame < 60 * 90 && !replaced; ++frame) {
            NetworkIdentity* v = host.localVehicle();
            replaced = !v || v->netId() != car;
            if (replaced) break;
            Vec3 p = v->transform().position(), ahead = v->transform().forward();
            lowest = std::min(lowest, p.y);
            furthestEast = std::max(furthestEast, p.x);
            // Full throttle, holding the lane eastwards: steer right (south) when nosing north of it.
            input->setAxisOverride("Vertical", 1);
            input->setAxisOverride("Horizontal", std::clamp(3 * ahead.z + 0.2f * (p.z - lane), -1.0f, 1.0f));
            host.frame();
        }
        input->setAxisOverride("Vertical", std::nullopt);
        input->setAxisOverride("Horizontal", std::nullopt);
        ASSERT_TRUE(replaced) << "from StartPosition" << i << " the car got to x " << furthestEast << ", y " << lowest;
        EXPECT_GT(furthestEast, layout.quayEdgeX) << "StartPosition" << i << ": off the east end";
        EXPECT_GT(lowest, bottom) << "StartPosition" << i << ": never below the harbour's fall-out volume";
        EXPECT_EQ(host.labelText("TopCenterMessageText"), Server_FallOutWatch::kFellOut);
        ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
    }
    EXPECT_EQ(watchOf(host).carsPutBack(), kTownStartPositions);
}

}  // namespace
