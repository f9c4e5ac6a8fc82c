/*
 * Watches an ENet host's unfinished handshakes from two sides. ENet calls intercept() for each
 * datagram, which finds the host's guard and lets onDatagram() swallow a connect or free a peer
 * for it, while sweep() resets handshakes by age. Both date a handshake through seen_ and report
 * through nameOnce(). The mutex covers only the registry, so a guard must be used on the thread
 * that services its host.
 */
#include "platform/net/EnetHandshakeGuard.h"

#include "platform/core/Log.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ic {

namespace {

// ENet's intercept hook knows only the host; this finds the guard that watches it.
std::mutex gRegistryMutex;
std::unordered_map<const ENetHost*, EnetHandshakeGuard*>& registry() {
    static std::unordered_map<const ENetHost*, EnetHandshakeGuard*> guards;
    return guards;
}

// A handshake the host answered and still waits to see completed.
bool pending(const ENetPeer& p) { return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT; }

// At most one summary a minute of the addresses past the ones named.
constexpr enet_uint32 kSummaryMs = 60'000;
constexpr size_t kMaxNamed = 256;

std::string hostText(const ENetAddress& a) {
    char ip[64] = {0};
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return ip;
}

}  // namespace

EnetHandshakeGuard::EnetHandshakeGuard(ENetHost& host, Log& log) : host_(host), log_(log), seen_(host.peerCount) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    registry()[&host_] = this;
    host_.intercept = &EnetHandshakeGuard::intercept;
}

// The host must still exist here, so destroy the guard before the host.
EnetHandshakeGuard::~EnetHandshakeGuard() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    host_.intercept = nullptr;
    registry().erase(&host_);
}

int EnetHandshakeGuard::intercept(ENetHost* host, ENetEvent*) {
    EnetHandshakeGuard* guard = nullptr;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        auto it = registry().find(host);
        if (it != registry().end()) guard = it->second;
    }
    return guard ? guard->onDatagram() : 0;
}

enet_uint32 EnetHandshakeGuard::pendingSince(size_t i, enet_uint32 now) {
    Seen& s = seen_[i];
    const ENetPeer& p = host_.peers[i];
    // ENet reuses peer slots, so a changed connectID marks a new handshake and restarts its time.
    // A since of 0 means not seen yet, which is why a clock reading of 0 is stored as 1.
    if (s.connectId != p.connectID || s.since == 0) s = {p.connectID, now ? now : 1};
    return s.since;
}

void EnetHandshakeGuard::nameOnce(const ENetAddress& address, const char* what) {
    // An address already named is neither logged nor counted again. One refused a line is not
    // remembered, so it may be named later, and unnamed_ counts events rather than addresses.
    if (named_.count(address.host)) return;
    if (named_.size() < kMaxNamed && naming_.take(enet_time_get() / 1000.0)) {
        named_.insert(address.host);
        log_.warning("Network: {} {}", hostText(address), what);
        return;
    }
    ++unnamed_;
}

void EnetHandshakeGuard::sweep() {
    const enet_uint32 now = enet_time_get();
    for (size_t i = 0; i < host_.peerCount; ++i) {
        ENetPeer& p = host_.peers[i];
        if (!pending(p)) {
            seen_[i].since = 0;
            continue;
        }
        if (ENET_TIME_DIFFERENCE(now, pendingSince(i, now)) <= kHandshakeSeconds * 1000) continue;
        // The 2 s in the text repeats kHandshakeSeconds; change them together.
        nameOnce(p.address, "left a connection half-open; dropped after 2 s without a handshake");
        enet_peer_reset(&p);
        seen_[i].since = 0;
        ++dropped_;
    }
    if (unnamed_ && ENET_TIME_DIFFERENCE(now, lastSummary_) > kSummaryMs) {
        log_.warning("Network: {} more half-open or held-back connects from addresses not named", unnamed_);
        unnamed_ = 0;
        lastSummary_ = now;
    }
}

int EnetHandshakeGuard::onDatagram() {
    if (host_.receivedDataLength < sizeof(enet_uint16)) return 0;
    enet_uint16 peerId = 0;
    std::memcpy(&peerId, host_.receivedData, sizeof peerId);
    // The top bits carry flags and a session number: 0x8FFF becomes 0x0FFF, the id ENet sends
    // while it has no peer yet.
    peerId = ENET_NET_TO_HOST_16(peerId) & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;  // for a peer the host has: ENet checks it

    // A connect. Its own retransmission finds its peer (ENet answers it again); any other
    // waits while its address has its share of handshakes pending.
    const ENetAddress& from = host_.receivedAddress;
    const enet_uint32 now = enet_time_get();
    // An oldest equal to peerCount means no pending handshake was found.
    size_t fromThere = 0, oldest = host_.peerCount;
    bool free = false;
    for (size_t i = 0; i < host_.peerCount; ++i) {
        const ENetPeer& p = host_.peers[i];
        if (p.state == ENET_PEER_STATE_DISCONNECTED) free = true;
        if (!pending(p)) continue;
        if (p.address.host == from.host) {
            if (p.address.port == from.port) return 0;
            ++fromThere;
        }
        if (oldest == host_.peerCount || ENET_TIME_LESS(pendingSince(i, now), pendingSince(oldest, now))) oldest = i;
    }
    // Tested before making room, so an address over its share cannot push out another's handshake.
    // With four pending, a connect from a fifth port is swallowed.
    if (fromThere >= kPendingPerAddress) {
        nameOnce(from, "has too many handshakes pending; its further connects are ignored until they complete");
        return 1;
    }
    // The reset frees the slot before ENet reads this same datagram, so the new connect can take
    // it. If no handshake is pending, nothing is dropped and ENet handles the full host itself.
    if (!free && oldest < host_.peerCount) {
        ENetPeer& p = host_.peers[oldest];
        nameOnce(p.address, "left a connection half-open; dropped to make room for a new one");
        enet_peer_reset(&p);
        seen_[oldest].since = 0;
        ++dropped_;
    }
    return 0;
}

}  // namespace ic
