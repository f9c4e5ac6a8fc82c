// The UDP transport on ENet: channel 0 reliable and ordered, channel 1 unreliable sequenced.

#include "platform/core/Log.h"
#include "platform/net/EnetHandshakeGuard.h"
#include "platform/net/Transport.h"
#include "platform/net/Wire.h"

#include <enet/enet.h>

#include <algorithm>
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

class EnetTransport final : public Transport {
public:
    EnetTransport(Log& log, double peerTimeoutSeconds)
        : log_(log),
          silenceMs_(static_cast<enet_uint32>(peerTimeoutSeconds * 1000)),
          giveUpMs_(2 * silenceMs_) {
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
        ENetPeer* peer = enet_host_connect(host_, &address, kChannelCount, handshake);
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
        ENetPeer* peer = find(id);
        if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return;
        enet_uint32 flags = deliveryOf(channel) == Delivery::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
        if (!packet) return;
        if (enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
    }

    void disconnect(PeerId id) override {
        if (ENetPeer* peer = find(id)) enet_peer_disconnect_later(peer, 0);
    }

    bool poll(TransportEvent& out) override {
        if (!host_) return false;
        ENetEvent ev;
        while (true) {
            if (!silent_.empty()) {
                out = {TransportEvent::Type::Disconnected, silent_.front(), 0, {}};
                silent_.pop_front();
                return true;
            }
            if (!serviced_ && guard_) guard_->sweep();
            int got = serviced_ ? enet_host_check_events(host_, &ev) : enet_host_service(host_, &ev, 0);
            serviced_ = true;
            if (got <= 0) {
                serviced_ = false;
                if (dropSilentPeers()) continue;
                return false;
            }
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    enet_peer_timeout(ev.peer, 0, giveUpMs_, giveUpMs_);
                    enet_peer_ping_interval(ev.peer, kPingIntervalMs);
                    out = {TransportEvent::Type::Connected, attach(ev.peer), 0, {}, ev.data};
                    return true;
                case ENET_EVENT_TYPE_DISCONNECT: {
                    PeerId id = idOf(ev.peer);
                    peers_.erase(id);
                    ev.peer->data = nullptr;
                    if (id == 0) continue;
                    out = {TransportEvent::Type::Disconnected, id, 0, {}};
                    return true;
                }
                case ENET_EVENT_TYPE_RECEIVE: {
                    PeerId id = idOf(ev.peer);
                    out.type = TransportEvent::Type::Received;
                    out.peer = id;
                    out.channel = ev.channelID;
                    out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                    enet_packet_destroy(ev.packet);
                    if (id == 0 || ev.channelID >= kChannelCount) continue;
                    return true;
                }
                case ENET_EVENT_TYPE_NONE: break;
            }
        }
    }

    void flush() override {
        if (host_) enet_host_flush(host_);
    }

    void close() override {
        if (!host_) return;
        for (auto& [id, peer] : peers_) {
            peer->data = nullptr;
            enet_peer_disconnect_now(peer, 0);
        }
        peers_.clear();
        enet_host_flush(host_);
        guard_.reset();
        enet_host_destroy(host_);
        host_ = nullptr;
    }

    std::string peerAddress(PeerId id) const override {
        auto it = peers_.find(id);
        if (it == peers_.end()) return "";
        char ip[64] = {0};
        enet_address_get_host_ip(&it->second->address, ip, sizeof ip);
        return std::string(ip) + ":" + std::to_string(it->second->address.port);
    }

    uint16_t boundPort() const override { return host_ ? host_->address.port : 0; }

    TransportStats stats() const override {
        if (!host_) return {};
        return {host_->totalSentData, host_->totalReceivedData, host_->totalSentPackets, host_->totalReceivedPackets};
    }

private:
    // ENet's own timeout waits for a reliable packet's resends, whose gaps double, so a dead peer
    // would be noticed anywhere from 1.6 to over 3 s after it went quiet; and a packet sent as a
    // link went down for a second is resent only about a second after it came back, so a give-up
    // time near the peer timeout dropped peers that a one-second outage had not lost. A live peer
    // pings every kPingIntervalMs, so silence longer than the peer timeout means it is gone; ENet
    // gives up only at twice that, when every resend of an outage shorter than it has landed.
    bool dropSilentPeers() {
        enet_uint32 now = enet_time_get();
        for (auto it = peers_.begin(); it != peers_.end();) {
            ENetPeer* p = it->second;
            enet_uint32 quiet = now - p->lastReceiveTime;
            if (p->state == ENET_PEER_STATE_CONNECTED && p->lastReceiveTime != 0 && quiet < 0x80000000u &&
                quiet > silenceMs_) {
                silent_.push_back(it->first);
                p->data = nullptr;
                enet_peer_reset(p);
                it = peers_.erase(it);
            } else {
                ++it;
            }
        }
        return !silent_.empty();
    }

    PeerId attach(ENetPeer* peer) {
        PeerId id = nextId_++;
        peers_[id] = peer;
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        return id;
    }
    static PeerId idOf(ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data)); }
    ENetPeer* find(PeerId id) const {
        auto it = peers_.find(id);
        return it == peers_.end() ? nullptr : it->second;
    }

    Log& log_;
    enet_uint32 silenceMs_;  // a connected peer quiet this long is gone
    enet_uint32 giveUpMs_;   // ENet's own give-up time for an unacknowledged packet
    bool initialised_ = false;
    bool serviced_ = false;
    ENetHost* host_ = nullptr;
    std::unique_ptr<EnetHandshakeGuard> guard_;  // a listening host's
    std::unordered_map<PeerId, ENetPeer*> peers_;
    PeerId nextId_ = 1;
    std::deque<PeerId> silent_;
};

}  // namespace

std::unique_ptr<Transport> makeEnetTransport(Log& log, double peerTimeoutSeconds) {
    return std::make_unique<EnetTransport>(log, peerTimeoutSeconds);
}

}  // namespace ic
