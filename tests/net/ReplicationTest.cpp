// Hosting, joining, spawning per player, commands, client calls and replicated variables,
// between a host world and client worlds in one process.

#include "tests/net/NetFixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic::nettest {
namespace {

// An exact count, not a minimum: a world with an extra or leftover probe does not match.
bool sees(Node& n, size_t probes) { return n.probes().size() == probes; }

TEST_P(NetTest, HostAndJoinSpawnOneObjectPerPlayerEverywhere) {
    Node& h = host();
    ASSERT_EQ(h.engine.activeScene().name(), kNetTestArena);
    ASSERT_EQ(h.probes().size(), 1u);
    Node& c = join("client");
    // The host has the second probe before the spawn message reaches the client, so the host's
    // count alone would be too early for the checks on the client.
    ASSERT_TRUE(stepUntil([&] { return sees(h, 2) && sees(c, 2); }));
    EXPECT_EQ(c.engine.activeScene().name(), kNetTestArena);

    NetProbe* mine = c.localProbe();
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->hasAuthority());
    EXPECT_FALSE(mine->isServer());
    EXPECT_TRUE(mine->isClient());
    // The same object on the host: owned by the client's connection, not the host's player.
    NetProbe* onHost = h.probe(mine->netId());
    ASSERT_NE(onHost, nullptr);
    EXPECT_FALSE(onHost->isLocalPlayer());
    EXPECT_FALSE(onHost->hasAuthority());
    EXPECT_EQ(onHost->gameObject().name(), "NetProbe#" + std::to_string(mine->netId()));
    EXPECT_EQ(mine->gameObject().name(), onHost->gameObject().name());
    // The host's own player is not the client's, and each stands on its own start position.
    NetProbe* hostPlayer = h.localProbe();
    ASSERT_NE(hostPlayer, nullptr);
    EXPECT_TRUE(hostPlayer->hasAuthority());
    NetProbe* hostPlayerOnClient = c.probe(hostPlayer->netId());
    ASSERT_NE(hostPlayerOnClient, nullptr);
    EXPECT_FALSE(hostPlayerOnClient->isLocalPlayer());
    EXPECT_FALSE(hostPlayerOnClient->hasAuthority());
    // Start positions are handed out in turn: the host's player took the first, at x = -6, so the
    // first client gets the second, at x = 6. The client's own copy stands there too because the
    // spawn message carries the position.
    EXPECT_EQ(hostPlayer->transform().position(), (Vec3{-6, 0, 0}));
    EXPECT_EQ(onHost->transform().position(), (Vec3{6, 0, 0}));
    EXPECT_EQ(mine->transform().position(), (Vec3{6, 0, 0}));
    // The connection lists the player object under its slot.
    auto conns = h.manager().connections();
    // The host's own client is in the same list as a local connection, so the search skips it.
    auto it = std::find_if(conns.begin(), conns.end(), [](auto* k) { return !k->isLocal(); });
    ASSERT_NE(it, conns.end());
    EXPECT_EQ((*it)->playerObject(0), &onHost->gameObject());
}

// Follows one variable round the whole loop: add on the owner's copy sends a command, the server's
// copy runs it and changes syncCount, and the update takes the new value back to both clients,
// where the hook runs.
TEST_P(NetTest, OwnersCommandRunsOnTheServerAndTheUpdateRunsHooksOnClients) {
    Node& h = host();
    Node& c = join("client");
    Node& d = join("other");
    // All three worlds must know all three probes first, because the later waits use c.probe(id)
    // and d.probe(id) without a null check.
    ASSERT_TRUE(stepUntil([&] { return sees(h, 3) && sees(c, 3) && sees(d, 3); }));
    NetProbe* mine = c.localProbe();
    uint32_t id = mine->netId();
    mine->add();
    mine->add();
    // Nothing runs on the client itself: the command goes to the server.
    EXPECT_EQ(mine->commandsRun, 0);
    ASSERT_TRUE(stepUntil([&] { return c.probe(id)->syncCount.get() == 2 && d.probe(id)->syncCount.get() == 2; }));
    EXPECT_EQ(h.probe(id)->commandsRun, 2);
    EXPECT_EQ(h.probe(id)->syncCount.get(), 2);
    // Both commands came in one frame, so one update carried the final value.
    EXPECT_EQ(d.probe(id)->hookCalls, 1);
    EXPECT_EQ(d.probe(id)->lastHookValue, 2);
    EXPECT_EQ(c.probe(id)->hookCalls, 1);
}

