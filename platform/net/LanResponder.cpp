/*
 * Answers LAN discovery requests within fixed limits on work and sending rate. After open has
 * bound the port, poll decodes each datagram, charges it to the sender's bucket and then to the
 * shared one, and sends an answer sized by the request. Malformed and rate-limited datagrams are
 * only counted, apart from the first few log lines.
 */
#include "platform/net/LanResponder.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <optional>
#include <random>

namespace ic {

// With rate 2 and burst 3, three calls at 10 s pass and a fourth fails; by 10.5 s one token is
// back. A clock that steps back adds nothing.
bool LanResponder::Bucket::take(double now, double rate, double burst) {
    tokens = at < 0 ? burst : std::min(burst, tokens + std::max(0.0, now - at) * rate);
    at = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

LanResponder::LanResponder(Log& log) : log_(log) {}

bool LanResponder::open(uint16_t port) {
    std::string error;
    if (!socket_.open(port, true, false, error)) {
        log_.warning("The server is not listed on the local network: {}", error);
        return false;
    }
    port_ = port;
    // Not from the game's seeded randomness: it tells servers apart, it decides nothing.
    serverId_ = std::random_device{}();
    // Limits start afresh on reopening, but stats_ carries on, and with it the count that ends the
    // logging.
    all_ = {};
    perSender_.clear();
    log_.info("Answering LAN discovery on UDP port {}", port);
    return true;
}

void LanResponder::close() {
    if (!socket_.isOpen()) return;
    socket_.close();
    log_.info("No longer answering LAN discovery");
}

void LanResponder::dropMalformed(const UdpAddress& from, const std::string& why) {
    ++stats_.malformed;
    if (stats_.malformed <= static_cast<uint64_t>(kLoggedDrops))
        log_.warning("Dropped a discovery datagram from {}:{}: {}", from.text(), from.port, why);
    if (stats_.malformed == static_cast<uint64_t>(kLoggedDrops))
        log_.warning("Further malformed discovery datagrams are dropped without a log line");
}

void LanResponder::poll(double now, const std::function<LanServerInfo()>& info) {
    if (!socket_.isOpen()) return;
    std::optional<LanServerInfo> answerInfo;
    UdpAddress from;
    std::vector<uint8_t> datagram;
    // The rest waits for the next frame; a flood overflows the socket's buffer, not our work.
    for (int n = 0; n < kDatagramsPerPoll && socket_.receive(from, datagram, lan::kMaxRequestBytes + 1); ++n) {
        std::string why;
        auto nonce = lan::decodeRequest(datagram, why);
        if (!nonce) {
            dropMalformed(from, why);
            continue;
        }
        // Bounds the table's memory; after a clear all_ still limits the total.
        if (perSender_.size() >= kTrackedSenders && !perSender_.count(from.host)) perSender_.clear();
        // The sender's bucket comes first, so a sender over its own rate uses up no shared tokens.
        if (!perSender_[from.host].take(now, kAnswersPerSecondToOne, kAnswerBurstToOne) ||
            !all_.take(now, kAnswersPerSecond, kAnswerBurst)) {
            ++stats_.limited;
            continue;
        }
        if (!answerInfo) {
            answerInfo = info();
            // Replaces whatever id the callback set.
            answerInfo->serverId = serverId_;
        }
        auto answer = lan::encodeAnswer(*nonce, *answerInfo, datagram.size());
        if (answer.empty()) {
            dropMalformed(from, "a request too small to answer");
            continue;
        }
        if (socket_.sendTo(from, answer)) ++stats_.answered;
    }
}

}  // namespace ic
