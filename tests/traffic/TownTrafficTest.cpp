// Traffic in the real town between a host and a client over real sockets: a car on every spawn
// point in both worlds, ten minutes of play with the players parking at junctions and in the
// lanes, the traffic waiting behind them and driving on once they have gone, halting at stop
// nodes with its back lights on, braking for a player's car across its lane, and the client's
// copies where the host has them.

#include "multiplayer/Server_MotionCheck.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "scenes/city/CityLayout.h"
#include "scenes/traffic/TrafficCars.h"
#include "tests/multiplayer/SessionWorlds.h"
#include "traffic/Server_TrafficManager.h"
#include "traffic/Server_Vehicle_TrafficHandler.h"
#include "traffic/Traffic_SpawnPoint.h"

#include <functional>
#include <map>
#include <set>

using namespace ic;
using namespace ic::test;

namespace {

std::vector<Server_Vehicle_TrafficHandler*> trafficOf(SessionWorld& w) {
    std::vector<Server_Vehicle_TrafficHandler*> out;
    for (GameObject* o : w.engine.findAllWithTag("TrafficVehicle"))
        if (auto* d = o->getComponent<Server_Vehicle_TrafficHandler>(); d && d->identity() && d->identity()->spawned())
            out.push_back(d);
    return out;
}

const GameObject& rootOf(const GameObject& o) {
    const GameObject* at = &o;
    while (at->parent()) at = at->parent();
    return *at;
}

// The cars a traffic car's sensors have in front of them now, nearest first along each ray.
std::vector<const GameObject*> inFrontOf(Engine& e, const Server_Vehicle_TrafficHandler& d) {
    std::vector<const GameObject*> out;
    auto* physics = e.service<PhysicsWorld>();
    for (const GameObject* sensor : {d.FrontMiddleSensor, d.FrontLeftSensor, d.FrontRightSensor}) {
        Vec3 ahead = sensor->transform().forward(), from = sensor->transform().position() - ahead * d.SensorReach;
        auto hit = physics->raycast(from, ahead, d.SensorLength + d.SensorReach);
        if (hit && hit->object) out.push_back(&rootOf(*hit->object));
    }
    return out;
}

// Where the players leave their cars: in the middle of junctions, across lanes and in them,
// just before the junctions, on the busy roads and the quiet ones.
struct Parking {
    Vec3 at;
    float heading;
};
const std::vector<Parking>& parkingPlaces() {
    static const std::vector<Parking> places = {
        {{72, 0, 0}, 45},     {{60, 0, -4.5f}, 90},  {{76.5f, 0, -14}, 0},    {{-168, 0, 0}, 30},
        {{-180, 0, 4.5f}, 0}, {{72, 0, -240}, 60},   {{-163.5f, 0, -14}, 90}, {{468, 0, 0}, 20},
        {{-168, 0, 240}, 0},  {{84, 0, 4.5f}, 270},  {{-172.5f, 0, 20}, 180}, {{63, 0, 240}, 90},
        {{-480, 0, 0}, 45},   {{300, 0, -4.5f}, 90}, {{463.5f, 0, -20}, 0},   {{74, 0, -2}, 45},
        {{66, 0, -4.5f}, 90}, {{-160, 0, -240}, 60}, {{-480, 0, 240}, 30},    {{72, 0, 480}, 45},
    };
    return places;
}

TEST(TownTraffic, TenMinutesWithPlayersParkedAtJunctionsAndInLanesLeaveNoCarStandingWithTheRoadClear) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    c.openLobby("Cy", 1);
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    std::vector<SessionWorld*> all{&host, &c};
    ASSERT_TRUE(runUntil(all, [&] { return host.scene() == kTownScene; }));
    size_t spawns = host.engine.findAllWithComponent("Traffic_SpawnPoint").size();
    ASSERT_GE(spawns, 20u);
    ASSERT_TRUE(runUntil(
        all, [&] { return c.localVehicle() && trafficOf(host).size() == spawns && trafficOf(c).size() == spawns; },
        900));

    // Every 40 s each player leaves its car at the next place that is clear, and stands there.
    std::vector<Rigidbody*> players;
    for (SessionWorld* w : all) players.push_back(w->localVehicle()->gameObject().getComponent<Rigidbody>());
    // The client's car jumps there as no car can drive: the server takes such a jump of a remote
    // car only at the car's speed (Server_MotionCheck), which would send the host's copy through
    // the traffic on the way. Here the jumps are the test's own, so it takes them whole.
    host.vehicleWithNetId(c.localVehicle()->netId())->gameObject().getComponent<Server_MotionCheck>()->LagSeconds =
        1e5f;
    size_t nextPlace = 0;
    std::vector<Vec3> parkedAt(players.size());
    float furthestShoved = 0;
    auto park = [&] {
        for (size_t i = 0; i < players.size(); ++i) {
            for (size_t tries = 0; tries < parkingPlaces().size(); ++tries) {
                const Parking& p = parkingPlaces()[nextPlace++ % parkingPlaces().size()];
                bool clear = true;
                for (auto* d : trafficOf(host)) clear &= distance(d->transform().position(), p.at) > 8;
                if (!clear) continue;
                players[i]->teleport(p.at + Vec3{0, 0.4f, 0}, Quat::angleAxis(p.heading, Vec3::up()));
                players[i]->setVelocity({});
                parkedAt[i] = p.at;
                break;
            }
        }
    };