TEST_P(NetTest, HostRunsItsOwnCommandAtOnceAndTheHookOnceDespiteItsStore) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    NetProbe* own = h.localProbe();
    own->add();
    // At once, without a message: the body, the hook (once: the hook's own store is guarded).
    EXPECT_EQ(own->commandsRun, 1);
    EXPECT_EQ(own->syncCount.get(), 1);
    EXPECT_EQ(own->hookCalls, 1);
    // Bit 0, value 1, belongs to syncCount. It is still set because no frame has run since add, so
    // no update has gone out yet.
    EXPECT_EQ(own->syncVarDirtyBits(), 1u);
    ASSERT_TRUE(stepUntil([&] { return c.probe(own->netId())->syncCount.get() == 1; }));
    EXPECT_EQ(c.probe(own->netId())->hookCalls, 1);
    // Checked again once the client has the value: sending the update must not run the hook a
    // second time on the host's own copy.
    EXPECT_EQ(own->hookCalls, 1);
}

TEST_P(NetTest, DedicatedServerStoresWithoutHooks) {
    Node& s = add("server");
    // Set up by hand because host() would also start a local client with its own player. Storing
    // the bound port in port_ lets join find this server.
    s.manager().networkPort = 0;
    ASSERT_TRUE(s.manager().startServer());
    port_ = s.world().boundPort();
    step(2);
    Node& c = join("client");
    // A server without a local client has no player of its own, so one probe in each world is the
    // complete set.
    ASSERT_TRUE(stepUntil([&] { return sees(s, 1) && sees(c, 1); }));
    NetProbe* onServer = s.probes()[0];
    c.localProbe()->add();
    ASSERT_TRUE(stepUntil([&] { return c.localProbe()->syncCount.get() == 1; }));
    EXPECT_EQ(onServer->syncCount.get(), 1);
    EXPECT_EQ(onServer->hookCalls, 0);
    EXPECT_EQ(c.localProbe()->hookCalls, 1);
}

TEST_P(NetTest, ClientCallRunsOnEveryClientAndOnTheHostsCopy) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    NetProbe* own = h.localProbe();
    own->shout();
    EXPECT_EQ(own->shouts, 1);  // the host's copy, at once
    ASSERT_TRUE(stepUntil([&] { return c.probe(own->netId())->shouts == 1; }));
    EXPECT_EQ(c.probe(own->netId())->lastShout, "hello 0");
    // The host's copy already ran the call directly. These frames give a second run, from a
    // message sent back to it, time to show up.
    step(5);
    EXPECT_EQ(own->shouts, 1);
    // Called on a client there is no server: logged as an error and dropped.
    c.probe(own->netId())->shout();
    EXPECT_TRUE(c.logged("Client call RpcShout called with no active server"));
    step(5);
    EXPECT_EQ(own->shouts, 1);
}

