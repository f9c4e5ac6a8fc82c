// The UDP transport on ENet: channel 0 reliable and ordered, channel 1 unreliable sequenced,
// each connection's packets compressed when the client asked for it in the connect handshake
// (platform/net/WireCompression.h).

#include "platform/core/Log.h"
#include "platform/net/EnetHandshakeGuard.h"
#include "platform/net/Transport.h"
#include "platform/net/Wire.h"
#include "platform/net/WireCompression.h"

#include <enet/enet.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_map>

namespace ic {

namespace {

// A silent peer is noticed once a reliable packet to it goes unanswered for the timeout; frequent
// pings make sure one is always on its way, so the timeout starts soon after the silence does.
constexpr enet_uint32 kPingIntervalMs = 200;
// ENet refuses to assemble anything bigger, which bounds what a stranger can make us buffer.
constexpr size_t kMaxEnetPacket = 64 * 1024;

// With IC_WIRE_CAPTURE=DIR every packet the layer hands over (before compression) is appended to
// DIR/packets-PID-N.bin as channel (1 byte), peer (4 bytes, little-endian: the connection it goes
// to), length (4 bytes), bytes: the samples that tools/wire/ builds and weighs the compression from.
class PacketCapture {
public:
    PacketCapture() {
        static int transports = 0;
        const char* dir = std::getenv("IC_WIRE_CAPTURE");
        if (!dir || !*dir) return;
        std::string path = std::string(dir) + "/packets-" + std::to_string(getpid()) + "-" +
                           std::to_string(transports++) + ".bin";
        file_ = std::fopen(path.c_str(), "wb");
    }
    ~PacketCapture() {
        if (file_) std::fclose(file_);
    }
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;
    void record(uint8_t channel, PeerId peer, std::span<const uint8_t> data) {
        if (!file_) return;
        uint8_t head[9] = {channel};
        auto put = [&head](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(1, static_cast<uint32_t>(peer));
        put(5, static_cast<uint32_t>(data.size()));
        std::fwrite(head, 1, sizeof head, file_);
        std::fwrite(data.data(), 1, data.size(), file_);
    }

private:
    FILE* file_ = nullptr;
};

// The codec's share of the frame, in wall time: the steady clock costs next to nothing to read,
// where the thread's CPU clock is a system call for every packet.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class EnetTransport final : public Transport {
public:
    EnetTransport(Log& log, double peerTimeoutSeconds)
        : log_(log), silenceMs_(static_cast<enet_uint32>(peerTimeoutSeconds * 1000)), giveUpMs_(2 * silenceMs_) {
        // On the platforms we build for this sets nothing process-wide; it stays paired anyway.
        initialised_ = enet_initialize() == 0;
        if (!initialised_) log_.error("ENet could not be initialised");
    }
    ~EnetTransport() override {
        close();
        if (initialised_) enet_deinitialize();
    }

    bool listen(uint16_t port, size_t maxPeers, std::string& error) override {
        if (host_) {
            error = "already open";
            return false;
        }
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = port;
        // One peer more than the layer takes, so a connection over the limit can be refused
        // politely, and room for handshakes that have not completed yet.
        host_ = enet_host_create(&address, maxPeers + 1 + EnetHandshakeGuard::kPendingRoom, kChannelCount, 0, 0);
        if (!host_) {
            error = "the port is in use or cannot be bound";
            return false;
        }
        host_->maximumPacketSize = std::max(kMaxEnetPacket, wire::kMaxPacketFromClient);
        decodeLimit_ = host_->maximumPacketSize;
        guard_ = std::make_unique<EnetHandshakeGuard>(*host_, log_);
        return true;
    }

    bool connect(const std::string& host, uint16_t port, uint32_t handshake, std::string& error) override {
        if (host_) {
            error = "already open";
            return false;
        }
        ENetAddress address{};
        if (enet_address_set_host(&address, host.c_str()) != 0) {
            error = "cannot resolve '" + host + "'";
            return false;
        }
        address.port = port;
        host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
        if (!host_) {
            error = "cannot open a socket";
            return false;
        }
        decodeLimit_ = wire::kMaxPacketFromServer;
        // The client names its codec beside the game's word; it compresses what it sends once
        // the server has shown, by compressing to it, that it speaks the same one.
        ENetPeer* peer = enet_host_connect(host_, &address, kChannelCount,
                                           wirecompression::withCodec(handshake, wirecompression::kSpoken));
        if (!peer) {
            error = "no peer slot";
            enet_host_destroy(host_);
            host_ = nullptr;
            return false;
        }
        enet_peer_timeout(peer, 0, giveUpMs_, giveUpMs_);
        enet_peer_ping_interval(peer, kPingIntervalMs);
        attach(peer);
        return true;
    }

