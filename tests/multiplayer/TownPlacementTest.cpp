// Where the server puts a new car in the town: at the next start position in turn where no car
// stands, so a join or a respawn never lands on a parked car; when every start position is
// taken the player waits, is told so, and gets the first one that clears.

#include "SessionWorlds.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "platform/physics/Physics.h"
#include "platform/render/kit/Kit.h"

#include <algorithm>

using namespace ic;
using namespace ic::test;

namespace {

// The longest car in the town, nose to tail: no car may be made nearer than this to another.
float longestCar() {
    float longest = 0;
    for (int m = 0; m < 10; ++m) longest = std::max(longest, kit::dimensions(static_cast<kit::CarModel>(m)).length);
    return longest;
}

// The nearest other car, players' and traffic, to `car` in the server's world.
float nearestOtherCar(SessionWorld& server, const GameObject& car) {
    float nearest = 1e9f;
    for (const char* tag : {"Player", "TrafficVehicle"})
        for (GameObject* o : server.engine.findAllWithTag(tag))
            if (o != &car) nearest = std::min(nearest, distance(o->transform().position(), car.transform().position()));
    return nearest;
}

TEST(TownPlacement, RespawnsGoToTheNextStartPositionInTurnThatNoCarStandsOn) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    std::vector<SessionWorld*> all{&host, &c};
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil(all, [&] { return host.localVehicle() != nullptr; }));
    host.manager().RespawnEvery = 0;  // the placements are looked at here, not the pace of the asks
    // The host's car stays parked on StartPosition0; the one after it in turn is taken too.
    Rigidbody* hostCar = host.localVehicle()->gameObject().getComponent<Rigidbody>();
    ASSERT_LT(distance(hostCar->position(), host.startPosition(0)), 1.0f);
    GameObject& parked = host.engine.createObject("parked_on_start1");
    parked.setTag("TrafficVehicle");
    parked.transform().setPosition(host.startPosition(1) + Vec3{1.5f, 0, 0});

    c.openLobby("Cy", 1);
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil(
        all, [&] { return c.localVehicle() && host.vehicles().size() == 2; }, 1200));
    NetworkIdentity* joined = host.vehicleWithNetId(c.localVehicle()->netId());
    EXPECT_LT(distance(joined->transform().position(), host.startPosition(2)), 0.5f) << "StartPosition1 was taken";

    // Once round the twenty and on: never onto the host's car, never near any car.
    const float carLength = longestCar();
    const int respawns = kTownStartPositions + 4;
    std::vector<int> startsUsed;
    for (int respawn = 0; respawn < respawns; ++respawn) {
        uint32_t before = c.localVehicle()->netId();
        c.localVehicle()->gameObject().getComponent<Client_Vehicle_Manager>()->CmdTellServerToRespawn(1);
        ASSERT_TRUE(runUntil(
            all,
            [&] {
                return c.localVehicle() && c.localVehicle()->netId() != before &&
                       host.vehicleWithNetId(c.localVehicle()->netId());
            },
            600))
            << "respawn " << respawn;
        GameObject& car = host.vehicleWithNetId(c.localVehicle()->netId())->gameObject();
        EXPECT_GE(nearestOtherCar(host, car), carLength) << "respawn " << respawn;
        for (int i = 0; i < kTownStartPositions; ++i)
            if (distance(car.transform().position(), host.startPosition(i)) < 0.5f) startsUsed.push_back(i);
    }
    ASSERT_EQ(startsUsed.size(), static_cast<size_t>(respawns));
    EXPECT_EQ(std::count(startsUsed.begin(), startsUsed.end(), 0), 0) << "the host's car stands there";
    EXPECT_EQ(std::count(startsUsed.begin(), startsUsed.end(), 1), 0) << "a car stands there";
    // In turn: each start after the last, skipping the two taken ones (and, now and then, one a
    // traffic car passes).
    for (size_t k = 1; k < startsUsed.size(); ++k) {
        int step = (startsUsed[k] - startsUsed[k - 1] + kTownStartPositions) % kTownStartPositions;
        EXPECT_TRUE(step >= 1 && step <= 4) << startsUsed[k - 1] << " then " << startsUsed[k];
    }
}

