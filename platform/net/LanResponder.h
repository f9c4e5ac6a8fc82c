#pragma once
// A server's side of the LAN server list: answers the lobbies' broadcast requests on the
// discovery port with what the server is (LanDiscovery.h). Strangers can send it anything from
// any address, so its work is bounded: a few datagrams read per frame, malformed ones dropped,
// answers limited per sender and in all, each no bigger than a small multiple of its request.

#include "platform/net/LanDiscovery.h"
#include "platform/net/UdpSocket.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace ic {

class Log;

class LanResponder {
public:
    // Answers a second, in all and to one address (a lobby asks every 2 s).
    static constexpr double kAnswersPerSecond = 20, kAnswerBurst = 20;
    static constexpr double kAnswersPerSecondToOne = 2, kAnswerBurstToOne = 3;
    static constexpr int kDatagramsPerPoll = 64;
    static constexpr size_t kTrackedSenders = 256;
    static constexpr int kLoggedDrops = 20;

    explicit LanResponder(Log& log);

    // False (with a warning) when the port cannot be bound: the game is then served unlisted.
    bool open(uint16_t port);
    void close();
    bool isOpen() const { return socket_.isOpen(); }
    uint16_t port() const { return port_; }
    // Reads what has arrived and answers it with what `info` says (asked only when there is
    // something to answer); `now` in seconds (unscaled game time).
    void poll(double now, const std::function<LanServerInfo()>& info);

    struct Stats {
        uint64_t answered = 0;
        uint64_t malformed = 0;
        uint64_t limited = 0;  // well-formed but over a rate
    };
    const Stats& stats() const { return stats_; }
    // Tells a server's answers apart from another's when one lobby hears both on two networks.
    uint32_t serverId() const { return serverId_; }

private:
    struct Bucket {
        double tokens = 0;
        double at = -1;
        bool take(double now, double rate, double burst);
    };
    void dropMalformed(const UdpAddress& from, const std::string& why);

    Log& log_;
    UdpSocket socket_;
    uint16_t port_ = 0;
    uint32_t serverId_ = 0;
    Bucket all_;
    std::unordered_map<uint32_t, Bucket> perSender_;
    Stats stats_;
};

}  // namespace ic