    void send(PeerId id, uint8_t channel, std::span<const uint8_t> data) override {
        Link* link = find(id);
        if (!link || link->peer->state != ENET_PEER_STATE_CONNECTED) return;
        capture_.record(channel, id, data);
        stats_.payloadSent += data.size();
        std::span<const uint8_t> body = data;
        if (link->compressTo) {
            double t0 = nowSeconds();
            bool ok;
            if (deliveryOf(channel) == Delivery::Reliable) {
                if (!link->stream) link->stream = std::make_unique<wirecompression::StreamPacker>();
                ok = link->stream->pack(data, packed_);
            } else {
                ok = alone_.pack(data, packed_);
            }
            stats_.codecSeconds += nowSeconds() - t0;
            if (!ok) {
                log_.error("Dropping {}: its packets could not be compressed", peerAddress(id));
                drop(id);
                return;
            }
            body = packed_;
        }
        stats_.payloadSentCompressed += body.size();
        enet_uint32 flags = deliveryOf(channel) == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(body.data(), body.size(), flags);
        if (!packet) return;
        if (enet_peer_send(link->peer, channel, packet) != 0) enet_packet_destroy(packet);
    }

    void disconnect(PeerId id, uint32_t code) override {
        if (Link* link = find(id)) {
            closingCodes_[id] = code;
            enet_peer_disconnect_later(link->peer, code);
        }
    }

    bool poll(TransportEvent& out) override {
        if (!host_) return false;
        ENetEvent ev;
        while (true) {
            if (!gone_.empty()) {
                out = {TransportEvent::Type::Disconnected, gone_.front(), 0, {}};
                gone_.pop_front();
                return true;
            }
            if (!held_.empty()) {
                out = std::move(held_.front());
                held_.pop_front();
                return true;
            }
            if (!serviced_ && guard_) guard_->sweep();
            int got = serviced_ ? enet_host_check_events(host_, &ev) : enet_host_service(host_, &ev, 0);
            if (!serviced_) harvestCounters();
            serviced_ = true;
            if (got <= 0) {
                serviced_ = false;
                if (dropSilentPeers()) continue;
                return false;
            }
            if (take(ev, out)) return true;
        }
    }

    void keepAlive() override {
        if (!host_) return;
        ENetEvent ev;
        TransportEvent out;
        for (int got = enet_host_service(host_, &ev, 0); got > 0; got = enet_host_check_events(host_, &ev))
            if (take(ev, out)) held_.push_back(std::move(out));
    }

    void flush() override {
        if (!host_) return;
        enet_host_flush(host_);
        harvestCounters();
    }

    void close() override {
        held_.clear();
        if (!host_) return;
        for (auto& [id, link] : peers_) {
            link.peer->data = nullptr;
            auto code = closingCodes_.find(id);
            enet_peer_disconnect_now(link.peer, code == closingCodes_.end() ? 0 : code->second);
        }
        peers_.clear();
        closingCodes_.clear();
        enet_host_flush(host_);
        harvestCounters();
        guard_.reset();
        enet_host_destroy(host_);
        host_ = nullptr;
    }

    std::string peerAddress(PeerId id) const override {
        const Link* link = find(id);
        if (!link) return "";
        char ip[64] = {0};
        enet_address_get_host_ip(&link->peer->address, ip, sizeof ip);
        return std::string(ip) + ":" + std::to_string(link->peer->address.port);
    }

    uint16_t boundPort() const override { return host_ ? host_->address.port : 0; }

    TransportStats stats() const override { return stats_; }

private:
    // One event of ENet as the layer sees it; false for what the layer is not told of.
    bool take(ENetEvent& ev, TransportEvent& out) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                enet_peer_timeout(ev.peer, 0, giveUpMs_, giveUpMs_);
                enet_peer_ping_interval(ev.peer, kPingIntervalMs);
                out = {TransportEvent::Type::Connected, attach(ev.peer), 0, {}, wirecompression::gameWord(ev.data)};
                // A client that asked for nothing (a test tool on plain ENet, an older
                // build) is sent the layer's packets as they are.
                peers_[out.peer].compressTo = wirecompression::agreed(ev.data) != wirecompression::Codec::None;
                return true;
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerId id = idOf(ev.peer);
                peers_.erase(id);
                closingCodes_.erase(id);
                ev.peer->data = nullptr;
                if (id == 0) return false;
                out = {TransportEvent::Type::Disconnected, id, 0, {}, 0, ev.data};
                return true;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                PeerId id = idOf(ev.peer);
                out.type = TransportEvent::Type::Received;
                out.peer = id;
                out.channel = ev.channelID;
                std::span<const uint8_t> data(ev.packet->data, ev.packet->dataLength);
                bool ok = id != 0 && ev.channelID < kChannelCount && receive(id, ev.channelID, data, out.data);
                enet_packet_destroy(ev.packet);
                return ok;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        return false;
    }