TEST(TownPlacement, WithEveryStartPositionTakenAJoinAndARespawnWaitSaySoAndTakeTheFirstThatClears) {
    uint16_t port = testPort();
    SessionWorld host("host", port), a("a", port), b("b", port);
    std::vector<SessionWorld*> all{&host, &a, &b};
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil(all, [&] { return host.localVehicle() != nullptr; }));
    a.openLobby("Ann", 1);
    a.type("IpAdressInputField", "127.0.0.1");
    a.tap("JoinGame");
    ASSERT_TRUE(runUntil(
        all, [&] { return a.localVehicle() && host.vehicles().size() == 2; }, 1200));

    // A car on every start position.
    std::vector<GameObject*> blocks;
    for (int i = 0; i < kTownStartPositions; ++i) {
        GameObject& o = host.engine.createObject("parked" + std::to_string(i));
        o.setTag("TrafficVehicle");
        o.transform().setPosition(host.startPosition(i));
        blocks.push_back(&o);
    }
    ZRK_NetworkManager& m = host.manager();
    m.RespawnEvery = 0;  // the placements are looked at here, not the pace of the asks
    // A respawn waits with the old car where it is, and says so.
    const uint32_t old = a.localVehicle()->netId();
    a.localVehicle()->gameObject().getComponent<Client_Vehicle_Manager>()->CmdTellServerToRespawn(1);
    ASSERT_TRUE(runUntil(
        all, [&] { return m.placementsWaiting() == 1; }, 300));
    // A join waits without a car, and says so.
    b.openLobby("Bob", 2);
    b.type("IpAdressInputField", "127.0.0.1");
    b.tap("JoinGame");
    ASSERT_TRUE(runUntil(
        all, [&] { return m.placementsWaiting() == 2 && b.scene() == kTownScene; }, 1200));
    auto toldToWait = [](SessionWorld& w) {
        return w.labelText("TopCenterMessageText") == ZRK_NetworkManager::kWaitingForAStart;
    };
    ASSERT_TRUE(runUntil(
        all, [&] { return toldToWait(a) && toldToWait(b); }, 300));
    runFrames(all, 60 * 6);
    EXPECT_EQ(m.placementsWaiting(), 2u);
    EXPECT_EQ(b.localVehicle(), nullptr);
    EXPECT_EQ(a.localVehicle()->netId(), old);
    EXPECT_TRUE(toldToWait(b)) << "told again while it waits";
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Info, "no start position is clear"));

    // Two places clear: the respawn, asked first, takes the first in turn, the join the next.
    for (int i : {7, 12}) host.engine.destroy(*blocks[static_cast<size_t>(i)]);
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            return a.localVehicle() && a.localVehicle()->netId() != old && b.localVehicle() &&
                   m.placementsWaiting() == 0;
        },
        600));
    ASSERT_TRUE(runUntil(all, [&] { return host.vehicles().size() == 3; }));
    Vec3 respawned = host.vehicleWithNetId(a.localVehicle()->netId())->transform().position();
    Vec3 joined = host.vehicleWithNetId(b.localVehicle()->netId())->transform().position();
    EXPECT_LT(std::min(distance(respawned, host.startPosition(7)), distance(respawned, host.startPosition(12))), 0.5f);
    EXPECT_LT(std::min(distance(joined, host.startPosition(7)), distance(joined, host.startPosition(12))), 0.5f);
    EXPECT_GT(distance(respawned, joined), 1.0f);
    EXPECT_EQ(host.vehicleWithNetId(old), nullptr) << "the old car went with the respawn";
}

}  // namespace

