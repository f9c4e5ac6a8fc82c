// The lobby's address field and its joins, on the real lobby scene with a real store: what an
// address may look like, host:port, the address kept for the next time, an empty one refused
// with a message, and CANCEL, which stops a join that has not reached its game.

#include "LobbyFixture.h"

#include "multiplayer/ServerAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ic;
using ic::test::LobbyTest;

namespace {

// Walks a table of typed texts through the parser, then checks the formatter. The rows pin both
// ends of the port range, 1 and 65535, with 0 and 65536 just outside. A second colon is refused as
// a bad port, and a trailing tab is trimmed while a trailing newline is refused as a control
// character.
TEST(ServerAddress, AHostWithAnOptionalPortAndTheSpacesAroundItLeftOut) {
    struct Case {
        const char* typed;
        const char* host;  // nullptr: refused
        int port;          // 0: none typed
        const char* why;   // a piece of the reason when refused
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", 0, ""},
        {"  192.168.1.20\t", "192.168.1.20", 0, ""},
        {" 127.0.0.1:7790 ", "127.0.0.1", 7790, ""},
        {"harbour.example:1", "harbour.example", 1, ""},
        {"localhost:65535", "localhost", 65535, ""},
        {"", nullptr, 0, "Type the host's address"},
        {"    ", nullptr, 0, "Type the host's address"},
        {":7777", nullptr, 0, "before the ':'"},
        {"host:", nullptr, 0, "from 1 to 65535"},
        {"host:0", nullptr, 0, "from 1 to 65535"},
        {"host:65536", nullptr, 0, "from 1 to 65535"},
        {"host:77a", nullptr, 0, "from 1 to 65535"},
        {"host:+77", nullptr, 0, "from 1 to 65535"},
        {"10.0.0.1:80:80", nullptr, 0, "from 1 to 65535"},
        {"10.0 .0.1", nullptr, 0, "no spaces"},
        {"10.0.0.1\n", nullptr, 0, "control characters"},
        {"10.0\x01.0.1", nullptr, 0, "control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Fresh for each row, so a reason left by an earlier refusal cannot satisfy a later one.
        std::string why;
        const std::optional<ServerAddress> a = parseServerAddress(c.typed, why);
        if (!c.host) {
            EXPECT_FALSE(a.has_value());
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(a.has_value()) << why;
        EXPECT_EQ(a->host, c.host);
        // An absent port reads as 0 here, which no typed port can be, since "host:0" is refused.
        EXPECT_EQ(a->port.value_or(0), c.port);
    }
    // The last argument is the default port: it is left out of the text when equal, and any other
    // port is written after the colon.
    EXPECT_EQ(formatServerAddress("10.0.0.5", 7777, 7777), "10.0.0.5");
    EXPECT_EQ(formatServerAddress("10.0.0.5", 7790, 7777), "10.0.0.5:7790");
}

TEST_F(LobbyTest, AJoinToHostColonPortGoesThereAndTheAddressIsThereTheNextTimeTheLobbyOpens) {
    store->setString(keys::PlayerName, "Ann");
    open(kLobbyScene);
    EXPECT_EQ(field("IpAdressInputField"), "localhost");  // nothing kept yet
    type("IpAdressInputField", "  127.0.0.1:7790 ");
    tap("JoinGame");
    // No host needs to answer on 7790: the tap alone starts the client, and the checks below read
    // only where it was headed and what was kept.
    ASSERT_TRUE(manager().isClientActive());
    EXPECT_EQ(manager().getNetworkAddress(), "127.0.0.1");
    EXPECT_EQ(manager().getNetworkPort(), 7790);
    EXPECT_EQ(manager().effectivePort(), 7790);  // a port typed is not the game's, so --port leaves it
    EXPECT_EQ(field("IpAdressInputField"), "127.0.0.1:7790");
    EXPECT_EQ(store->getString(keys::LastAddress), "127.0.0.1:7790");
    // Stopped before the lobby is loaded again, so the reopened field has to get its text from the
    // store and not from a join still running.
    manager().stopClient();
    run(0.1);
    open(kLobbyScene);
    EXPECT_EQ(field("IpAdressInputField"), "127.0.0.1:7790");

    // Without a port, the game's.
    type("IpAdressInputField", "127.0.0.1");
    tap("JoinGame");
    // The configured port goes back from 7790 to 7777 even though the fixture overrides the game's
    // port; the override does not show in this getter.
    EXPECT_EQ(manager().getNetworkPort(), 7777);
    EXPECT_EQ(store->getString(keys::LastAddress), "127.0.0.1");
    manager().stopClient();
}

TEST_F(LobbyTest, AnEmptyAddressOrABadPortIsRefusedWithAMessageAndNothingIsKept) {
    store->setString(keys::PlayerName, "Ann");
    // A known address is stored first, so a refused text that was kept anyway would show up as a
    // change from 10.0.0.9.
    store->setString(keys::LastAddress, "10.0.0.9");
    open(kLobbyScene);
    for (const char* typed : {"", "   ", "10.0.0.1:99999"}) {
        SCOPED_TRACE(typed);
        type("IpAdressInputField", typed);
        // Cleared for each row, so the warning found below must come from this tap.
        engine.log().clear();
        tap("JoinGame");
        run(1.0 / 60);
        EXPECT_FALSE(manager().isClientActive());
        EXPECT_TRUE(object("LobbyMessageText").activeSelf());
        EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "no join to")) << typed;
        EXPECT_EQ(store->getString(keys::LastAddress), "10.0.0.9");
    }
    // Still the message of the last row, the port 99999; the empty address after it must replace
    // that text.
    EXPECT_EQ(label("LobbyMessageText"), "The port after ':' must be a number from 1 to 65535.");
    type("IpAdressInputField", "");
    tap("JoinGame");
    run(1.0 / 60);
    EXPECT_EQ(label("LobbyMessageText"), "Type the host's address to join a game.");
}

// Fails a host start by taking its port first, with an older refusal already on the label, so the
// new message has to replace the old one.
TEST_F(LobbyTest, AHostThatCannotStartSaysSoOverWhatTheLobbyTurnedDownBefore) {
    store->setString(keys::PlayerName, "Ann");
    open(kLobbyScene);
    type("IpAdressInputField", "");
    tap("JoinGame");
    run(1.0 / 60);
    EXPECT_EQ(label("LobbyMessageText"), "Type the host's address to join a game.");
    // Another program holds the game's port.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // The port the host will really ask for, override included. The address stays zero, so the
    // port is taken on all IPv4 interfaces, and a bound UDP socket holds it without listening.
    at.sin_port = htons(manager().effectivePort());
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // The socket has to stay open across this tap and the frame after it; closed sooner, the port
    // would be free and the host could start.
    tap("StartupHost");
    run(1.0 / 60);
    ::close(holder);
    EXPECT_FALSE(manager().serverActive());
    EXPECT_EQ(label("LobbyMessageText"),
              "Could not host a game on port " + std::to_string(manager().effectivePort()) + ".");
}

// Follows the button through a whole join: hidden before it, shown while connecting, hidden again
// once cancelled, with the label checked at each stage.
TEST_F(LobbyTest, CancelShowsOnlyWhileAJoinConnectsAndStopsItWithoutAFailureToReport) {
    store->setString(keys::PlayerName, "Ann");
    open(kLobbyScene);
    EXPECT_FALSE(object("CancelJoin").activeSelf());
    // Called directly because the button is hidden at this point and offers nothing to tap.
    menu().CancelJoin();  // nothing to stop
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "no join under way to cancel"));

    type("IpAdressInputField", "127.0.0.1");  // nobody hosts here
    tap("JoinGame");
    // Twelve frames: enough for the label and button to appear, with the join still pending.
    run(0.2);
    ASSERT_TRUE(manager().isClientActive());
    EXPECT_EQ(label("LobbyMessageText"), "Connecting to 127.0.0.1...");
    ASSERT_TRUE(object("CancelJoin").activeInHierarchy());
    EXPECT_FALSE(object("Reconnect").activeSelf());
    // Equal paths mean the button itself took the click and nothing lay over it.
    EXPECT_EQ(tap("CancelJoin"), object("CancelJoin").path());
    // Checked with no frame in between: the client stops within the tap.
    EXPECT_FALSE(manager().isClientActive());
    run(0.2);
    EXPECT_EQ(scene(), kLobbyScene);
    EXPECT_EQ(label("LobbyMessageText"), "Stopped joining 127.0.0.1.");
    EXPECT_FALSE(object("CancelJoin").activeSelf());
    // Past the connect timeout: no failure comes after, and there is no game to go back to.
    run(manager().connectTimeout + 1);
    // The label must outlast the timeout; a late connection failure would have written over it.
    EXPECT_EQ(label("LobbyMessageText"), "Stopped joining 127.0.0.1.");
    EXPECT_FALSE(manager().reconnectOffered());
    EXPECT_FALSE(engine.log().contains("could not connect"));
    // The lobby still joins.
    tap("JoinGame");
    // Nothing was typed again, so the cancelled join left a usable address in the field.
    EXPECT_TRUE(manager().isClientActive());
    manager().stopClient();
}

}  // namespace
