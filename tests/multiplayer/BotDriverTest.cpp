// The load-test bot in a real session: when its car goes nowhere for good it asks for a fresh
// one, as a player would from the pause panel, instead of driving a lost car to the end.

#include "SessionWorlds.h"

#include "multiplayer/BotDriver.h"
#include "scenes/gameplay/CityLayout.h"

using namespace ic;
using namespace ic::test;

namespace {

// Fallen out of the town the car picks up speed and covers no ground: the bot must judge by
// the ground it covers, not by the speed it reads.
TEST(BotDriverTest, ABotWhoseCarFallsOutOfTheTownAsksForAFreshCarAndDrivesIt) {
    uint16_t port = testPort(14);
    SessionWorld host("host", port), botWorld("bot", port);
    host.openLobby("Host", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));

    botWorld.openLobby("", -1);
    GameObject& o = botWorld.engine.createObject(BotDriver::kObjectName);
    o.dontDestroyOnLoad();
    auto& bot = o.addComponent<BotDriver>();
    bot.ServerAddress = "127.0.0.1";
    bot.BotName = "Bot7";
    bot.ChosenVehicle = 1;
    bot.CrashEvery = 1e6f;  // no deliberate crashes in the way
    for (const auto& route : city::defaultCityLayout().routes) bot.Routes.push_back(route.waypoints);
    std::vector<SessionWorld*> both{&host, &botWorld};
    ASSERT_TRUE(runUntil(both, [&] { return bot.Phase == "driving" && botWorld.localVehicle(); }, 3000));
    runFrames(both, 120);

    NetworkIdentity* lost = botWorld.localVehicle();
    const uint64_t lostId = lost->netId();
    lost->transform().setPosition(lost->transform().position() + Vec3{0, -300, 0});
    ASSERT_TRUE(runUntil(both, [&] { return bot.Respawns == 1; }, 60 * 40)) << "phase " << bot.Phase;
    ASSERT_TRUE(runUntil(both, [&] {
        NetworkIdentity* v = botWorld.localVehicle();
        return v && v->netId() != lostId && v->transform().position().y > -5 && bot.Phase == "driving";
    }, 60 * 30));
    const float before = bot.DrivenMetres;
    runFrames(both, 300);
    EXPECT_GT(bot.DrivenMetres - before, 10.0f);
}

}  // namespace
