// Bytes from strangers: malformed, truncated, unknown and unowned messages are logged and
// dropped with the connection kept; silent peers time out; a full server says so.

#include "tests/net/NetFixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace ic::nettest {
namespace {

using Bytes = std::vector<uint8_t>;

// Frames a message as it travels: the kind byte, the packed length of the body, then the body.
// Ready with no body is therefore two bytes, the kind and 0x00. Since each message states its
// length, several can be joined in one packet.
Bytes message(MsgKind kind, const Bytes& body) {
    NetWriter w;
    w.writeU8(static_cast<uint8_t>(kind));
    w.writePacked(static_cast<uint32_t>(body.size()));
    w.writeBytes(body);
    return w.bytes();
}

// The body shared by commands and client calls: a fixed 32-bit hash of the name, the packed net
// id, then the arguments. The argument bytes are copied as given, so a case can make them too
// short, too long or badly encoded.
Bytes call(std::string_view name, uint32_t netId, const Bytes& args) {
    NetWriter w;
    w.writeFixed32(fnv1a32(name));
    w.writePacked(netId);
    w.writeBytes(args);
    return w.bytes();
}

// A peer that speaks raw bytes over the same transport the worlds use.
struct RawPeer {
    std::unique_ptr<Transport> t;
    // Zero until the Connected event names the server's peer, so send must wait for rawPeer to
    // finish.
    PeerId server = 0;
    void send(const Bytes& b) {
        t->send(server, 0, b);
        // This peer is not a node and no frame services it, so it must push out its own packets.
        t->flush();
    }
};

class NetSafetyTest : public NetTest {
protected:
    RawPeer rawPeer(Node& h) {
        RawPeer p;
        p.t = GetParam() == Backend::Enet ? makeEnetTransport(h.engine.log()) : makeLoopbackTransport(hub_);
        std::string error;
        EXPECT_TRUE(p.t->connect("127.0.0.1", port_, 0, error)) << error;
        TransportEvent ev;
        EXPECT_TRUE(stepUntil([&] {
            while (p.t->poll(ev))
                if (ev.type == TransportEvent::Type::Connected) p.server = ev.peer;
            return p.server != 0;
        }));
        return p;
    }
    // The peer becomes a player (ready, then a player object for slot 0): its object here.
    NetProbe* playerOf(Node& h, RawPeer& peer) {
        Bytes hello = message(MsgKind::Ready, {});
        Bytes add = message(MsgKind::AddPlayer, {0x00, 0x00});
        hello.insert(hello.end(), add.begin(), add.end());
        peer.send(hello);
        NetProbe* theirs = nullptr;
        stepUntil([&] {
            for (auto* p : h.probes())
                if (p->connectionToClient() && !p->connectionToClient()->isLocal()) theirs = p;
            return theirs != nullptr;
        });
        return theirs;
    }
};

TEST_P(NetSafetyTest, MalformedMessagesFromAClientAreDroppedAndTheConnectionKept) {
    Node& h = host();
    // Each case's line is looked for, so the peer's budget of log lines (see below) is lifted.
    h.net->settings().peerLogBurst = 1000;
    RawPeer peer = rawPeer(h);
    // Become a proper player first, so owned-object cases reach the argument decoder.
    NetProbe* theirs = playerOf(h, peer);
    ASSERT_NE(theirs, nullptr);
    uint32_t id = theirs->netId();
    uint32_t hostId = h.localProbe()->netId();
    size_t connections = h.manager().connections().size();

    struct Case {
        const char* what;
        Bytes packet;
        const char* logged;
    } cases[] = {
        {"a kind byte and nothing else", {0x06}, "bad framing"},
        {"a length past the end", {0x06, 0x10, 0x01, 0x02}, "bad framing"},
        {"an unknown kind", message(static_cast<MsgKind>(0x63), {}), "unknown message kind"},
        {"a kind only servers send", message(MsgKind::Spawn, {0x01}), "not a message a client may send"},
        {"an unknown net id", message(MsgKind::Command, call("CmdAdd", 999, {0x01})), "unknown net id 999"},
        {"an unknown hash", message(MsgKind::Command, call("CmdNoSuch", id, {0x01})), "unknown command hash"},
        {"a client call's hash as a command", message(MsgKind::Command, call("RpcShout", id, {0x00, 0x00})),
         "unknown command hash"},
        {"a truncated argument", message(MsgKind::Command, call("CmdAdd", id, {})), "truncated"},
        {"bytes after the arguments", message(MsgKind::Command, call("CmdAdd", id, {0x01, 0x02})), "unexpected bytes"},
        {"an overlong integer", message(MsgKind::Command, call("CmdAdd", id, {0x81, 0x00})), "shortest form"},
        {"a string that is not UTF-8", message(MsgKind::Command, call("CmdSetLabel", id, {0x02, 0xFF, 0xFE})), "UTF-8"},
        {"a string over the limit", message(MsgKind::Command, call("CmdSetLabel", id, {0x81, 0x40})), "over the limit"},
        {"a string shorter than it says", message(MsgKind::Command, call("CmdSetLabel", id, {0x05, 'a'})), "truncated"},
        {"a hash cut short", message(MsgKind::Command, {0x01, 0x02}), "truncated"},
        {"a player slot out of range", message(MsgKind::AddPlayer, {0x63, 0x00}), "out of range"},
        {"a player slot that is taken", message(MsgKind::AddPlayer, {0x00, 0x00}), "is taken"},
        {"a bool that is not 0 or 1", message(MsgKind::AddPlayer, {0x01, 0x05}), "not 0 or 1"},
        {"ready with a body", message(MsgKind::Ready, {0x00}), "unexpected bytes"},
        {"a packet over the size limit", Bytes(wire::kMaxPacketFromClient + 1, 0x00), "over the limit"},
    };
    for (auto& c : cases) {
        h.engine.log().clear();
        peer.send(c.packet);
        ASSERT_TRUE(stepUntil([&] { return h.logged("Dropped a message from connection"); }, 120)) << c.what;
        EXPECT_TRUE(h.logged(c.logged)) << c.what;
        EXPECT_EQ(h.manager().connections().size(), connections) << c.what;
        EXPECT_EQ(h.probes().size(), 2u) << c.what;
        EXPECT_EQ(theirs->commandsRun, 0) << c.what;
        EXPECT_EQ(theirs->syncLabel.get(), "") << c.what;
    }
    // Someone else's object: refused with the sender named, not run.
    h.engine.log().clear();
    peer.send(message(MsgKind::Command, call("CmdAdd", hostId, {0x01})));
    ASSERT_TRUE(stepUntil([&] { return h.logged("refused: sent by connection"); }, 120));
    EXPECT_EQ(h.localProbe()->commandsRun, 0);
    // The connection still works.
    peer.send(message(MsgKind::Command, call("CmdAdd", id, {0x05})));
    ASSERT_TRUE(stepUntil([&] { return theirs->commandsRun == 1; }, 120));
    EXPECT_EQ(theirs->syncCount.get(), 5);
}

// A peer past a limit is told why and closed, its objects with it; one short of it is kept.
TEST_P(NetSafetyTest, AnAbusivePeerIsClosedAndAMistakenOneKept) {
    Node& h = host();
    uint32_t hostId = h.localProbe()->netId();
    Bytes refusedCommand = message(MsgKind::Command, call("CmdAdd", hostId, {0x01}));
    auto repeated = [](const Bytes& m, int n) {
        Bytes out;
        for (int i = 0; i < n; ++i) out.insert(out.end(), m.begin(), m.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Bytes> packets;
        const char* reason;  // nullptr: the connection is kept
    } cases[] = {
        {"a burst of messages", std::vector<Bytes>(10, repeated(message(MsgKind::Ready, {}), 250)),
         "messages a second"},
        {"a packet of many messages", {repeated(message(MsgKind::Ready, {}), 500)}, "work in one packet"},
        {"a stream of refused commands", {repeated(refusedCommand, 60), repeated(refusedCommand, 60)}, "bad messages"},
        {"fewer refused commands", {repeated(refusedCommand, 60)}, nullptr},
        {"a flood of add-player requests",
         {repeated(message(MsgKind::AddPlayer, {0x01, 0x00}), 3),
          repeated(message(MsgKind::AddPlayer, {0x02, 0x00}), 3)},
         "players"},
        {"a flood of bytes", std::vector<Bytes>(20, message(MsgKind::Ready, Bytes(16000, 0x00))), "KiB a second"},
        {"a packet that builds many objects", {Bytes{}}, "work in one packet"},
        {"packets that build objects faster than a second's work", std::vector<Bytes>(12, Bytes{}), "in a second"},
        {"a few objects", {Bytes{}}, nullptr},
    };
    // The building commands go to the peer's own probe, whose net id is known once it has one.
    const int builds[] = {0, 0, 0, 0, 0, 0, 5, 3, 3};
    static_assert(std::size(builds) == std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto& c = cases[i];
        RawPeer peer = rawPeer(h);
        Bytes hello = message(MsgKind::Ready, {});
        Bytes add = message(MsgKind::AddPlayer, {0x00, 0x00});
        hello.insert(hello.end(), add.begin(), add.end());
        peer.send(hello);
        ASSERT_TRUE(stepUntil([&] { return h.probes().size() == 2; })) << c.what;
        NetProbe* theirs = nullptr;
        for (auto* p : h.probes())
            if (p->connectionToClient() && !p->connectionToClient()->isLocal()) theirs = p;
        ASSERT_NE(theirs, nullptr);
        if (builds[i])
            for (auto& p : c.packets)
                p = repeated(message(MsgKind::Command, call("CmdBuild", theirs->netId(), {})), builds[i]);
        h.engine.log().clear();
        const int buildsBefore = NetProbe::buildsRun;
        for (auto& p : c.packets) peer.send(p);
        std::string refused;
        TransportEvent ev;
        auto drain = [&] {
            while (peer.t->poll(ev)) {
                if (ev.type == TransportEvent::Type::Disconnected) refused += "(disconnected)";
                // The Refused message: kind, body length, then the reason as a string.
                if (ev.type == TransportEvent::Type::Received && ev.data.size() > 3 &&
                    ev.data[0] == static_cast<uint8_t>(MsgKind::Refused))
                    refused.assign(ev.data.begin() + 3, ev.data.end());
            }
        };
        if (c.reason) {
            ASSERT_TRUE(stepUntil(
                [&] {
                    drain();
                    return h.probes().size() == 1 && !refused.empty();
                },
                240))
                << c.what;
            EXPECT_TRUE(h.logged("Closing connection")) << c.what;
            EXPECT_TRUE(refused.find(c.reason) != std::string::npos) << c.what << ": " << refused;
            EXPECT_EQ(h.manager().connections().size(), 1u) << c.what;
            // Work past the budget is not done: a packet's worth of builds (3 of 101 units in 400), a
            // second's burst (27 in the 3000 units the hello's 202 leave, and what the time between
            // packets refills).
            if (builds[i] && c.packets.size() == 1) {
                EXPECT_EQ(NetProbe::buildsRun - buildsBefore, 3) << c.what;
            }
            if (builds[i] && c.packets.size() > 1) {
                EXPECT_GE(NetProbe::buildsRun - buildsBefore, 27) << c.what;
                EXPECT_LE(NetProbe::buildsRun - buildsBefore, 30) << c.what;
            }
        } else {
            for (int f = 0; f < 30; ++f) {
                step();
                drain();
            }
            EXPECT_FALSE(h.logged("Closing connection")) << c.what;
            EXPECT_EQ(h.probes().size(), 2u) << c.what;
            EXPECT_EQ(NetProbe::buildsRun - buildsBefore, builds[i]) << c.what;
            EXPECT_EQ(refused, "") << c.what;
            peer.t->disconnect(peer.server);
            peer.t->flush();
            ASSERT_TRUE(stepUntil([&] { return h.probes().size() == 1; })) << c.what;
        }
        EXPECT_EQ(h.localProbe()->commandsRun, 0) << c.what;
        peer.t->close();
    }
}

int badMessagesOf(Node& h, int connection) {
    const nlohmann::json state = h.world().describe();
    for (auto& c : state["connections"])
        if (c["id"] == connection) return c["badMessages"].get<int>();
    return -1;
}

// An honest owner goes on reporting on its object until it hears the object is gone: what it
// sent meanwhile is late, not bad. More of it than the bad-message limit keeps the connection,
// and no warning is written; after the window, or for an object it never owned, it counts.
TEST_P(NetSafetyTest, CommandsForItsOwnObjectDestroyedAMomentAgoAreLateNotBad) {
    Node& h = host();
    RawPeer peer = rawPeer(h);
    NetProbe* theirs = playerOf(h, peer);
    ASSERT_NE(theirs, nullptr);
    const uint32_t gone = theirs->netId();
    const int connection = theirs->connectionToClient()->connectionId();
    auto burst = [&](uint32_t netId, int n) {
        Bytes out;
        for (int i = 0; i < n; ++i) {
            Bytes m = message(MsgKind::Command, call("CmdAdd", netId, {0x01}));
            out.insert(out.end(), m.begin(), m.end());
        }
        return out;
    };
    // The raw peer answers its server while the worlds step, as a client's transport would.
    auto hold = [&](int frames) {
        TransportEvent ev;
        int left = frames;
        stepUntil(
            [&] {
                while (peer.t->poll(ev)) {}
                return --left < 0;
            },
            frames + 1);
    };
    // In the frame of the destroy, a moment later, and near the end of the 10 s window.
    h.manager().destroyPlayersForConnection(*theirs->connectionToClient());
    h.engine.log().clear();
    peer.send(burst(gone, peerlimits::kBadMessages + 20));
    hold(3);
    peer.send(burst(gone, 30));
    hold(9 * 60);
    peer.send(burst(gone, 5));
    hold(10);
    EXPECT_TRUE(h.engine.log().contains(LogLevel::Debug, "destroyed a moment ago"));
    EXPECT_EQ(badMessagesOf(h, connection), 0);
    EXPECT_FALSE(h.logged("Dropped a message")) << "no warning for an honest peer";
    EXPECT_EQ(h.manager().connections().size(), 2u);

    // Past the window the same message is bad again.
    hold(2 * 60);
    peer.send(burst(gone, 1));
    hold(5);
    EXPECT_TRUE(h.logged("unknown net id"));
    EXPECT_EQ(badMessagesOf(h, connection), 1);
    // And an object of someone else's, destroyed just now, was never this peer's to report on.
    uint32_t hostsOwn = h.localProbe()->netId();
    h.manager().unspawnAndDestroy(h.localProbe()->gameObject());
    peer.send(burst(hostsOwn, 1));
    hold(5);
    EXPECT_EQ(badMessagesOf(h, connection), 2);
}

// A client likewise: an update that overtook the destroy of its object (they travel on
// different channels) is dropped without a warning.
TEST_P(NetSafetyTest, AnUpdateForAnObjectTheClientDestroyedAMomentAgoIsDroppedQuietly) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return c.probes().size() == 2; }));
    uint32_t id = h.localProbe()->netId();
    h.manager().unspawnAndDestroy(h.localProbe()->gameObject());
    ASSERT_TRUE(stepUntil([&] { return c.probe(id) == nullptr; }));
    c.engine.log().clear();
    c.world().receiveOnClient(message(MsgKind::Update, {static_cast<uint8_t>(id), 0x00, 0x01, 0x02}));
    c.world().receiveOnClient(message(MsgKind::ClientRpc, call("RpcShout", id, {0x00, 0x01})));
    step(2);
    EXPECT_FALSE(c.logged("Dropped a message"));
    EXPECT_TRUE(c.engine.log().contains(LogLevel::Debug, "destroyed a moment ago"));
    EXPECT_TRUE(c.manager().clientConnected());
}

