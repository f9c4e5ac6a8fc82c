// The town by the host's choice of day or night, between worlds over real sockets: the
// server's choice reaches every process, a late joiner too, the lamps are lit by night only,
// and by night every player's car comes with its headlights on, seen on every copy.

#include "SessionWorlds.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/TownTimeOfDay.h"

using namespace ic;
using namespace ic::test;

namespace {

TownTimeOfDay* timeOfDay(SessionWorld& w) {
    std::vector<GameObject*> found = w.engine.findAllWithComponent(TownTimeOfDay::kTypeName);
    return found.size() == 1 ? found.front()->getComponent<TownTimeOfDay>() : nullptr;
}

bool headlightsOn(NetworkIdentity& car) {
    auto* m = car.getComponent<Client_Vehicle_Manager>();
    return m && !m->HeadLights.empty() && m->HeadLights.front()->activeSelf();
}

// Every car in every world has its lamps as `on` says.
bool everyCarLit(const std::vector<SessionWorld*>& worlds, size_t cars, bool on) {
    for (SessionWorld* w : worlds) {
        if (w->vehicles().size() != cars) return false;
        for (NetworkIdentity* v : w->vehicles())
            if (headlightsOn(*v) != on) return false;
    }
    return true;
}

void join(SessionWorld& c) {
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
}

TEST(TownNight, TheHostsNightReachesEveryProcessLateJoinersTooWithTheLampsAndEveryCarsHeadlightsOn) {
    uint16_t port = testPort();
    SessionWorld host("host", port), a("client_a", port), late("late", port);
    host.openLobby("Host", 0);
    a.openLobby("Ann", 1);
    late.openLobby("Lee", 2);
    host.tap("TimeOfDayNight");
    host.tap("StartupHost");
    join(a);
    std::vector<SessionWorld*> two{&host, &a};
    ASSERT_TRUE(runUntil(
        two, [&] { return everyCarLit(two, 2, true); }, 1800));
    for (SessionWorld* w : two) {
        ASSERT_NE(timeOfDay(*w), nullptr);
        EXPECT_TRUE(timeOfDay(*w)->night.get());
        EXPECT_TRUE(w->object(TownTimeOfDay::kNightLights).activeSelf());
    }

    join(late);
    std::vector<SessionWorld*> all{&host, &a, &late};
    ASSERT_TRUE(runUntil(
        all, [&] { return everyCarLit(all, 3, true); }, 1800));
    ASSERT_NE(timeOfDay(late), nullptr);
    EXPECT_TRUE(timeOfDay(late)->night.get());
    EXPECT_TRUE(late.object(TownTimeOfDay::kNightLights).activeSelf());

    // Switched on once per car: a player who switches them off keeps them off.
    auto* ann = a.localVehicle()->getComponent<Client_Vehicle_Manager>();
    ann->RequestPlayerActionSyncing("HeadLights");
    const uint32_t annId = a.localVehicle()->netId();
    ASSERT_TRUE(runUntil(
        all, [&] { return !headlightsOn(*host.vehicleWithNetId(annId)); }, 600));
    runFrames(all, 60);
    for (SessionWorld* w : all) EXPECT_FALSE(headlightsOn(*w->vehicleWithNetId(annId)));
}

TEST(TownNight, ByDayTheLampsAndHeadlightsStayOff) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Host", 0);
    c.openLobby("Cleo", 1);
    host.tap("StartupHost");
    join(c);
    std::vector<SessionWorld*> all{&host, &c};
    ASSERT_TRUE(runUntil(
        all, [&] { return timeOfDay(c) && c.vehicles().size() == 2 && host.vehicles().size() == 2; }, 1800));
    runFrames(all, 60);
    EXPECT_TRUE(everyCarLit(all, 2, false));
    for (SessionWorld* w : all) {
        EXPECT_FALSE(timeOfDay(*w)->night.get());
        EXPECT_FALSE(w->object(TownTimeOfDay::kNightLights).activeSelf());
    }
}

}  // namespace
