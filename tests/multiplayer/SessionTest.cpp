// Hosting and joining through the lobby's buttons between worlds over real sockets: every
// player gets the vehicle it chose at a start position of its own, in every world; a vehicle
// the server does not have makes nothing and brings that player back to the lobby with the
// reason; a join where nobody hosts fails visibly and leaves the lobby working.

#include "SessionWorlds.h"

#include "multiplayer/Client_Vehicle_Manager.h"

using namespace ic;
using namespace ic::test;

namespace {

const char* playerTemplate(int i) { return multiplayerVehicles()[static_cast<size_t>(i)].playerTemplate; }

TEST(SessionTest, HostAndTwoClientsWithTheSameVehicleEachGetACopyAtTheirOwnStartInEveryWorld) {
    uint16_t port = testPort();
    SessionWorld host("host", port), a("client_a", port), b("client_b", port);
    host.openLobby("Host", 1);
    a.openLobby("Ann", 3);
    b.openLobby("Bob", 3);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.scene() == kTownScene && host.vehicles().size() == 1; }));
    EXPECT_TRUE(host.manager().serverActive());
    EXPECT_TRUE(host.manager().clientActive());
    ASSERT_NE(host.localVehicle(), nullptr);
    EXPECT_EQ(host.localVehicle()->templateName(), playerTemplate(1));

    std::vector<SessionWorld*> all{&host, &a, &b};
    // One after the other, so the start positions go in a known order.
    for (SessionWorld* c : {&a, &b}) {
        c->type("IpAdressInputField", "127.0.0.1");
        c->tap("JoinGame");
        ASSERT_TRUE(runUntil(
            all, [&] { return c->localVehicle() != nullptr; }, 1200))
            << c->lobbyMessage();
    }
    ASSERT_TRUE(runUntil(
        all,
        [&] {
            for (SessionWorld* w : all)
                if (w->scene() != kTownScene || w->vehicles().size() != 3 || !w->localVehicle()) return false;
            return true;
        },
        1800))
        << "host " << host.vehicles().size() << ", a " << a.vehicles().size() << " in " << a.scene() << ", b "
        << b.vehicles().size() << " in " << b.scene() << "; a says '" << a.lobbyMessage() << "'";

    // A copy is pulled toward its owner's first reports: let them arrive.
    runFrames(all, 60);

    // On the server: one player object per connection, at the start positions in the order asked.
    std::vector<NetworkConnection*> conns = host.manager().connections();
    ASSERT_EQ(conns.size(), 3u);
    std::vector<Vec3> starts;
    for (NetworkIdentity* v : host.vehicles()) {
        ASSERT_NE(v->connectionToClient(), nullptr);
        EXPECT_EQ(v->playerControllerId(), 0);
        starts.push_back(v->transform().position());
    }
    for (SessionWorld* w : all) {
        NetworkIdentity* mine = w->localVehicle();
        // The same net ids everywhere, and each world's own car is the one it chose.
        for (NetworkIdentity* v : host.vehicles()) ASSERT_NE(w->vehicleWithNetId(v->netId()), nullptr);
        EXPECT_EQ(mine->templateName(), playerTemplate(w == &host ? 1 : 3));
        EXPECT_EQ(mine->hasAuthority(), true);
    }
    // Two copies of the same template for the two clients, at different start positions.
    NetworkIdentity* ca = host.vehicleWithNetId(a.localVehicle()->netId());
    NetworkIdentity* cb = host.vehicleWithNetId(b.localVehicle()->netId());
    EXPECT_EQ(ca->templateName(), cb->templateName());
    EXPECT_NE(ca->gameObject().id(), cb->gameObject().id());
    // Every car stands at a distinct start position (they settle a little onto the road).
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_GT(distance(starts[static_cast<size_t>(i)], starts[static_cast<size_t>(j)]), 5.0f);
    for (NetworkIdentity* v : host.vehicles()) {
        float nearest = 1e9f;
        for (int i = 0; i < kTownStartPositions; ++i)
            nearest = std::min(nearest, distance(v->transform().position(), host.startPosition(i)));
        EXPECT_LT(nearest, 1.0f);
    }
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Info, "connection"));
    // One request per player, each answered: nothing went wrong anywhere (a request on connect
    // as well as after the scene load would find the slot taken).
    for (SessionWorld* w : all)
        for (const LogLine& line : w->engine.log().lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST(SessionTest, WithNothingStoredTheSpawnedVehicleIsNumberZero) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Host", 0);
    c.openLobby("Cleo", -1);
    ASSERT_FALSE(c.store->hasKey(keys::ChosenVehicle));
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.vehicles().size() == 1; }));
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil({&host, &c}, [&] { return c.localVehicle() != nullptr; }));
    EXPECT_EQ(c.localVehicle()->templateName(), playerTemplate(0));
}

