#pragma once
// Keeps a listening ENet host's peers for connections that finish their handshake. A bare
// connect datagram, never answered, would hold one of the host's peers for ENet's whole
// handshake timeout (about 30 s), and its sender's address can be forged; so here:
//
// - a handshake still pending after kHandshakeSeconds is dropped;
// - one address may have at most kPendingPerAddress handshakes pending; its further connects
//   are ignored until one completes or is dropped;
// - when no peer is free for a new connect, the oldest pending handshake gives way to it. An
//   honest handshake completes in one round trip, so a flood must send a whole pool of
//   connects within that round trip to push one out.
//
// The host is created with room for pending handshakes beside the players' peers
// (kPendingRoom), so that handshakes never take a player's place. Each address that is
// dropped or held back is named once in the log, a few a minute; the rest are counted.

#include <enet/enet.h>
#include <enet/time.h>

#include "platform/core/LogText.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace ic {

class Log;

class EnetHandshakeGuard {
public:
    static constexpr size_t kPendingRoom = 32;
    static constexpr size_t kPendingPerAddress = 4;
    static constexpr enet_uint32 kHandshakeSeconds = 2;

    EnetHandshakeGuard(ENetHost& host, Log& log);
    ~EnetHandshakeGuard();
    EnetHandshakeGuard(const EnetHandshakeGuard&) = delete;
    EnetHandshakeGuard& operator=(const EnetHandshakeGuard&) = delete;

    // Drops the handshakes past their deadline; call before servicing the host.
    void sweep();
    uint64_t handshakesDropped() const { return dropped_; }

private:
    static int intercept(ENetHost* host, ENetEvent* event);
    // 1 to ignore the datagram ENet has just received, 0 to let ENet read it.
    int onDatagram();
    // When the pending handshake of peer `i` started (its first sighting), in ENet's clock.
    enet_uint32 pendingSince(size_t i, enet_uint32 now);
    void nameOnce(const ENetAddress& address, const char* what);

    ENetHost& host_;
    Log& log_;
    struct Seen {
        enet_uint32 connectId = 0;
        enet_uint32 since = 0;
    };
    std::vector<Seen> seen_;  // one per peer of the host
    std::unordered_set<enet_uint32> named_;
    // A sender that forges its address is a new one each time: a few are named a minute.
    LineBudget naming_{8, 8.0 / 60};
    uint64_t unnamed_ = 0;
    enet_uint32 lastSummary_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace ic