TEST_P(NetSafetyTest, MalformedMessagesFromTheServerAreDroppedByTheClient) {
    host();
    // Each case's line is looked for, so the server's budget of log lines here is lifted.
    Node& c = add("client");
    c.net->settings().peerLogBurst = 1000;
    c.manager().networkPort = port();
    ASSERT_TRUE(c.manager().startClient());
    ASSERT_TRUE(stepUntil([&] { return c.probes().size() == 2; }));
    uint32_t id = c.localProbe()->netId();
    auto spawn = [](uint32_t netId, const std::string& tmpl, const std::string& cls, const Bytes& state) {
        NetWriter w;
        w.writePacked(netId);
        w.writeString(tmpl);
        w.writeVec3({});
        w.writeQuat({});
        w.writeU8(0);
        w.writePacked(0);
        w.writePacked(0);
        w.writePacked(1);
        w.writeString(cls);
        w.writePacked(static_cast<uint32_t>(state.size()));
        w.writeBytes(state);
        return message(MsgKind::Spawn, w.bytes());
    };
    struct Case {
        const char* what;
        Bytes packet;
        const char* logged;
    } cases[] = {
        {"an unknown template", spawn(50, "NoSuchThing", "NetProbe", {0x00, 0x00}), "not registered as spawnable"},
        {"a behaviour of another class", spawn(51, kNetProbeTemplate, "Other", {0x00, 0x00}), "the message says Other"},
        {"a full state cut short", spawn(52, kNetProbeTemplate, "NetProbe", {0x00}), "full state of NetProbe"},
        {"a net id that exists", spawn(id, kNetProbeTemplate, "NetProbe", {0x00, 0x00}), "exists already"},
        {"an update for an unknown object", message(MsgKind::Update, {0x7F, 0x00, 0x01, 0x01}), "unknown net id 127"},
        {"an update for a behaviour that is not there",
         message(MsgKind::Update, {static_cast<uint8_t>(id), 0x05, 0x00}), "has no behaviour 5"},
        {"an update naming a variable that is not there",
         message(MsgKind::Update, {static_cast<uint8_t>(id), 0x00, 0x04}), "does not have"},
        {"a client call with an unknown hash", message(MsgKind::ClientRpc, call("RpcNoSuch", id, {})),
         "unknown client call hash"},
        {"a destroy of an unknown object", message(MsgKind::Destroy, {0x7E}), "unknown net id 126"},
        {"an unknown scene", message(MsgKind::Scene, {0x03, 'a', 'b', 'c'}), "unknown scene"},
        {"a message only clients send", message(MsgKind::Ready, {}), "not a message a server sends"},
    };
    int hooks = c.localProbe()->hookCalls;
    for (auto& k : cases) {
        c.engine.log().clear();
        c.world().receiveOnClient(k.packet);
        step(2);
        EXPECT_TRUE(c.logged("Dropped a message from the server")) << k.what;
        EXPECT_TRUE(c.logged(k.logged)) << k.what;
        EXPECT_EQ(c.probes().size(), 2u) << k.what;
        EXPECT_TRUE(c.manager().clientConnected()) << k.what;
    }
    EXPECT_EQ(c.localProbe()->hookCalls, hooks);
    EXPECT_EQ(c.engine.activeScene().name(), kNetTestArena);
}