TEST_P(NetTest, ChangeBitsFullStateAndUpdateForms) {
    Node& h = host();
    NetProbe* p = h.localProbe();
    ASSERT_NE(p, nullptr);
    // Clears any bits left over from starting up. No frame runs after this in the test, so the
    // masks below hold just what the test itself changes.
    h.manager().flushUpdates();
    EXPECT_EQ(p->syncVarDirtyBits(), 0u);
    // Exact comparison: the same value marks nothing.
    p->syncLabel = std::string();
    EXPECT_EQ(p->syncVarDirtyBits(), 0u);
    p->syncLabel = std::string("ab");
    EXPECT_EQ(p->syncVarDirtyBits(), 2u);
    p->syncCount = 300;
    // Bits add up until the next flush: 1 for syncCount and 2 for syncLabel make 3.
    EXPECT_EQ(p->syncVarDirtyBits(), 3u);

    NetWriter full;
    p->writeFullState(full);
    // A full state has no mask; the values simply follow in order. The count 300 is packed seven
    // bits at a time, low part first: 0xAC is 44 with the continuation bit set, then 2, and 44 + 2
    // * 128 = 300. The label is its length 2 and its letters.
    EXPECT_EQ(full.bytes(), (std::vector<uint8_t>{0xAC, 0x02, 0x02, 'a', 'b'}));
    NetWriter onlyLabel;
    p->writeUpdate(onlyLabel, 2);
    // An update starts with the mask of the variables it carries. The first 0x02 is that mask,
    // syncLabel alone; the second is the length of the string.
    EXPECT_EQ(onlyLabel.bytes(), (std::vector<uint8_t>{0x02, 0x02, 'a', 'b'}));
    NetWriter nothing;
    p->writeUpdate(nothing, 0);
    EXPECT_EQ(nothing.bytes(), (std::vector<uint8_t>{0x00}));

    // Reading: an update with no bits changes nothing and runs no hook; one with bit 1 runs it.
    NetProbe* q = h.probes().back();
    // The host is alone in this test, so q is the same probe as p and may already have hook calls.
    // The count is compared with this starting value, not with zero.
    int hooks = q->hookCalls;
    NetReader r0(nothing.bytes());
    EXPECT_TRUE(q->readUpdate(r0));
    EXPECT_EQ(q->hookCalls, hooks);
    // Mask 1 selects syncCount, and 0x07 is the packed value 7.
    std::vector<uint8_t> countOnly{0x01, 0x07};
    NetReader r1(countOnly);
    EXPECT_TRUE(q->readUpdate(r1));
    EXPECT_EQ(q->lastHookValue, 7);
    // A bad update applies nothing, not even the values before the bad one.
    std::vector<uint8_t> badSecond{0x03, 0x09, 0x05, 'x'};
    // Mask 3 promises both variables. The count 9 is readable, but the label claims five bytes and
    // brings one, so the reader must decode everything before it stores anything.
    NetReader r2(badSecond);
    int before = q->syncCount.get();
    EXPECT_FALSE(q->readUpdate(r2));
    EXPECT_EQ(q->syncCount.get(), before);
}

TEST_P(NetTest, UpdatesGoOutNoMoreOftenThanTheSendInterval) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    NetProbe* own = h.localProbe();
    NetProbe* copy = c.probe(own->netId());
    // Ten frames are longer than one send interval, so traffic from joining is over before the
    // hook calls are counted.
    step(10);
    int hooks = copy->hookCalls;
    // One change per frame for 30 frames (0.5 s): about five updates at 0.1 s, not thirty.
    for (int i = 0; i < 30; ++i) {
        own->add();
        step();
    }
    // The last change may still be waiting for its interval. Twenty frames are a third of a
    // second, enough for the 0.1 s to pass and the final value to arrive.
    step(20);
    EXPECT_EQ(copy->syncCount.get(), 30);
    int updates = copy->hookCalls - hooks;
    // The range leaves room for where the first interval starts and for one update after the loop.
    // With the count at 30 as well, it shows that changes are merged and not lost.
    EXPECT_GE(updates, 4);
    EXPECT_LE(updates, 7);
}

TEST_P(NetTest, LateJoinerGetsEveryObjectWithItsCurrentStateAndNoHooks) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    for (int i = 0; i < 5; ++i) c.localProbe()->add();
    h.localProbe()->syncLabel = std::string("host label");
    // Only the client's count is waited for: its commands have to travel to the host and back,
    // while the label was stored straight on the host and is there already.
    ASSERT_TRUE(stepUntil([&] { return c.localProbe()->syncCount.get() == 5; }));
    uint32_t clientProbe = c.localProbe()->netId();
    Node& late = join("late");
    ASSERT_TRUE(stepUntil([&] { return sees(late, 3) && sees(h, 3) && sees(c, 3); }));
    EXPECT_EQ(late.probe(clientProbe)->syncCount.get(), 5);
    // The value 5 came with the spawn, as part of the full state and not as an update. A full
    // state stores its values without running hooks.
    EXPECT_EQ(late.probe(clientProbe)->hookCalls, 0);
    EXPECT_EQ(late.probe(h.localProbe()->netId())->syncLabel.get(), "host label");
    EXPECT_NE(late.localProbe(), nullptr);
    // The first two players hold the starts at x = -6 and x = 6, so the third join gets the next
    // one, at z = -6.
    EXPECT_EQ(late.localProbe()->transform().position(), (Vec3{0, 0, -6}));
}

