#pragma once
// What the network layer needs of a transport: listen or connect, send a packet on a channel,
// poll events, flush once per frame. Two backends: ENet on UDP, and an in-process loopback
// (a hub that several engines of one process share) so a test needs no sockets. Either can be
// wrapped in a seeded condition simulator that drops and delays packets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ic {

class Log;

using PeerId = uint32_t;

// Channel 0 carries reliable, ordered packets; channel 1 unreliable, sequenced ones (a late
// packet older than the newest one delivered is dropped).
enum class Delivery { Reliable, Unreliable };
inline constexpr uint8_t kChannelCount = 2;
inline Delivery deliveryOf(uint8_t channel) { return channel == 0 ? Delivery::Reliable : Delivery::Unreliable; }

struct TransportEvent {
    enum class Type { Connected, Disconnected, Received };
    Type type = Type::Received;
    PeerId peer = 0;
    uint8_t channel = 0;
    std::vector<uint8_t> data;
    // Connected, on a server: the word the peer sent with its connect (the game's version).
    uint32_t handshake = 0;
    // Disconnected: the code the other side closed with; 0 for none, or when it went silent.
    uint32_t code = 0;
};

struct TransportStats {
    uint64_t bytesSent = 0;  // what the transport put on the wire, its own framing included
    uint64_t bytesReceived = 0;
    uint64_t packetsSent = 0;
    uint64_t packetsReceived = 0;
    // The layer's packets handed to send(), and the same once compressed for the peers that
    // compress (docs/network.md, Compression); equal where nothing is compressed.
    uint64_t payloadSent = 0;
    uint64_t payloadSentCompressed = 0;
    double codecSeconds = 0;  // time spent compressing and decompressing
};

// Seeded packet loss and delay inside the layer, for tests (`--net-sim loss=0.1,latency=0.1,jitter=0.02`).
// Loss applies to unreliable packets; reliable ones are only delayed, and stay in order.
struct LinkConditions {
    double loss = 0;     // fraction of unreliable packets dropped
    double latency = 0;  // seconds added to every packet
    double jitter = 0;   // up to this many seconds more, drawn per packet
    uint64_t seed = 1;
    bool active() const { return loss > 0 || latency > 0 || jitter > 0; }
    // Parses "loss=L,latency=S,jitter=S" (any subset, any order).
    static std::optional<LinkConditions> parse(std::string_view text, std::string& error);
};

class Transport {
public:
    virtual ~Transport() = default;

    // Server: accept up to `maxPeers` peers (a transport may let one more in, so that the
    // layer can refuse it politely).
    virtual bool listen(uint16_t port, size_t maxPeers, std::string& error) = 0;
    // Client: start connecting to one server, with a word the server sees in its Connected
    // event; Connected or Disconnected follows from poll().
    virtual bool connect(const std::string& host, uint16_t port, uint32_t handshake, std::string& error) = 0;
    virtual void send(PeerId peer, uint8_t channel, std::span<const uint8_t> data) = 0;
    // Polite disconnect, after what is queued for the peer has gone out; the peer's
    // Disconnected event carries `code`. A close() right after still hands the code over.
    virtual void disconnect(PeerId peer, uint32_t code = 0) = 0;
    virtual bool poll(TransportEvent& out) = 0;
    // Sends what was queued since the last flush: one datagram per peer where it fits.
    virtual void flush() = 0;
    // Answers the peers (acknowledgements, pings) while the layer is busy elsewhere, so that a
    // long stretch of work does not read as silence; what arrives waits for the next poll().
    // The one call that may come from another thread, and only while nothing else uses the
    // transport. Transports without a timeout need do nothing.
    virtual void keepAlive() {}
    virtual void close() = 0;
    virtual std::string peerAddress(PeerId peer) const = 0;
    // The port a listening transport is bound to (useful after listening on port 0).
    virtual uint16_t boundPort() const = 0;
    virtual TransportStats stats() const = 0;
};

// A silent peer is dropped after this long.
inline constexpr double kPeerTimeoutSeconds = 2.0;

// `peerTimeoutSeconds`: how long a connected peer may stay silent before it counts as gone.
std::unique_ptr<Transport> makeEnetTransport(Log& log, double peerTimeoutSeconds = kPeerTimeoutSeconds);

// The in-process network that loopback transports attach to. Its clock is what the tests say
// it is (by default the process's steady clock), so delays are exact in a stepped test.
class LoopbackHub {
public:
    LoopbackHub();
    ~LoopbackHub();
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    void setClock(std::function<double()> clock);
    double now() const;
    // Makes every transport bound to `port` stop answering without a word, as a killed process
    // would: its peers notice after the peer timeout.
    void silence(uint16_t port);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<Transport> makeLoopbackTransport(LoopbackHub& hub);

// Wraps a transport so that its outgoing packets are dropped and delayed as `conditions` say.
std::unique_ptr<Transport> withConditions(std::unique_ptr<Transport> inner, LinkConditions conditions,
                                          std::function<double()> clock);

}  // namespace ic