TEST(SessionTest, AVehicleTheServerDoesNotHaveMakesNothingAndThePlayerIsBackInTheLobbyWithTheReason) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Host", 0);
    c.openLobby("Cleo", 9);  // a vehicle from a newer build, say
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.vehicles().size() == 1; }));
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil({&host, &c}, [&] { return host.manager().refusedRequests() == 1; }));
    EXPECT_TRUE(host.engine.log().contains(LogLevel::Error, "chose vehicle 9, but there are only 4"));
    ASSERT_TRUE(runUntil({&host, &c}, [&] { return c.scene() == kLobbyScene; }));
    runFrames({&host, &c}, 5);
    EXPECT_NE(c.lobbyMessage().find("Vehicle 9 does not exist"), std::string::npos) << c.lobbyMessage();
    EXPECT_EQ(host.vehicles().size(), 1u);  // the host's own, nothing for the client
    EXPECT_TRUE(host.manager().serverActive());

    // The lobby works: another choice joins at once.
    c.tap("SelectVehicle2");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil({&host, &c}, [&] { return c.localVehicle() != nullptr; }));
    EXPECT_EQ(c.localVehicle()->templateName(), playerTemplate(2));
    EXPECT_EQ(host.vehicles().size(), 2u);
    EXPECT_EQ(c.lobbyMessage(), "");
}

TEST(SessionTest, AJoinWhereNobodyHostsShowsConnectingThenTheFailureAndTheLobbyStillWorks) {
    SessionWorld c("client", testPort());
    c.openLobby("Cleo", 1);
    c.manager().connectTimeout = 1.0;
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    runFrames({&c}, 3);
    EXPECT_EQ(c.lobbyMessage(), "Connecting to 127.0.0.1...");
    ASSERT_TRUE(runUntil(
        {&c}, [&] { return c.lobbyMessage().find("Could not connect") != std::string::npos; }, 900))
        << c.lobbyMessage();
    EXPECT_EQ(c.scene(), kLobbyScene);
    EXPECT_FALSE(c.manager().clientActive());
    c.tap("SelectVehicle3");
    EXPECT_EQ(c.store->getInt(keys::ChosenVehicle), 3);
}

TEST(SessionTest, HostingWhileAClientRunsStopsThatClientFirst) {
    SessionWorld w("host", testPort());
    w.openLobby("Hana", 2);
    w.type("IpAdressInputField", "127.0.0.1");
    w.tap("JoinGame");
    runFrames({&w}, 2);
    ASSERT_TRUE(w.manager().clientActive());
    w.tap("StartupHost");
    EXPECT_TRUE(w.manager().serverActive());
    ASSERT_TRUE(runUntil({&w}, [&] { return w.localVehicle() != nullptr; }));
    EXPECT_EQ(w.manager().connections().size(), 1u);  // only the host's own client
    EXPECT_EQ(w.localVehicle()->templateName(), playerTemplate(2));
}

TEST(SessionTest, WhenTheHostEndsTheGameTheClientIsBackInTheLobbySayingSo) {
    uint16_t port = testPort();
    SessionWorld host("host", port), c("client", port);
    host.openLobby("Host", 0);
    c.openLobby("Cleo", 1);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
    c.type("IpAdressInputField", "127.0.0.1");
    c.tap("JoinGame");
    ASSERT_TRUE(runUntil({&host, &c}, [&] { return c.localVehicle() != nullptr; }));
    host.manager().stopHost();
    ASSERT_TRUE(runUntil(
        {&host, &c}, [&] { return c.scene() == kLobbyScene && host.scene() == kLobbyScene; }, 600));
    runFrames({&host, &c}, 3);
    EXPECT_EQ(c.lobbyMessage(), "The host ended the game.") << "a game ended is no lost connection";
    EXPECT_FALSE(c.manager().reconnectOffered()) << "nor one to go back to";
    EXPECT_EQ(host.lobbyMessage(), "");  // the host left on purpose
    EXPECT_TRUE(c.vehicles().empty());
}