TEST_P(NetTest, CommandFromAConnectionThatDoesNotOwnTheObjectIsRefusedAndLogged) {
    Node& h = host();
    Node& c = join("client");
    Node& d = join("other");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 3) && sees(d, 3); }));
    uint32_t cs = c.localProbe()->netId();
    d.probe(cs)->add();  // d's copy of c's object
    // The zero below would also hold if the command had not arrived yet. Ten frames give it time,
    // and the log line proves that it did arrive.
    step(10);
    EXPECT_EQ(h.probe(cs)->commandsRun, 0);
    EXPECT_TRUE(h.logged("Command CmdAdd on object " + std::to_string(cs) + " refused: sent by connection"));
    // The host's client does not own it either.
    h.probe(cs)->add();
    // No frame has run since the call: the host refuses it on the spot, without a message.
    EXPECT_EQ(h.probe(cs)->commandsRun, 0);
    EXPECT_TRUE(h.logged("the host's client does not own it"));
    // The owner still can.
    c.localProbe()->add();
    ASSERT_TRUE(stepUntil([&] { return h.probe(cs)->commandsRun == 1; }));
}

TEST_P(NetTest, NoClientOrServerMeansLoggedAndDropped) {
    Node& n = add("alone");
    // Made through the engine and never spawned, so the probe belongs to no server or client. Both
    // kinds of call must still be able to log and return.
    GameObject* o = n.engine.instantiate(kNetProbeTemplate, {}, {});
    auto* p = o->getComponent<NetProbe>();
    p->add();
    EXPECT_TRUE(n.logged("Command CmdAdd called with no active client"));
    p->shout();
    EXPECT_TRUE(n.logged("Client call RpcShout called with no active server"));
    // The guard itself is called here: it returns false and logs the name it was given, so a
    // server method can leave early on the result.
    EXPECT_FALSE(p->serverOnly("Spawn"));
    EXPECT_TRUE(n.logged("[Server] NetProbe::Spawn called where no server is active"));
    EXPECT_EQ(p->commandsRun + p->shouts, 0);
}

TEST_P(NetTest, StoppingTheClientReturnsToTheOfflineSceneAndTheHostDropsItsObject) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2) && sees(h, 2); }));
    c.manager().stopClient();
    ASSERT_TRUE(stepUntil([&] { return sees(h, 1); }));
    step(2);
    EXPECT_EQ(c.engine.activeScene().name(), kNetTestScene);
    EXPECT_TRUE(c.probes().empty());
    EXPECT_FALSE(c.manager().clientActive());
    // And back again: a reconnect gets a fresh player object.
    ASSERT_TRUE(c.manager().startClient());
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2) && sees(h, 2); }));
    // Looked up again after the reconnect: the first session's probe is gone, and a pointer kept
    // from then would dangle.
    EXPECT_NE(c.localProbe(), nullptr);
}

TEST_P(NetTest, HostStopEndsEveryClient) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    h.manager().stopHost();
    ASSERT_TRUE(stepUntil([&] { return !c.manager().clientActive(); }, 300));
    // The client can be inactive while its change of scene is still pending, so two more frames
    // run before the scenes are checked.
    step(2);
    EXPECT_EQ(c.engine.activeScene().name(), kNetTestScene);
    EXPECT_EQ(h.engine.activeScene().name(), kNetTestScene);
    EXPECT_TRUE(c.probes().empty());
    EXPECT_TRUE(h.probes().empty());
}

TEST_P(NetTest, ServerDestroyReachesEveryClient) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    // The id is taken before the destroy, since afterwards the host has no local probe to ask.
    uint32_t id = h.localProbe()->netId();
    h.manager().unspawnAndDestroy(h.localProbe()->gameObject());
    ASSERT_TRUE(stepUntil([&] { return sees(c, 1); }));
    EXPECT_EQ(c.probe(id), nullptr);
    // Two lookups, because an object removed from the network table alone would still be found in
    // the engine by name.
    EXPECT_EQ(c.engine.find("NetProbe#" + std::to_string(id)), nullptr);
}