    // One connected peer and the compression of what goes to and comes from it.
    struct Link {
        ENetPeer* peer = nullptr;
        bool compressTo = false;
        std::unique_ptr<wirecompression::StreamPacker> stream;  // its channel 0
        std::unique_ptr<wirecompression::Unpacker> unpacker;
    };

    // The layer's bytes of one received packet into `out`; false drops it (and, for a packet
    // that does not decode, the peer: its stream is out of step for good).
    bool receive(PeerId id, uint8_t channel, std::span<const uint8_t> data, std::vector<uint8_t>& out) {
        Link* link = find(id);
        if (!link) return false;
        if (!wirecompression::isCompressed(data)) {
            out.assign(data.begin(), data.end());
            return true;
        }
        double t0 = nowSeconds();
        if (!link->unpacker) link->unpacker = std::make_unique<wirecompression::Unpacker>();
        std::string why;
        bool ok = link->unpacker->unpack(channel, data, decodeLimit_, out, why);
        stats_.codecSeconds += nowSeconds() - t0;
        if (!ok) {
            log_.warning("Dropping {}: a compressed packet of {} bytes on channel {} is bad: {}", peerAddress(id),
                         data.size(), channel, why);
            drop(id);
            return false;
        }
        // A server that compresses to us speaks our codec: from now on we compress too.
        link->compressTo = true;
        return true;
    }

    // Ends a peer's connection at once; the layer hears of it from the next poll().
    void drop(PeerId id) {
        Link* link = find(id);
        if (!link) return;
        link->peer->data = nullptr;
        enet_peer_disconnect_now(link->peer, 0);
        peers_.erase(id);
        gone_.push_back(id);
    }

    // ENet's counters are 32 bits, which a busy server passes in well under an hour.
    void harvestCounters() {
        stats_.bytesSent += host_->totalSentData;
        stats_.bytesReceived += host_->totalReceivedData;
        stats_.packetsSent += host_->totalSentPackets;
        stats_.packetsReceived += host_->totalReceivedPackets;
        host_->totalSentData = host_->totalReceivedData = host_->totalSentPackets = host_->totalReceivedPackets = 0;
    }

    // ENet's own timeout waits for a reliable packet's resends, whose gaps double, so a dead peer
    // would be noticed anywhere from 1.6 to over 3 s after it went quiet; and a packet sent as a
    // link went down for a second is resent only about a second after it came back, so a give-up
    // time near the peer timeout dropped peers that a one-second outage had not lost. A live peer
    // pings every kPingIntervalMs, so silence longer than the peer timeout means it is gone; ENet
    // gives up only at twice that, when every resend of an outage shorter than it has landed.
    bool dropSilentPeers() {
        enet_uint32 now = enet_time_get();
        for (auto it = peers_.begin(); it != peers_.end();) {
            ENetPeer* p = it->second.peer;
            enet_uint32 quiet = now - p->lastReceiveTime;
            if (p->state == ENET_PEER_STATE_CONNECTED && p->lastReceiveTime != 0 && quiet < 0x80000000u &&
                quiet > silenceMs_) {
                gone_.push_back(it->first);
                p->data = nullptr;
                enet_peer_reset(p);
                it = peers_.erase(it);
            } else {
                ++it;
            }
        }
        return !gone_.empty();
    }

    PeerId attach(ENetPeer* peer) {
        PeerId id = nextId_++;
        peers_[id].peer = peer;
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        return id;
    }
    static PeerId idOf(ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data)); }
    Link* find(PeerId id) {
        auto it = peers_.find(id);
        return it == peers_.end() ? nullptr : &it->second;
    }
    const Link* find(PeerId id) const {
        auto it = peers_.find(id);
        return it == peers_.end() ? nullptr : &it->second;
    }

    Log& log_;
    enet_uint32 silenceMs_;  // a connected peer quiet this long is gone
    enet_uint32 giveUpMs_;   // ENet's own give-up time for an unacknowledged packet
    bool initialised_ = false;
    bool serviced_ = false;
    ENetHost* host_ = nullptr;
    std::unique_ptr<EnetHandshakeGuard> guard_;  // a listening host's
    std::unordered_map<PeerId, Link> peers_;
    PeerId nextId_ = 1;
    std::deque<PeerId> gone_;             // dropped by us (silent, or undecodable), for poll() to report
    size_t decodeLimit_ = 0;              // what one compressed packet may decode to
    wirecompression::AlonePacker alone_;  // channel 1, for every peer
    std::vector<uint8_t> packed_;
    TransportStats stats_;
    PacketCapture capture_;
    std::deque<TransportEvent> held_;                    // taken in by keepAlive, for the next poll
    std::unordered_map<PeerId, uint32_t> closingCodes_;  // peers being disconnected, and with what
};

}  // namespace

std::unique_ptr<Transport> makeEnetTransport(Log& log, double peerTimeoutSeconds) {
    return std::make_unique<EnetTransport>(log, peerTimeoutSeconds);
}

}  // namespace ic