TEST_P(NetSafetyTest, ASilentClientTimesOutAndItsObjectsGoEverywhere) {
    Node& h = host();
    Node& c = join("client");
    Node& d = join("other");
    ASSERT_TRUE(stepUntil([&] { return c.probes().size() == 3 && d.probes().size() == 3; }));
    uint32_t gone = d.localProbe()->netId();
    // A paused node gets no more frames: it stops sending without saying goodbye, and the host has
    // only the silence to go by.
    paused_.push_back(&d);
    if (GetParam() == Backend::Loopback) {
        NetworkConnection* conn = h.probe(gone)->connectionToClient();
        // The address ends in a colon and the port, and the hub knows the peer by that port.
        hub_.silence(static_cast<uint16_t>(std::stoi(conn->address().substr(conn->address().find(':') + 1))));
    }
    // Within about 2 s of silence the host drops the connection and its player object.
    auto start = std::chrono::steady_clock::now();
    bool dropped = stepUntil(
        [&] {
            // ENet counts the timeout in real time, so each check sleeps 10 ms: 400 of them last
            // at least 4 s, past the 2 s limit. Loopback follows engine time, where 400 frames are
            // 6.7 s without any sleep.
            if (GetParam() == Backend::Enet) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return h.probe(gone) == nullptr;
        },
        400);
    ASSERT_TRUE(dropped);
    if (GetParam() == Backend::Enet) {
        // Measured for ENet only, since on loopback the wall clock says nothing about the engine
        // time that has passed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    // The other client did not notice the silence itself; it has to be told by the host that the
    // object is gone.
    ASSERT_TRUE(stepUntil([&] { return c.probe(gone) == nullptr; }));
    EXPECT_EQ(h.probes().size(), 2u);
    EXPECT_EQ(h.manager().connections().size(), 2u);  // the host's own and c's
}

TEST_P(NetSafetyTest, AConnectWithNoServerGivesUpAndReturnsToTheOfflineScene) {
    Node& lonely = add("lonely");
    uint16_t nobody = 0;
    {
        // A port that was free a moment ago.
        auto t = GetParam() == Backend::Enet ? makeEnetTransport(lonely.engine.log()) : makeLoopbackTransport(hub_);
        std::string error;
        ASSERT_TRUE(t->listen(0, 1, error));
        // Listening on port 0 yields a free port. It is read before the close, after which nothing
        // answers there.
        nobody = t->boundPort();
        t->close();
    }
    lonely.manager().networkPort = nobody;
    lonely.manager().connectTimeout = 1.0;
    ASSERT_TRUE(lonely.manager().startClient());
    // Thirty frames are half a second, inside the 1 s limit, so the client must still be trying.
    // The 60 frames allowed next bring the total to 1.5 s, past the limit.
    step(30);
    EXPECT_TRUE(lonely.manager().clientActive());
    ASSERT_TRUE(stepUntil([&] { return !lonely.manager().clientActive(); }, 60));
    EXPECT_TRUE(lonely.logged("Could not connect to"));
    step(2);
    EXPECT_EQ(lonely.engine.activeScene().name(), kNetTestScene);
}

TEST_P(NetSafetyTest, AFullServerRefusesPolitely) {
    Node& h = add("host");
    h.manager().networkPort = 0;
    // Set before startHost, which is why host() is not used. The host's own client does not count
    // towards the limit: c still gets in beside it, and d is the one too many.
    h.manager().maxConnections = 1;
    ASSERT_TRUE(h.manager().startHost());
    port_ = h.world().boundPort();
    step(2);
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return c.probes().size() == 2; }));
    Node& d = join("one too many");
    ASSERT_TRUE(stepUntil([&] { return !d.manager().clientActive(); }));
    EXPECT_TRUE(d.logged("The server refused the connection: server is full"));
    EXPECT_TRUE(h.logged("the server is full"));
    // More frames for any late effect of the refusal to show: d must not get a player, and c must
    // stay connected.
    step(5);
    EXPECT_EQ(h.probes().size(), 2u);
    EXPECT_TRUE(c.manager().clientConnected());
}

// GoogleTest keeps parameters per test suite, so the instantiation of NetTest does not cover this
// derived fixture.
INSTANTIATE_TEST_SUITE_P(Backends, NetSafetyTest, testing::Values(Backend::Enet, Backend::Loopback), backendName);

}  // namespace
}  // namespace ic::nettest
