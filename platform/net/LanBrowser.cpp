/*
 * Keeps a lobby's list of LAN servers, driven entirely by repeated calls to poll. A poll first
 * sends a request if one is due, then reads waiting answers, then drops servers that stayed
 * silent. An answer counts only if it carries one of the last two nonces, and the server id
 * decides whether it updates an entry or adds one.
 */
#include "platform/net/LanBrowser.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <random>

namespace ic {

LanBrowser::LanBrowser(Log& log, uint16_t discoveryPort, bool network)
    : log_(log), port_(discoveryPort), network_(network) {
    std::string error;
    if (!socket_.open(0, false, true, error)) log_.warning("No LAN server list: {}", error);
}

void LanBrowser::request(double now) {
    nextRequest_ = now + kRefreshSeconds;
    // With requests at 2 s and 4 s, an answer to the first still counts at 4.1 s but no longer
    // after the request at 6 s.
    nonces_[1] = nonces_[0];
    // Not from the game's seeded randomness: it only tells our answers from forged ones.
    nonces_[0] = std::random_device{}();
    const auto datagram = lan::encodeRequest(nonces_[0]);
    bool sent = false;
    for (uint32_t host : broadcastAddresses(network_)) sent |= socket_.sendTo({host, port_}, datagram);
    if (!sent && !warned_) {
        log_.warning("The LAN server list could not send its request on port {}", port_);
        warned_ = true;
    }
}

void LanBrowser::heard(const UdpAddress& from, const lan::Answer& answer, double now) {
    auto same = [&](const LanServer& s) { return s.info.serverId == answer.info.serverId; };
    if (auto it = std::find_if(servers_.begin(), servers_.end(), same); it != servers_.end()) {
        // The same server heard again, maybe on another of our networks: keep where we first met it.
        it->info = answer.info;
        it->lastSeen = now;
        return;
    }
    // Tested after the lookup, so a full list still refreshes the servers it holds.
    if (servers_.size() >= kMaxServers) return;
    servers_.push_back({from.text(), answer.info, now});
}

void LanBrowser::poll(double now) {
    if (!socket_.isOpen()) return;
    if (now >= nextRequest_) request(now);
    UdpAddress from;
    std::vector<uint8_t> datagram;
    for (int n = 0; n < kDatagramsPerPoll && socket_.receive(from, datagram, lan::kMaxAnswerBytes + 1); ++n) {
        std::string why;
        auto answer = lan::decodeAnswer(datagram, why);
        if (!answer || (answer->nonce != nonces_[0] && answer->nonce != nonces_[1])) continue;
        heard(from, *answer, now);
    }
    // Runs after the reading, so an answer already waiting saves its server.
    std::erase_if(servers_, [&](const LanServer& s) { return now - s.lastSeen > kForgetSeconds; });
}

}  // namespace ic
