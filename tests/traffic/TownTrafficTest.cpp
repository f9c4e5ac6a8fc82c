// Traffic in the real town between a host and a client over real sockets: a car on every spawn
// point in both worlds, still driving after minutes of play, halting at stop nodes with its
// back lights on, braking for a player's car across its lane, and the client's copies where
// the host has them.

#include "platform/physics/Rigidbody.h"
#include "scenes/gameplay/CityLayout.h"
#include "scenes/traffic/TrafficCars.h"
#include "tests/multiplayer/SessionWorlds.h"
#include "traffic/Server_TrafficManager.h"
#include "traffic/Server_Vehicle_TrafficHandler.h"
#include "traffic/Traffic_SpawnPoint.h"

#include <map>

using namespace ic;
using namespace ic::test;

namespace {

// Collects a world's traffic cars by tag, then keeps the ones whose network identity is spawned,
// so a tagged object that is not live on the network never counts. The pointers belong to the
// engine, so the tests call this again for each sample instead of holding on to the list.
std::vector<Server_Vehicle_TrafficHandler*> trafficOf(SessionWorld& w) {
    std::vector<Server_Vehicle_TrafficHandler*> out;
    for (GameObject* o : w.engine.findAllWithTag("TrafficVehicle"))
        if (auto* d = o->getComponent<Server_Vehicle_TrafficHandler>(); d && d->identity() && d->identity()->spawned()) out.push_back(d);
    return out;
}

TEST(TownTraffic, EverySpawnPointHasItsCarOnTheHostAndTheClientAndTheTrafficKeepsDriving) {
    uint16_t port = testPort(61);
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    c.openLobby("Cy", 1);
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    std::vector<SessionWorld*> all{&host, &c};
    ASSERT_TRUE(runUntil(all, [&] { return host.scene() == kTownScene; }));
    // The scene itself sets the expected number: the host's spawn points are counted once its town
    // is loaded, and both worlds must then show exactly that many cars.
    size_t spawns = host.engine.findAllWithComponent("Traffic_SpawnPoint").size();
    ASSERT_GE(spawns, 20u);
    ASSERT_TRUE(runUntil(all, [&] { return c.scene() == kTownScene && trafficOf(host).size() == spawns && trafficOf(c).size() == spawns; }, 900));

    // The players park in the car park, off the roads: this is the traffic on its own.
    const city::CityLayout layout = city::defaultCityLayout();
    // Every third bay is used: the host's player gets bay 0 and the client's bay 3, leaving two
    // bays free between them.
    size_t bay = 0;
    for (SessionWorld* w : all) {
        const city::Bay& b = layout.bays[bay++ * 3];
        w->localVehicle()->gameObject().getComponent<Rigidbody>()->teleport(b.centre + Vec3{0, 0.4f, 0}, Quat::angleAxis(b.heading, Vec3::up()));
    }
    // Drive for a while, watching each car: how long since it last moved, and whether it fell.
    std::map<uint32_t, Vec3> lastPlace;
    // Engine time at which each car, by network id, was last seen at a new place.
    std::map<uint32_t, double> stillSince;
    double longestStill = 0;
    // Despite its name, lowest is a count of samples taken below y = -2, not a height.
    int stops = 0, lowest = 0, lightsSeen = 0, lightsAgree = 0;
    float worstGap = 0;
    // Looks up the client's cars by network id, which is what pairs a copy with its host car. It
    // is rebuilt for each sample so no pointer outlives the frame it was read in.
    auto copies = [&] {
        std::map<uint32_t, Server_Vehicle_TrafficHandler*> out;
        for (auto* t : trafficOf(c)) out[t->netId()] = t;
        return out;
    };
    // 18000 frames, looked at on every 30th, gives 600 samples of each car.
    const int frames = 60 * 300;
    for (int f = 0; f < frames; ++f) {
        host.frame();
        c.frame();
        if (f % 30 != 0) continue;
        double now = host.engine.time().time();
        auto onClient = copies();
        for (auto* d : trafficOf(host)) {
            // Indexing the map adds a null entry for an id the client does not have, so a car
            // without a copy is skipped here while the checks on the host's car below still run.
            if (Server_Vehicle_TrafficHandler* copy = onClient[d->netId()]) {
                worstGap = std::max(worstGap, distance(copy->transform().position(), d->transform().position()));
                bool lit = d->BackLights.front()->activeSelf();
                if (lit) {
                    ++lightsSeen;
                    lightsAgree += copy->BackLights.front()->activeSelf();
                }
            }
            uint32_t id = d->netId();
            Vec3 p = d->transform().position();
            if (p.y < -2) ++lowest;
            // The reference place moves only once the car is over 1 m from it, so jitter does not
            // pass for driving. A car seen at 0, 0.6 and 1.2 m along its lane keeps 0 as its
            // reference until the third sample, which restarts its clock.
            if (!lastPlace.count(id) || distance(lastPlace[id], p) > 1.0f) {
                lastPlace[id] = p;
                stillSince[id] = now;
            }
            longestStill = std::max(longestStill, now - stillSince[id]);
            stops = std::max(stops, d->stopsStarted());
        }
    }
    for (auto* d : trafficOf(host)) {
        // Names the cars still stuck at the end, with their driving state. The limit on
        // longestStill below also catches a car that stood too long earlier and then got going
        // again.
        double still = host.engine.time().time() - stillSince[d->netId()];
        if (still > 30)
            ADD_FAILURE() << d->gameObject().name() << " still " << still << " s at " << d->transform().position().x << ","
                          << d->transform().position().y << "," << d->transform().position().z << " node "
                          << (d->CurrentNode ? d->CurrentNode->name() : "-") << " braking " << d->isBraking << " slowing "
                          << d->isSlowingDown << " speed " << d->CurrentSpeed << " max " << d->MaxSpeed << " torque " << d->CurrentTorque;
    }
    EXPECT_EQ(lowest, 0) << "no traffic car falls through the world";
    EXPECT_LT(longestStill, 30.0) << "no car stuck for more than 30 s";
    EXPECT_GT(stops, 0);
    EXPECT_GT(lightsSeen, 0) << "stopped cars light their back lights on the client too";
    // Nine in ten is enough, since a sample can fall between the host's switch and its arrival at
    // the client. The division rounds down: 15 lit samples need 13 that agree.
    EXPECT_GE(lightsAgree, lightsSeen * 9 / 10);
    EXPECT_LT(worstGap, 3.0f) << "the client's copies drive where the host's cars are";
    RecordProperty("longestStill", std::to_string(longestStill));
}

}  // namespace

