// The lobby's other ways into a game, on the real lobby scene with a real store: the recent
// servers (newest first, three kept, one entry per server, a damaged list reported and left
// alone), and RECONNECT, which stays hidden and does nothing until a game's connection is lost.

#include "LobbyFixture.h"

#include "multiplayer/RecentServers.h"
#include "scenes/multiplayer/MultiplayerScenes.h"

using namespace ic;
using ic::test::LobbyTest;

namespace {

bool shown(GameObject& o) { return o.activeInHierarchy(); }

TEST(RecentServers, TheNewestComesFirstOnceAndOnlyTheLastThreeAreKept) {
    Engine engine{EngineConfig{"recent", false, 1}};
    ic::test::ScratchStore prefs{engine, "recent"};
    PrefStore& store = *prefs.store;
    auto remember = [&](const char* address, int port, const char* name = "") {
        RecentServers::remember(store, engine.log(), {address, port, name});
    };
    remember("198.18.0.10", 7777, "Harbour");
    remember("198.18.0.11", 7777);
    remember("198.18.0.10", 7777, "Harbour");  // again: to the front, not twice
    std::vector<RecentServer> want{{"198.18.0.10", 7777, "Harbour"}, {"198.18.0.11", 7777, ""}};
    EXPECT_EQ(RecentServers::load(store, engine.log()), want);
    remember("198.18.0.10", 7790);  // another port is another server
    remember("198.18.0.12", 7777);
    want = {{"198.18.0.12", 7777, ""}, {"198.18.0.10", 7790, ""}, {"198.18.0.10", 7777, "Harbour"}};
    EXPECT_EQ(RecentServers::load(store, engine.log()), want);
}

TEST_F(LobbyTest, TheRecentServersShowNewestFirstAndATapFillsTheAddress) {
    store->setString(keys::PlayerName, "Ann");
    store->setString(keys::RecentServers, R"([{"address":"198.18.0.10","port":7777,"name":"Harbour"},)"
                                          R"({"address":7,"port":7777},)"
                                          R"({"address":"198.18.0.11","port":7790,"name":""}])");
    open(kLobbyScene);
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "skipped an unreadable entry"));
    EXPECT_EQ(label("RecentServersPanel/Recent0/Label"), "Harbour   198.18.0.10:7777");
    EXPECT_EQ(label("RecentServersPanel/Recent1/Label"), "198.18.0.11:7790");
    EXPECT_FALSE(shown(object("RecentServersPanel/Recent2")));
    EXPECT_FALSE(shown(object("RecentServersPanel/EmptyText")));

    // A tap joins it: the address shows in the field with the port that is not the game's, as
    // JOIN would take it again, and the client goes to that port.
    EXPECT_EQ(tap("RecentServersPanel/Recent1"), object("RecentServersPanel/Recent1").path());
    EXPECT_EQ(field("IpAdressInputField"), "198.18.0.11:7790");
    EXPECT_EQ(store->getString(keys::LastAddress), "198.18.0.11:7790");
    EXPECT_TRUE(manager().isClientActive());
    EXPECT_EQ(manager().getNetworkAddress(), "198.18.0.11");
    EXPECT_EQ(manager().getNetworkPort(), 7790);
    manager().stopClient();
}

TEST_F(LobbyTest, ADamagedRecentListIsReportedAndKeptAsItIsUntilTheNextJoin) {
    store->setString(keys::RecentServers, "{not a list");
    open(kLobbyScene);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "RecentServers: the stored list is not readable"));
    EXPECT_FALSE(shown(object("RecentServersPanel/Recent0")));
    EXPECT_TRUE(shown(object("RecentServersPanel/EmptyText")));
    EXPECT_EQ(store->getString(keys::RecentServers), "{not a list");
}

TEST_F(LobbyTest, ReconnectIsHiddenAndDoesNothingUntilAGamesConnectionIsLost) {
    store->setString(keys::PlayerName, "Ann");
    open(kLobbyScene);
    run(0.5);
    EXPECT_FALSE(shown(object("Reconnect")));
    EXPECT_FALSE(manager().reconnectOffered());
    menu().Reconnect();
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "there is no lost game to reconnect to"));
    EXPECT_FALSE(manager().isClientActive());
    // A join that never reached a server is no game to go back to either.
    type("IpAdressInputField", "127.0.0.1");
    tap("JoinGame");
    ASSERT_TRUE(manager().isClientActive());
    for (int i = 0; i < 60 * 8 && manager().isClientActive(); ++i) run(1.0 / 60);
    EXPECT_FALSE(manager().isClientActive());
    EXPECT_EQ(scene(), kLobbyScene);
    run(0.1);
    EXPECT_FALSE(shown(object("Reconnect")));
}

}  // namespace