TEST(SessionTest, AServerSceneWithoutStartPositionsMakesNoVehicleAndTheHostIsBackInTheLobbyWithTheReason) {
    SessionWorld w("host", testPort());
    w.engine.registerScene("empty_town", 4, [](Engine& e) { e.createObject("nothing_to_start_on"); });
    w.openLobby("Hana", 1);
    w.manager().onlineScene = "empty_town";
    w.tap("StartupHost");
    ASSERT_TRUE(runUntil({&w}, [&] { return w.manager().refusedRequests() == 1; }));
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "no start position"));
    ASSERT_TRUE(runUntil({&w}, [&] { return w.scene() == kLobbyScene; }));
    runFrames({&w}, 3);
    EXPECT_TRUE(w.vehicles().empty());
    EXPECT_NE(w.lobbyMessage().find("no place to start"), std::string::npos) << w.lobbyMessage();
    // Hosting again with the town works.
    w.manager().onlineScene = kTownScene;
    w.tap("StartupHost");
    ASSERT_TRUE(runUntil({&w}, [&] { return w.localVehicle() != nullptr; }));
}

// A name that reached the store some other way than the lobby (an older build kept any text) and
// breaks the rule: the server gives the car a name of its own and the player reads why; a name
// with spaces round it is taken without them.
TEST(SessionTest, TheServerGivesACarWhoseNameBreaksTheRuleANameOfItsOwnAndTellsItsPlayer) {
    struct Case {
        const char* what;
        std::string stored;
        bool refused;
        std::string shown;  // empty: "Player N"
    } cases[] = {
        {"a line break", "Ann\nSERVER: shutting down", true, ""},
        {"4095 bytes", std::string(4095, 'n'), true, ""},
        {"spaces round it", "   Cleo  ", false, "Cleo"},
    };
    uint16_t port = testPort();
    SessionWorld host("host", port);
    host.openLobby("Host", 0);
    host.tap("StartupHost");
    ASSERT_TRUE(runUntil({&host}, [&] { return host.localVehicle() != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionWorld client("client", port);
        std::vector<SessionWorld*> all{&host, &client};
        client.openLobby("Cleo", 1);
        client.type("IpAdressInputField", "127.0.0.1");
        client.tap("JoinGame");
        // The lobby let "Cleo" join; the car reads what the store holds once it is the player's.
        client.store->setString(keys::PlayerName, c.stored);
        ASSERT_TRUE(runUntil(
            all, [&] { return client.localVehicle() && host.vehicles().size() == 2; }, 1200));
        const uint32_t car = client.localVehicle()->netId();
        const std::string expected =
            c.refused ? "Player " + std::to_string(host.vehicleWithNetId(car)->connectionToClient()->connectionId())
                      : c.shown;
        auto nameIn = [&](SessionWorld& w) {
            return w.vehicleWithNetId(car)->gameObject().getComponent<Client_Vehicle_Manager>()->syncPlayerName.get();
        };
        EXPECT_TRUE(runUntil(
            all, [&] { return nameIn(host) == expected && nameIn(client) == expected; }, 300))
            << nameIn(host) << " / " << nameIn(client);
        const std::string told = client.labelText("TopCenterMessageText");
        if (c.refused) {
            EXPECT_NE(told.find("The server refused your name."), std::string::npos) << told;
            EXPECT_NE(told.find("You play as " + expected + "."), std::string::npos) << told;
        } else {
            EXPECT_EQ(told.find("refused"), std::string::npos) << told;
        }
        client.manager().stopClient();
        ASSERT_TRUE(runUntil(
            all, [&] { return host.vehicles().size() == 1; }, 300));
    }
}

}  // namespace
