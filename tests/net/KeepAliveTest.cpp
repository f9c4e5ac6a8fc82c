// A client whose thread is busy (a scene that builds for seconds) keeps its link answered from
// a helper thread: over real ENet sockets on 127.0.0.1 the server, polling all along, keeps it
// past the peer timeout, and what arrived meanwhile is handed over afterwards, in order. Without
// the helper the same silence drops it.

#include "platform/core/Log.h"
#include "platform/net/Transport.h"
#include "platform/net/TransportKeepAlive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ic {
namespace {

using Clock = std::chrono::steady_clock;

TEST(TransportKeepAlive, AnswersUntilStoppedAndNotAfter) {
    TransportKeepAlive keepAlive;
    std::atomic<int> calls{0};
    keepAlive.start([&] { ++calls; });
    EXPECT_TRUE(keepAlive.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    keepAlive.stop();
    EXPECT_FALSE(keepAlive.running());
    int atStop = calls.load();
    EXPECT_GE(atStop, 3) << "answered every few milliseconds";
    EXPECT_EQ(keepAlive.answers(), atStop);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(calls.load(), atStop) << "nothing after stop()";
    keepAlive.stop();  // a second stop is harmless
}

struct Link {
    Log log{"keepalive-test", false};
    std::unique_ptr<Transport> server = makeEnetTransport(log);
    std::unique_ptr<Transport> client = makeEnetTransport(log);
    PeerId clientOnServer = 0, serverOnClient = 0;

    Link() {
        std::string error;
        EXPECT_TRUE(server->listen(0, 4, error)) << error;
        EXPECT_TRUE(client->connect("127.0.0.1", server->boundPort(), 0, error)) << error;
        TransportEvent ev;
        auto end = Clock::now() + std::chrono::seconds(5);
        while ((!clientOnServer || !serverOnClient) && Clock::now() < end) {
            while (server->poll(ev))
                if (ev.type == TransportEvent::Type::Connected) clientOnServer = ev.peer;
            while (client->poll(ev))
                if (ev.type == TransportEvent::Type::Connected) serverOnClient = ev.peer;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_NE(clientOnServer, 0u);
        EXPECT_NE(serverOnClient, 0u);
    }

    // The server polls and sends a packet every 50 ms for `seconds` while the client's own
    // thread does nothing; true when the server still has the client at the end.
    bool serverKeepsClientThrough(double seconds, std::vector<uint8_t>& sentCount) {
        bool dropped = false;
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        auto nextSend = Clock::now();
        TransportEvent ev;
        while (Clock::now() < end) {
            while (server->poll(ev))
                if (ev.type == TransportEvent::Type::Disconnected && ev.peer == clientOnServer) dropped = true;
            if (Clock::now() >= nextSend && !dropped) {
                uint8_t n = static_cast<uint8_t>(sentCount.size());
                sentCount.push_back(n);
                server->send(clientOnServer, 0, std::vector<uint8_t>{n});
                server->flush();
                nextSend += std::chrono::milliseconds(50);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !dropped;
    }
};

TEST(TransportKeepAlive, ABusyClientAnsweredFromTheHelperStaysConnectedAndGetsEverythingInOrder) {
    Link link;
    TransportKeepAlive keepAlive;
    keepAlive.start([&] { link.client->keepAlive(); });
    std::vector<uint8_t> sent;
    bool kept = link.serverKeepsClientThrough(kPeerTimeoutSeconds * 1.5, sent);
    keepAlive.stop();
    EXPECT_TRUE(kept) << "the server kept the busy client past the peer timeout";
    std::vector<uint8_t> got;
    bool lost = false;
    TransportEvent ev;
    auto end = Clock::now() + std::chrono::seconds(2);
    while (got.size() < sent.size() && !lost && Clock::now() < end) {
        while (link.client->poll(ev)) {
            if (ev.type == TransportEvent::Type::Received && !ev.data.empty()) got.push_back(ev.data[0]);
            if (ev.type == TransportEvent::Type::Disconnected) lost = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(lost);
    EXPECT_EQ(got, sent);
}

TEST(TransportKeepAlive, WithoutTheHelperTheSameSilenceDropsTheClient) {
    Link link;
    std::vector<uint8_t> sent;
    EXPECT_FALSE(link.serverKeepsClientThrough(kPeerTimeoutSeconds * 1.5, sent));
}

}  // namespace
}  // namespace ic