namespace {

// A player's own ask for a fresh car: taken for its current car, no sooner after the car than the
// pause panel's respawn can ask (its explosion takes 3 s); an ask too soon, for the car of
// someone else or a second car, is refused and counted against the asker.
TEST(TownPlacement, APlayerRespawnsOnlyItsOwnCarAndNoSoonerThanThePanelCan) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    std::vector<SessionWorld*> all{&host, &c};
    // Every refusal's line is looked for: the client's budget of log lines is lifted.
    host.engine.service<NetworkService>()->settings().peerLogBurst = 100;
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil(all, [&] { return host.localVehicle() != nullptr; }));
    c.openLobby("Cy", 1);
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil(
        all, [&] { return c.localVehicle() && host.vehicles().size() == 2; }, 1200));
    auto ask = [&] {
        c.localVehicle()->gameObject().getComponent<Client_Vehicle_Manager>()->CmdTellServerToRespawn(1);
    };
    auto newCarWithin = [&](int frames) {
        const uint32_t before = c.localVehicle()->netId();
        return runUntil(
            all, [&] { return c.localVehicle() && c.localVehicle()->netId() != before; }, frames);
    };
    const float every = host.manager().RespawnEvery;
    EXPECT_GE(every, 1.0f);
    EXPECT_LT(every, 3.0f) << "sooner than the pause panel's respawn can ask";

    // An ask sooner than the pace allows is not lost: its car comes once the pace allows (the
    // player's clock and the server's need not agree). A second early ask meanwhile is refused.
    struct Ask {
        const char* what;
        float waitSeconds;  // after the last car was made
        int asks;
        bool refused;
    } asks[] = {
        {"at once after joining", 0.2f, 1, false},
        {"twice at once after the fresh car", 0.2f, 2, true},
        {"once the pace allows", every + 0.2f, 1, false},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        runFrames(all, static_cast<int>(a.waitSeconds * 60));
        host.engine.log().clear();
        const uint32_t before = c.localVehicle()->netId();
        for (int i = 0; i < a.asks; ++i) ask();
        const float early = std::max(0.0f, every - a.waitSeconds);
        if (early > 0.5f) {
            runFrames(all, static_cast<int>((early - 0.4f) * 60));
            EXPECT_EQ(c.localVehicle()->netId(), before) << "no sooner than the pace allows";
        }
        EXPECT_TRUE(newCarWithin(90)) << "the ask is taken";
        EXPECT_EQ(host.engine.log().contains("with one waiting"), a.refused);
        EXPECT_EQ(host.vehicles().size(), 2u) << "one fresh car, however many asks";
    }
    // The host's car is not the client's to respawn: the layer refuses the command.
    runFrames(all, static_cast<int>((every + 0.2f) * 60));
    host.engine.log().clear();
    const uint32_t hostCar = host.localVehicle()->netId();
    NetworkIdentity* hostsCarOnClient = c.vehicleWithNetId(hostCar);
    ASSERT_NE(hostsCarOnClient, nullptr);
    hostsCarOnClient->gameObject().getComponent<Client_Vehicle_Manager>()->CmdTellServerToRespawn(1);
    runFrames(all, 60);
    EXPECT_EQ(host.localVehicle()->netId(), hostCar);
    EXPECT_TRUE(host.engine.log().contains("which does not own it"));
    // Nor does the manager make a car for an ask about any car but the asker's current one,
    // whatever path the ask took to it.
    const uint32_t clientCar = c.localVehicle()->netId();
    NetworkConnection* client = host.vehicleWithNetId(clientCar)->connectionToClient();
    ASSERT_NE(client, nullptr);
    host.manager().respawnAsked(*client, host.localVehicle()->gameObject(), 0, 1);
    runFrames(all, 60);
    EXPECT_EQ(c.localVehicle()->netId(), clientCar);
    EXPECT_EQ(host.localVehicle()->netId(), hostCar);
    EXPECT_TRUE(host.engine.log().contains("which is not its car"));
}

}  // namespace