TEST_P(NetTest, ReplacingAPlayerObjectMovesTheLocalPlayer) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    uint32_t old = c.localProbe()->netId();
    // The connection is reached through the server's copy of the client's object, so it must be
    // fetched before that object is destroyed below.
    NetworkConnection* conn = h.probe(old)->connectionToClient();
    ASSERT_NE(conn, nullptr);
    GameObject* fresh = h.manager().instantiate(kNetProbeTemplate, {1, 2, 3}, {});
    h.manager().destroyPlayersForConnection(*conn);
    ASSERT_TRUE(h.manager().replacePlayerForConnection(*conn, *fresh, 0));
    // The client sees two probes both before and after the swap, so the count alone proves nothing
    // and the id must differ too. There may be no local probe for a while in between, hence the
    // null check.
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2) && c.localProbe() && c.localProbe()->netId() != old; }));
    EXPECT_EQ(c.probe(old), nullptr);
    EXPECT_EQ(c.localProbe()->transform().position(), (Vec3{1, 2, 3}));
    EXPECT_TRUE(c.localProbe()->hasAuthority());
}

TEST_P(NetTest, UnreliableUpdatesSurviveSimulatedLossAndDelay) {
    Node& h = host();
    // The conditions are given to add because join does not take any; the port and the start are
    // then done by hand as join does them.
    Node& c = add("client", LinkConditions{.loss = 0.3, .latency = 0.1, .jitter = 0.02, .seed = 3});
    c.manager().networkPort = port_;
    ASSERT_TRUE(c.manager().startClient());
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    for (int i = 0; i < 10; ++i) c.localProbe()->add();
    // Commands are reliable: all ten arrive, a latency later.
    ASSERT_TRUE(stepUntil([&] { return c.localProbe()->syncCount.get() == 10; }));
    // Exactly ten: loss must not swallow a command, and sending again must not run one twice.
    EXPECT_EQ(h.probe(c.localProbe()->netId())->commandsRun, 10);
}

// The layer's own round trip, measured at both ends each second: a frame or two of answering
// on a plain link, the simulated latency on top of that on a slow one, and nothing to measure
// for the host's own client.
// A client that sat busy while the server ran on answers a minute's pings at once: none of it
// counts against the client.
TEST_P(NetTest, AnswersToPingsOfLongAgoAreNoFaultOfTheClient) {
    if (GetParam() == Backend::Enet) GTEST_SKIP() << "a paused ENet client times out first";
    Node& h = host();
    Node& c = join("busy");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    NetworkConnection* conn = h.manager().connection(1);
    ASSERT_NE(conn, nullptr);
    paused_.push_back(&c);
    step(60 * 90);
    paused_.clear();
    step(60 * 3);
    EXPECT_EQ(h.world().describe()["connections"][1]["badMessages"], 0);
    EXPECT_EQ(h.manager().connection(1), conn);
}

TEST_P(NetTest, RoundTripsAreMeasuredAtBothEndsOfEachConnection) {
    Node& h = host();
    Node& fast = join("fast");
    Node& slow = add("slow", LinkConditions{.latency = 0.1, .seed = 5});
    slow.manager().networkPort = port_;
    ASSERT_TRUE(slow.manager().startClient());
    ASSERT_TRUE(stepUntil([&] { return sees(slow, 3) && sees(fast, 3); }));
    // The server numbers its remote connections as they come: the fast client first.
    auto serverSide = [&](Node& n) {
        NetworkConnection* c = h.manager().connection(&n == &fast ? 1 : 2);
        return c ? c->roundTripMs() : -2.0;
    };
    // Nothing is known before the first answer, except the host's own client, which has no link.
    EXPECT_EQ(h.manager().clientConnection()->roundTripMs(), 0);
    ASSERT_TRUE(stepUntil(
        [&] {
            return serverSide(fast) >= 0 && serverSide(slow) >= 0 &&
                   fast.manager().clientConnection()->roundTripMs() >= 0 &&
                   slow.manager().clientConnection()->roundTripMs() >= 0;
        },
        300));
    step(60 * 4);  // a few samples each
    const double frame = 1000.0 / 60;
    for (double rtt : {serverSide(fast), fast.manager().clientConnection()->roundTripMs()}) {
        EXPECT_GE(rtt, 0);
        EXPECT_LE(rtt, 4 * frame);
    }
    // The slow client's packets wait 100 ms each way it sends: once in every round trip.
    for (double rtt : {serverSide(slow), slow.manager().clientConnection()->roundTripMs()}) {
        EXPECT_GE(rtt, 100);
        EXPECT_LE(rtt, 100 + 4 * frame);
    }
    nlohmann::json d = h.world().describe();
    for (const auto& c : d["connections"])
        if (c["local"].get<bool>())
            EXPECT_EQ(c["rttMs"], 0);
        else
            EXPECT_TRUE(c["rttMs"].is_number()) << c.dump();
    EXPECT_GE(slow.world().describe()["rttMs"].get<double>(), 100);
}