    // Each car's time standing still with nothing in front of it: a player's car, or a traffic
    // car that waits behind one. Cars that wait for each other round a loop count as standing.
    std::map<uint32_t, Vec3> lastPlace;
    std::map<uint32_t, double> clearAndStillSince;
    double longestStill = 0;
    std::string worst;
    std::set<uint32_t> waitedBehindAPlayer;
    int stops = 0, lowest = 0, lightsSeen = 0, lightsAgree = 0;
    float worstGap = 0;
    auto copies = [&] {
        std::map<uint32_t, Server_Vehicle_TrafficHandler*> out;
        for (auto* t : trafficOf(c)) out[t->netId()] = t;
        return out;
    };
    const int seconds = 600;
    for (int second = 0; second < seconds; ++second) {
        if (second % 40 == 0) park();
        for (int f = 0; f < 60; ++f) {
            host.frame();
            c.frame();
        }
        for (size_t i = 0; i < players.size(); ++i) {
            Vec3 at = players[i]->position();
            furthestShoved = std::max(furthestShoved, distance({at.x, 0, at.z}, parkedAt[i]));
        }

        const double now = host.engine.time().time();
        std::vector<Server_Vehicle_TrafficHandler*> cars = trafficOf(host);
        std::map<const GameObject*, std::vector<const GameObject*>> sees;
        for (auto* d : cars) sees[&d->gameObject()] = inFrontOf(host.engine, *d);
        std::function<bool(const GameObject*, std::set<const GameObject*>&)> waitsForAPlayer =
            [&](const GameObject* car, std::set<const GameObject*>& asked) {
                if (!asked.insert(car).second) return false;
                for (const GameObject* o : sees[car])
                    if (o->tag() == "Player" || (sees.count(o) && waitsForAPlayer(o, asked))) return true;
                return false;
            };
        auto onClient = copies();
        for (auto* d : cars) {
            uint32_t id = d->netId();
            Vec3 p = d->transform().position();
            std::set<const GameObject*> asked;
            bool held = waitsForAPlayer(&d->gameObject(), asked);
            if (held && d->CurrentSpeed < 1) waitedBehindAPlayer.insert(id);
            if (held || !lastPlace.count(id) || distance(lastPlace[id], p) > 1.0f) {
                lastPlace[id] = p;
                clearAndStillSince[id] = now;
            }
            if (now - clearAndStillSince[id] > longestStill) {
                longestStill = now - clearAndStillSince[id];
                worst = d->gameObject().name() + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                        std::to_string(p.z) + " node " + (d->CurrentNode ? d->CurrentNode->name() : "-") + " braking " +
                        std::to_string(d->isBraking) + " slowing " + std::to_string(d->isSlowingDown) + " speed " +
                        std::to_string(d->CurrentSpeed) + " torque " + std::to_string(d->CurrentTorque);
            }
            if (p.y < -2) ++lowest;
            stops = std::max(stops, d->stopsStarted());
            if (Server_Vehicle_TrafficHandler* copy = onClient[id]) {
                worstGap = std::max(worstGap, distance(copy->transform().position(), p));
                if (d->BackLights.front()->activeSelf()) {
                    ++lightsSeen;
                    lightsAgree += copy->BackLights.front()->activeSelf();
                }
            }
        }
    }
    EXPECT_LT(longestStill, 30.0) << "no car stands for more than 30 s with nothing in front of it: " << worst;
    EXPECT_GE(waitedBehindAPlayer.size(), 8u) << "the parked players held up the traffic";
    EXPECT_LT(furthestShoved, 1.5f) << "the traffic waits behind a parked car rather than push it along";
    EXPECT_EQ(lowest, 0) << "no traffic car falls through the world";
    EXPECT_GT(stops, 0);
    EXPECT_GT(lightsSeen, 0) << "stopped cars light their back lights on the client too";
    EXPECT_GE(lightsAgree, lightsSeen * 9 / 10);
    EXPECT_LT(worstGap, 3.0f) << "the client's copies drive where the host's cars are";
    RecordProperty("longestStill", std::to_string(longestStill));
    RecordProperty("waitedBehindAPlayer", std::to_string(waitedBehindAPlayer.size()));
    RecordProperty("furthestShoved", std::to_string(furthestShoved));
}

}  // namespace

namespace {

TEST(TownTraffic, ACarBrakesForAPlayersCarParkedAcrossItsLaneAndDrivesOnOnceItIsGone) {
    uint16_t port = testPort();
    SessionWorld host("host", port);
    host.openLobby("Hana", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil(
        {&host}, [&] { return host.localVehicle() && trafficOf(host).size() >= 20; }, 600));
    runFrames({&host}, 60 * 3);
    // The first car that is on its way along a lane, well short of its next node.
    Server_Vehicle_TrafficHandler* car = nullptr;
    for (auto* d : trafficOf(host))
        if (d->CurrentSpeed > 10 && d->CurrentNode &&
            distance(d->transform().position(), d->CurrentNode->transform().position()) > 20) {
            car = d;
            break;
        }
    ASSERT_NE(car, nullptr);
    Vec3 ahead = car->transform().position() + car->transform().forward() * 16;
    Quat across = car->transform().rotation() * Quat::angleAxis(90, Vec3::up());
    Rigidbody* player = host.localVehicle()->gameObject().getComponent<Rigidbody>();
    player->teleport(ahead + Vec3{0, 0.4f, 0}, across);
    player->setVelocity({});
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
    Vec3 waited = car->transform().position();
    runFrames({&host}, 60 * 5);
    EXPECT_GT(distance(car->transform().position(), waited), 10.0f);
}

}  // namespace
