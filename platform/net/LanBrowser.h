#pragma once
// A lobby's side of the LAN server list: broadcasts a request every few seconds and keeps the
// servers that answered, each until it has stayed silent for a while (LanDiscovery.h).

#include "platform/net/LanDiscovery.h"
#include "platform/net/UdpSocket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ic {

class Log;

struct LanServer {
    std::string address;  // where the answer came from: where the game is joined
    LanServerInfo info;
    double lastSeen = 0;
};

class LanBrowser {
public:
    static constexpr double kRefreshSeconds = 2.0;
    // Two requests unanswered and the server is taken off the list.
    static constexpr double kForgetSeconds = 5.0;
    static constexpr int kDatagramsPerPoll = 64;
    static constexpr size_t kMaxServers = 32;

    // `network`: ask on every IPv4 network this machine is on, not only on this machine.
    LanBrowser(Log& log, uint16_t discoveryPort, bool network);

    // Sends when a request is due, reads the answers, forgets the silent; `now` in seconds.
    void poll(double now);
    // In the order they were first heard, so a list does not reshuffle under a finger.
    const std::vector<LanServer>& servers() const { return servers_; }
    // The port the answers come back to.
    uint16_t localPort() const { return socket_.boundPort(); }

private:
    void request(double now);
    void heard(const UdpAddress& from, const lan::Answer& answer, double now);

    Log& log_;
    UdpSocket socket_;
    uint16_t port_;
    bool network_;
    double nextRequest_ = -1;
    uint32_t nonces_[2] = {0, 0};  // this request's and the one before: a slow answer still counts
    std::vector<LanServer> servers_;
    bool warned_ = false;
};

}  // namespace ic