TEST_P(NetTest, AnObjectSpawnedEarlierCanBecomeAPlayersObject) {
    Node& h = host();
    Node& c = join("client");
    ASSERT_TRUE(stepUntil([&] { return sees(c, 2); }));
    GameObject* extra = h.manager().instantiate(kNetProbeTemplate, {0, 5, 0}, {});
    ASSERT_TRUE(h.manager().spawn(*extra));
    uint32_t id = extra->getComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(stepUntil([&] { return c.probe(id) != nullptr; }));
    EXPECT_FALSE(c.probe(id)->hasAuthority());
    NetworkConnection* conn = h.probe(c.localProbe()->netId())->connectionToClient();
    // Slot 1, because slot 0 already holds the object the client got when it joined.
    ASSERT_TRUE(h.manager().addPlayerForConnection(*conn, *extra, 1));
    // The client has known this object since the spawn, as one it does not own. Ownership must
    // reach the copy that is already there.
    ASSERT_TRUE(stepUntil([&] { return c.probe(id)->isLocalPlayer(); }));
    EXPECT_TRUE(c.probe(id)->hasAuthority());
    EXPECT_EQ(c.probe(id)->playerControllerId(), 1);
    // Its commands are now the client's to send.
    c.probe(id)->add();
    ASSERT_TRUE(stepUntil([&] { return h.probe(id)->commandsRun == 1; }));
    // A second player object for a slot that is taken is refused.
    GameObject* more = h.manager().instantiate(kNetProbeTemplate, {}, {});
    EXPECT_FALSE(h.manager().addPlayerForConnection(*conn, *more, 1));
    EXPECT_TRUE(h.logged("already has a player object for slot 1"));
}

TEST_P(NetTest, StartPositionsGoRoundRobinOrAtSeededRandom) {
    Node& a = host();
    NetworkManager& m = a.manager();
    // The host's own player took start0; round-robin goes on from there and wraps.
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) names.push_back(m.nextStartPosition()->name());
    EXPECT_EQ(names, (std::vector<std::string>{"start1", "start2", "start3", "start0"}));

    Node& b = add("second");
    b.manager().networkPort = 0;
    ASSERT_TRUE(b.manager().startHost());
    step(2);
    // Leaves the manager in random mode, so the round-robin part of the test has to come first.
    auto draw = [](NetworkManager& mm) {
        mm.playerSpawnMethod = PlayerSpawnMethod::Random;
        std::vector<std::string> out;
        for (int i = 0; i < 12; ++i) out.push_back(mm.nextStartPosition()->name());
        return out;
    };
    // Both nodes build their engine with seed 7. Equality also requires that the four round-robin
    // calls on m used up no random numbers, or the two sequences would be out of step.
    auto first = draw(m), second = draw(b.manager());
    EXPECT_EQ(first, second);  // the same seed draws the same places
    // Sorted first because std::unique drops equal neighbours only. More than one distinct name
    // then shows that the draws are not stuck on one start.
    std::sort(first.begin(), first.end());
    EXPECT_GT(std::unique(first.begin(), first.end()) - first.begin(), 1);
}

// Runs the tests above once per backend, with Enet or Loopback at the end of each test's name.
INSTANTIATE_TEST_SUITE_P(Backends, NetTest, testing::Values(Backend::Enet, Backend::Loopback), backendName);

}  // namespace
}  // namespace ic::nettest
