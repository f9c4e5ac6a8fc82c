// The LAN server list: its datagrams (exact bounds, refusals), a server's answers over real UDP
// on this machine's loopback broadcast (rate limits, malformed requests, two servers on one
// port), a lobby's list (found, forgotten when silent), and the version in the connect handshake.

#include "platform/core/Log.h"
#include "platform/net/LanBrowser.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/LanResponder.h"
#include "platform/net/UdpSocket.h"
#include "tests/net/NetFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

namespace ic {
namespace {

using Bytes = std::vector<uint8_t>;

LanServerInfo sampleInfo(std::string name = "Hana") {
    LanServerInfo info;
    info.name = std::move(name);
    info.players = 3;
    info.maxPlayers = 17;
    info.night = true;
    info.version = "0.9.0";
    info.gamePort = 7777;
    info.serverId = 0xA1B2C3D4;
    return info;
}

Bytes requestBytes(std::string_view magic, uint8_t protocol, size_t size) {
    Bytes b(magic.begin(), magic.end());
    b.push_back(protocol);
    b.insert(b.end(), {1, 2, 3, 4});
    b.resize(size, 0);
    return b;
}

TEST(LanDiscovery, AnAnswerCarriesWhatTheLobbyListsAndTheRequestsNonce) {
    auto request = lan::encodeRequest(0xCAFE0001);
    EXPECT_EQ(request.size(), lan::kRequestBytes);
    std::string why;
    ASSERT_EQ(lan::decodeRequest(request, why), 0xCAFE0001u) << why;
    auto answer = lan::decodeAnswer(lan::encodeAnswer(0xCAFE0001, sampleInfo(), request.size()), why);
    ASSERT_TRUE(answer) << why;
    EXPECT_EQ(answer->nonce, 0xCAFE0001u);
    const LanServerInfo& i = answer->info;
    EXPECT_EQ(i.name, "Hana");
    EXPECT_EQ(i.players, 3);
    EXPECT_EQ(i.maxPlayers, 17);
    EXPECT_TRUE(i.night);
    EXPECT_EQ(i.version, "0.9.0");
    EXPECT_EQ(i.gamePort, 7777);
    EXPECT_EQ(i.serverId, 0xA1B2C3D4u);
}

TEST(LanDiscovery, AnAnswerIsNeverMoreThanThreeTimesItsRequestAndCutsTheNameOnACharacter) {
    // 32 two-byte characters: 64 bytes, the longest name that travels whole.
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xC3\xA9";
    const LanServerInfo info = sampleInfo(name);
    struct Case {
        size_t request;
        size_t nameBytes;  // what arrives of the name
    } cases[] = {
        {9, 2},    // the smallest request: the fixed part (25 bytes) and one character, 27 in all
        {10, 4},   // 5 bytes left: two characters, not two and a half
        {12, 10},  // 11 left

        {30, 64}, {64, 64}, {512, 64},
    };
    for (const Case& c : cases) {
        auto bytes = lan::encodeAnswer(7, info, c.request);
        EXPECT_LE(bytes.size(), c.request * lan::kAmplification) << c.request;
        std::string why;
        auto answer = lan::decodeAnswer(bytes, why);
        ASSERT_TRUE(answer) << c.request << ": " << why;
        EXPECT_EQ(answer->info.name.size(), c.nameBytes) << c.request;
        EXPECT_EQ(answer->info.name, name.substr(0, c.nameBytes)) << c.request;
    }
    // Requests past the largest one are answered as the largest would be.
    EXPECT_EQ(lan::encodeAnswer(7, info, 100000).size(), lan::encodeAnswer(7, info, lan::kMaxRequestBytes).size());
}

TEST(LanDiscovery, AnythingButARequestIsRefusedWithAReason) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "0 bytes"},
        {"a few stray bytes", {'I', 'C', 'L', 'Q'}, "4 bytes"},
        {"another magic", requestBytes("ICLA", 1, 64), "not a discovery datagram"},
        {"another protocol", requestBytes("ICLQ", 2, 64), "protocol 2"},
        {"bytes in the padding",
         [] {
             Bytes b = requestBytes("ICLQ", 1, 64);
             b[40] = 1;
             return b;
         }(),
         "padding"},
        {"larger than any request", requestBytes("ICLQ", 1, lan::kMaxRequestBytes + 1), "513 bytes"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(lan::decodeRequest(c.bytes, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    std::string why;
    EXPECT_TRUE(lan::decodeRequest(requestBytes("ICLQ", 1, lan::kMinRequestBytes), why)) << why;
    EXPECT_TRUE(lan::decodeRequest(requestBytes("ICLQ", 1, lan::kMaxRequestBytes), why)) << why;
}

TEST(LanDiscovery, AMalformedAnswerIsRefused) {
    const Bytes good = lan::encodeAnswer(7, sampleInfo(), 64);
    // Offsets in a good answer: magic 0-3, protocol 4, nonce 5-8, server id 9-12, port 13-14
    // (7777 packed), players 15, maximum 16, flags 17.
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"a request", lan::encodeRequest(7), "not a discovery datagram"},
        {"truncated", Bytes(good.begin(), good.end() - 2), "truncated"},
        {"a byte left over",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         "at the end"},
        {"unknown flags", with(17, 2), "flags"},
        {"another protocol", with(4, 9), "protocol 9"},
        {"game port 0",
         [&] {
             Bytes b = good;
             b.erase(b.begin() + 14);
             b[13] = 0;
             return b;
         }(),
         "game port 0"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(lan::decodeAnswer(c.bytes, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(LanDiscovery, VersionsTravelAsOneWordThatNamesThemAgain) {
    struct Case {
        const char* text;
        std::optional<uint32_t> code;
    } cases[] = {
        {"0.9.0", 0x01000900u},    {"1.2.3", 0x01010203u},   {"255.255.255", 0x01FFFFFFu}, {"0.0.0", 0x01000000u},
        {"256.0.0", std::nullopt}, {"1.2", std::nullopt},    {"1.2.3.4", std::nullopt},    {"1.2.3 ", std::nullopt},
        {"1..3", std::nullopt},    {"-1.0.0", std::nullopt}, {"a.b.c", std::nullopt},      {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lan::versionCode(c.text), c.code) << c.text;
        if (c.code) {
            EXPECT_EQ(lan::versionText(*c.code), c.text);
        }
    }
    EXPECT_EQ(lan::versionText(0), "none");
    EXPECT_EQ(lan::versionText(0x1234), "unknown");
}

// ---- over real UDP on 127.0.0.1 -------------------------------------------------------------

uint16_t freeUdpPort() {
    UdpSocket s;
    std::string error;
    EXPECT_TRUE(s.open(0, false, false, error)) << error;
    return s.boundPort();
}

// Runs `poll` (which works in the given game time) until `done` holds, sleeping a little in
// real time between calls so that datagrams arrive; false after `tries` milliseconds or so.
bool pollUntil(const std::function<void()>& poll, const std::function<bool()>& done, int tries = 3000) {
    for (int i = 0; i < tries; ++i) {
        poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A raw peer of the discovery port: sends what a test says and counts what comes back.
struct Asker {
    UdpSocket socket;
    uint16_t port;
    explicit Asker(uint16_t discoveryPort) : port(discoveryPort) {
        std::string error;
        EXPECT_TRUE(socket.open(0, false, false, error)) << error;
    }
    void send(const Bytes& datagram) { socket.sendTo(*UdpAddress::parse("127.0.0.1", port), datagram); }
    std::vector<Bytes> answers() {
        std::vector<Bytes> out;
        UdpAddress from;
        Bytes b;
        while (socket.receive(from, b, 4096)) out.push_back(b);
        return out;
    }
};

class LanOverUdp : public testing::Test {
protected:
    Log log{"lan", false};
    uint16_t port = freeUdpPort();
    double now = 100;
};

TEST_F(LanOverUdp, AServerAnswersEachRequestOnceWithinItsRatesAndDropsMalformedOnes) {
    LanResponder server(log);
    ASSERT_TRUE(server.open(port));
    Asker asker(port);
    int asked = 0;
    auto info = [&] {
        ++asked;
        return sampleInfo();
    };
    // Ten well-formed requests of 9 bytes at once: the burst to one address is three answers,
    // each at most three times 9 bytes.
    for (int i = 0; i < 10; ++i) asker.send(requestBytes("ICLQ", 1, 9));
    asker.send({'x', 'y'});
    asker.send(requestBytes("ICLQ", 7, 64));
    std::vector<Bytes> got;
    ASSERT_TRUE(pollUntil([&] { server.poll(now, info); },
                          [&] {
                              for (auto& a : asker.answers()) got.push_back(a);
                              return server.stats().answered + server.stats().limited + server.stats().malformed == 12;
                          }));
    EXPECT_EQ(got.size(), 3u);
    for (const Bytes& a : got) EXPECT_LE(a.size(), 27u);
    EXPECT_EQ(server.stats().answered, 3u);
    EXPECT_EQ(server.stats().limited, 7u);
    EXPECT_EQ(server.stats().malformed, 2u);
    EXPECT_TRUE(log.contains("a request of 2 bytes"));
    EXPECT_TRUE(log.contains("discovery protocol 7"));
    EXPECT_GE(asked, 1);

    // Half a second on, one more answer is due to that address (two a second), not two.
    now += 0.5;
    asker.send(requestBytes("ICLQ", 1, 64));
    asker.send(requestBytes("ICLQ", 1, 64));
    got.clear();
    ASSERT_TRUE(pollUntil([&] { server.poll(now, info); },
                          [&] {
                              for (auto& a : asker.answers()) got.push_back(a);
                              return server.stats().answered + server.stats().limited == 12;
                          }));
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(LanOverUdp, ALobbyListsTheServersThatAnswerAndForgetsOneThatFallsSilent) {
    LanResponder a(log), b(log);
    // Two servers on one machine share the discovery port, and a broadcast reaches both.
    ASSERT_TRUE(a.open(port));
    ASSERT_TRUE(b.open(port));
    LanBrowser lobby(log, port, false);
    LanServerInfo ai = sampleInfo("Ann"), bi = sampleInfo("Bob");
    bi.night = false;
    bi.gamePort = 7790;
    auto pollAll = [&](bool bAlive) {
        a.poll(now, [&] { return ai; });
        if (bAlive) b.poll(now, [&] { return bi; });
        lobby.poll(now);
    };
    ASSERT_TRUE(pollUntil([&] { pollAll(true); }, [&] { return lobby.servers().size() == 2; }));
    std::map<std::string, LanServer> byName;
    for (const LanServer& s : lobby.servers()) byName[s.info.name] = s;
    ASSERT_EQ(byName.count("Ann"), 1u);
    ASSERT_EQ(byName.count("Bob"), 1u);
    EXPECT_EQ(byName["Ann"].address, "127.0.0.1");
    EXPECT_EQ(byName["Ann"].info.players, 3);
    EXPECT_TRUE(byName["Ann"].info.night);
    EXPECT_EQ(byName["Bob"].info.gamePort, 7790);
    EXPECT_FALSE(byName["Bob"].info.night);
    EXPECT_NE(byName["Ann"].info.serverId, byName["Bob"].info.serverId);

    // Players come and go: the next answer says so.
    ai.players = 4;
    now += LanBrowser::kRefreshSeconds;
    ASSERT_TRUE(pollUntil([&] { pollAll(true); },
                          [&] {
                              for (const LanServer& s : lobby.servers())
                                  if (s.info.name == "Ann" && s.info.players == 4) return true;
                              return false;
                          }));

    // Bob stops answering: after two unanswered requests, and not before, it is gone.
    b.close();
    const double stopped = now;
    while (now < stopped + LanBrowser::kForgetSeconds - 0.5) {
        now += 0.25;
        pollUntil([&] { pollAll(false); }, [] { return false; }, 5);
        ASSERT_EQ(lobby.servers().size(), 2u) << now - stopped;
    }
    now = stopped + LanBrowser::kForgetSeconds + 0.5;
    ASSERT_TRUE(pollUntil([&] { pollAll(false); }, [&] { return lobby.servers().size() == 1; }));
    EXPECT_EQ(lobby.servers()[0].info.name, "Ann");
}

TEST_F(LanOverUdp, AnAnswerToARequestTheLobbyNeverSentIsNotListed) {
    LanBrowser lobby(log, port, false);
    lobby.poll(now);
    ASSERT_NE(lobby.localPort(), 0);
    Asker stranger(lobby.localPort());
    stranger.send(lan::encodeAnswer(1, sampleInfo("Mallory"), 64));
    LanResponder server(log);
    ASSERT_TRUE(server.open(port));
    now += LanBrowser::kRefreshSeconds;
    ASSERT_TRUE(pollUntil(
        [&] {
            server.poll(now, [] { return sampleInfo("Real"); });
            lobby.poll(now);
        },
        [&] { return !lobby.servers().empty(); }));
    // Give the forged answer every chance to have been read.
    pollUntil([&] { lobby.poll(now); }, [] { return false; }, 100);
    ASSERT_EQ(lobby.servers().size(), 1u);
    EXPECT_EQ(lobby.servers()[0].info.name, "Real");
}

}  // namespace
}  // namespace ic

// ---- the version in the connect handshake ----------------------------------------------------

namespace ic::nettest {
namespace {

class NetVersionTest : public NetTest {};

TEST_P(NetVersionTest, AServerAdmitsOnlyClientsOfItsOwnVersion) {
    struct Case {
        const char* server;
        const char* client;
        bool admitted;
    } cases[] = {
        {"0.9.0", "0.9.0", true}, {"0.9.0", "0.9.1", false},
        {"0.9.0", "", false},  // a peer that says nothing of its version
        {"", "0.9.0", false},     {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("server ") + c.server + ", client " + c.client);
        Node& h = add(std::string("host ") + c.server);
        h.net->settings().gameVersion = c.server;
        h.manager().networkPort = 0;
        ASSERT_TRUE(h.manager().startHost());
        port_ = h.world().boundPort();
        step(2);
        Node& client = add(std::string("client ") + c.client);
        client.net->settings().gameVersion = c.client;
        client.manager().networkPort = port_;
        ASSERT_TRUE(client.manager().startClient());
        if (c.admitted) {
            EXPECT_TRUE(stepUntil([&] { return client.probes().size() == 2; }));
            EXPECT_TRUE(client.manager().clientConnected());
        } else {
            EXPECT_TRUE(stepUntil([&] { return !client.manager().clientActive(); }));
            EXPECT_TRUE(client.logged(std::string("version mismatch: the server runs version ") +
                                      (*c.server ? c.server : "none")));
            EXPECT_TRUE(h.logged(std::string("runs version ") + (*c.client ? c.client : "none")));
            EXPECT_EQ(h.probes().size(), 1u);
        }
        h.manager().stopHost();
        client.manager().stopClient();
        step(2);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, NetVersionTest, testing::Values(Backend::Enet, Backend::Loopback), backendName);

}  // namespace
}  // namespace ic::nettest
