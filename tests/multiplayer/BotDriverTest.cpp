// The load-test bot in a real session: it drives whatever car it has now, and when its car goes
// nowhere for good it asks for a fresh one, as a player would from the pause panel, instead of
// driving a lost car to the end.

#include "SessionWorlds.h"

#include "multiplayer/BotDriver.h"
#include "platform/physics/Rigidbody.h"
#include "scenes/city/CityLayout.h"

using namespace ic;
using namespace ic::test;

namespace {

// Fallen out of the town, the server puts the bot's car back at a start and the bot drives the
// fresh one. Held where it stands, the car picks up no ground with its wheels turning: the bot
// judges by the ground it covers and asks for a fresh car, as a player would.
TEST(BotDriverTest, ABotDrivesTheCarTheServerPutsBackAndAsksForAFreshOneWhenItsCarGoesNowhere) {
    uint16_t port = testPort();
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
    bot.HonkEvery = 0.4f;   // often, so that a wreck would be heard if it honked
    bot.LightsEvery = 0.4f;
    for (const auto& route : city::defaultCityLayout().routes) bot.Routes.push_back(route.waypoints);
    std::vector<SessionWorld*> both{&host, &botWorld};
    ASSERT_TRUE(runUntil(
        both, [&] { return bot.Phase == "driving" && botWorld.localVehicle(); }, 3000));
    runFrames(both, 120);

    auto drivesAFreshCar = [&](uint64_t lostId) {
        return runUntil(
            both,
            [&] {
                NetworkIdentity* v = botWorld.localVehicle();
                return v && v->netId() != lostId && v->transform().position().y > -5 && bot.Phase == "driving";
            },
            60 * 30);
    };
    NetworkIdentity* lost = botWorld.localVehicle();
    const uint64_t lostId = lost->netId();
    lost->transform().setPosition(lost->transform().position() + Vec3{0, -300, 0});
    ASSERT_TRUE(drivesAFreshCar(lostId));
    EXPECT_EQ(bot.Respawns, 0) << "the server put it back; the bot had nothing to ask";
    float before = bot.DrivenMetres;
    runFrames(both, 300);
    EXPECT_GT(bot.DrivenMetres - before, 10.0f);

    NetworkIdentity* held = botWorld.localVehicle();
    const uint64_t heldId = held->netId();
    held->gameObject().getComponent<Rigidbody>()->setKinematic(true);
    ASSERT_TRUE(runUntil(
        both, [&] { return bot.Respawns == 1; }, 60 * 40))
        << "phase " << bot.Phase;
    // A wreck waiting for its replacement is past honking, lights and asking again, as a player's is.
    const int honks = bot.Honks, lights = bot.LightToggles;
    ASSERT_TRUE(runUntil(
        both,
        [&] {
            NetworkIdentity* v = botWorld.localVehicle();
            return v && v->netId() != heldId;
        },
        60 * 10));
    EXPECT_EQ(bot.Honks, honks);
    EXPECT_EQ(bot.LightToggles, lights);
    EXPECT_EQ(bot.Respawns, 1);
    ASSERT_TRUE(drivesAFreshCar(heldId));
    before = bot.DrivenMetres;
    runFrames(both, 300);
    EXPECT_GT(bot.DrivenMetres - before, 10.0f);
}

}  // namespace