namespace {

TEST(TownTraffic, ACarBrakesForAPlayersCarParkedAcrossItsLaneAndDrivesOnOnceItIsGone) {
    uint16_t port = testPort(62);
    SessionWorld host("host", port);
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() && trafficOf(host).size() >= 20; }, 600));
    runFrames({&host}, 60 * 3);
    // The first car that is on its way along a lane, well short of its next node.
    Server_Vehicle_TrafficHandler* car = nullptr;
    // The 20 m minimum matters because the obstacle goes 16 m ahead: it then stands before the
    // node, on the stretch the car is already driving.
    for (auto* d : trafficOf(host))
        if (d->CurrentSpeed > 10 && d->CurrentNode && distance(d->transform().position(), d->CurrentNode->transform().position()) > 20) {
            car = d;
            break;
        }
    ASSERT_NE(car, nullptr);
    Vec3 ahead = car->transform().position() + car->transform().forward() * 16;
    Quat across = car->transform().rotation() * Quat::angleAxis(90, Vec3::up());
    Rigidbody* player = host.localVehicle()->gameObject().getComponent<Rigidbody>();
    player->teleport(ahead + Vec3{0, 0.4f, 0}, across);
    // Any speed left over from before the teleport would carry the player's car out of the lane.
    player->setVelocity({});
    // Both flags latch, so braking that starts and ends within the 360 frames still counts.
    bool braked = false, lit = false;
    float closest = 1e9f;
    for (int f = 0; f < 60 * 6; ++f) {
        host.frame();
        braked |= car->isBraking;
        lit |= car->BackLights.front()->activeSelf();
        closest = std::min(closest, distance(car->transform().position(), player->position()));
    }
    EXPECT_TRUE(braked);
    EXPECT_TRUE(lit);
    EXPECT_GT(closest, 3.0f) << "it stopped short of the player's car";
    // The player drives off: the car goes on.
    player->teleport(ahead + Vec3{0, 0.4f, 0} + car->transform().right() * 40, across);
    // Taken after the obstacle has gone, so the 10 m below are driven from where the car stood
    // waiting.
    Vec3 waited = car->transform().position();
    runFrames({&host}, 60 * 5);
    EXPECT_GT(distance(car->transform().position(), waited), 10.0f);
}

}  // namespace
