// The in-process transport: endpoints of one hub pass packets to each other at flush, in
// order and without loss (the condition simulator adds loss and delay where a test wants them).

#include "platform/net/Transport.h"

#include <chrono>
#include <deque>
#include <map>

namespace ic {

// The state that all transports of one hub share. Endpoints refer to each other by key and look
// the key up on each use, so a destroyed endpoint is found missing rather than left dangling.
// Nothing here locks, so one hub's transports belong on one thread.
struct LoopbackHub::Impl {
    // One half of a connection; the other half sits in the remote endpoint's links under remoteId.
    // If client id 1 meets server id 5, the client holds links[1] with remoteId 5 and the server
    // links[5] with remoteId 1.
    struct Link {
        uint64_t remote = 0;  // endpoint key
        PeerId remoteId = 0;  // our id as the remote endpoint knows us
        bool open = true;
    };
    struct Endpoint {
        uint16_t port = 0;
        bool listening = false;
        size_t maxPeers = 0;
        std::map<PeerId, Link> links;
        PeerId nextId = 1;
        std::deque<TransportEvent> inbox;
        struct Out {
            PeerId peer;
            uint8_t channel;
            std::vector<uint8_t> data;
        };
        std::vector<Out> outbox;
        TransportStats stats;
    };

    std::function<double()> clock;
    // A map keeps its elements in place when others are added, so references to endpoints stay
    // valid across inserts.
    std::map<uint64_t, Endpoint> endpoints;
    // Starts at 1 because keyOf returns 0 for an endpoint it cannot find.
    uint64_t nextKey = 1;
    uint16_t nextEphemeral = 49152;
    // When each silent port fell silent, by the hub's clock. The port is the key, so any endpoint
    // using that port counts as silent.
    std::map<uint16_t, double> silencedAt;

    Endpoint* endpoint(uint64_t key) {
        auto it = endpoints.find(key);
        return it == endpoints.end() ? nullptr : &it->second;
    }
    Endpoint* listenerOn(uint16_t port) {
        for (auto& [k, e] : endpoints)
            if (e.listening && e.port == port) return &e;
        return nullptr;
    }
    uint64_t keyOf(const Endpoint* e) const {
        for (auto& [k, v] : endpoints)
            if (&v == e) return k;
        return 0;
    }
    bool silenced(const Endpoint& e) const { return silencedAt.count(e.port) != 0; }
    double now() const { return clock(); }
};

LoopbackHub::LoopbackHub() : impl_(std::make_unique<Impl>()) {
    impl_->clock = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}
LoopbackHub::~LoopbackHub() = default;
// Set the clock before silencing a port: timeouts subtract the stored time from this clock's
// current one.
void LoopbackHub::setClock(std::function<double()> clock) { impl_->clock = std::move(clock); }
double LoopbackHub::now() const { return impl_->now(); }
void LoopbackHub::silence(uint16_t port) { impl_->silencedAt[port] = impl_->now(); }

namespace {

using Impl = LoopbackHub::Impl;

class LoopbackTransport final : public Transport {
public:
    explicit LoopbackTransport(LoopbackHub& hub) : hub_(hub.impl()) {
        key_ = hub_.nextKey++;
        hub_.endpoints[key_];
    }
    ~LoopbackTransport() override {
        // Must come before the erase, since close needs the endpoint's links to tell its peers.
        close();
        hub_.endpoints.erase(key_);
    }

    bool listen(uint16_t port, size_t maxPeers, std::string& error) override {
        if (port == 0) port = hub_.nextEphemeral++;
        // Tested before anything changes, so a refused listen leaves the endpoint as it was.
        if (hub_.listenerOn(port)) {
            error = "the port is in use";
            return false;
        }
        Impl::Endpoint& e = self();
        e.port = port;
        e.listening = true;
        e.maxPeers = maxPeers + 1;
        return true;
    }

    bool connect(const std::string&, uint16_t port, uint32_t handshake, std::string&) override {
        Impl::Endpoint& e = self();
        e.port = hub_.nextEphemeral++;
        // An unanswered connect still returns true and queues no event, so the caller must time
        // the attempt itself.
        Impl::Endpoint* server = hub_.listenerOn(port);
        // Nobody listening, a silent server or a full one: the connect goes unanswered.
        if (!server || hub_.silenced(*server) || server->links.size() >= server->maxPeers) return true;
        PeerId mine = e.nextId++;
        PeerId theirs = server->nextId++;
        e.links[mine] = {hub_.keyOf(server), theirs, true};
        server->links[theirs] = {key_, mine, true};
        // Both sides get their event at once, without a flush, but only the server's carries the
        // handshake.
        e.inbox.push_back({TransportEvent::Type::Connected, mine, 0, {}});
        server->inbox.push_back({TransportEvent::Type::Connected, theirs, 0, {}, handshake});
        return true;
    }

    void send(PeerId peer, uint8_t channel, std::span<const uint8_t> data) override {
        Impl::Endpoint& e = self();
        auto it = e.links.find(peer);
        if (it == e.links.end() || !it->second.open) return;
        // Copies the bytes, so the caller may reuse its buffer at once.
        e.outbox.push_back({peer, channel, {data.begin(), data.end()}});
    }

    void disconnect(PeerId peer, uint32_t code) override {
        // Delivers what is queued while the link still exists; a later flush would find no link
        // and skip those packets. It sends the packets queued for other peers too.
        flush();
        Impl::Endpoint& e = self();
        auto it = e.links.find(peer);
        if (it == e.links.end()) return;
        // The code travels only to the remote side; the event queued below for this side leaves it
        // out.
        closeLink(it->second, code);
        e.links.erase(it);
        e.inbox.push_back({TransportEvent::Type::Disconnected, peer, 0, {}});
    }

    bool poll(TransportEvent& out) override {
        Impl::Endpoint& e = self();
        if (hub_.silenced(e)) {
            e.inbox.clear();
            return false;
        }
        // Peers that went silent time out; peers whose endpoint is gone are gone.
        for (auto it = e.links.begin(); it != e.links.end();) {
            Impl::Endpoint* r = hub_.endpoint(it->second.remote);
            bool gone = !r || !it->second.open;
            // The order of the tests matters: silencedAt[] would insert a missing port and so
            // silence it, but it is reached only when the entry exists.
            bool timedOut = r && hub_.silenced(*r) && hub_.now() - hub_.silencedAt[r->port] >= kPeerTimeoutSeconds;
            if (gone || timedOut) {
                // Queued behind packets that have already arrived, so those are still handed out
                // first.
                e.inbox.push_back({TransportEvent::Type::Disconnected, it->first, 0, {}});
                it = e.links.erase(it);
            } else {
                ++it;
            }
        }
        // Each call hands out one event, so callers repeat it until it returns false.
        if (e.inbox.empty()) return false;
        out = std::move(e.inbox.front());
        e.inbox.pop_front();
        // Counted on handing out, not on arrival: packets discarded by close never show in the
        // statistics.
        if (out.type == TransportEvent::Type::Received) {
            e.stats.bytesReceived += out.data.size();
            ++e.stats.packetsReceived;
        }
        return true;
    }

    void flush() override {
        Impl::Endpoint& e = self();
        // Taken before the silence test, so a silenced endpoint loses its queued packets instead
        // of keeping them.
        auto out = std::move(e.outbox);
        e.outbox.clear();
        if (hub_.silenced(e)) return;
        for (auto& o : out) {
            auto it = e.links.find(o.peer);
            if (it == e.links.end()) continue;
            Impl::Endpoint* r = hub_.endpoint(it->second.remote);
            if (!r) continue;
            // Counted before the test for a silent receiver, as a sender cannot tell that its
            // packets go unheard. Nothing is compressed here, so all three sums grow alike.
            e.stats.bytesSent += o.data.size();
            e.stats.payloadSent += o.data.size();
            e.stats.payloadSentCompressed += o.data.size();
            ++e.stats.packetsSent;
            if (hub_.silenced(*r)) continue;
            // Labelled with remoteId, the id by which the receiver knows this endpoint.
            r->inbox.push_back({TransportEvent::Type::Received, it->second.remoteId, o.channel, std::move(o.data)});
        }
    }

    void close() override {
        // Looks the key up instead of using self(), which would create a missing endpoint.
        Impl::Endpoint* e = hub_.endpoint(key_);
        if (!e) return;
        // Unlike disconnect, close drops unsent packets and queues no event for its own side.
        e->outbox.clear();
        // closeLink erases from the remote's links, not from the map being walked.
        for (auto& [id, link] : e->links) closeLink(link);
        e->links.clear();
        e->inbox.clear();
        e->listening = false;
    }

    std::string peerAddress(PeerId peer) const override {
        auto* e = hub_.endpoint(key_);
        if (!e) return "";
        auto it = e->links.find(peer);
        if (it == e->links.end()) return "";
        Impl::Endpoint* r = hub_.endpoint(it->second.remote);
        return "loopback:" + std::to_string(r ? r->port : 0);
    }
    uint16_t boundPort() const override {
        auto* e = hub_.endpoint(key_);
        // A client's own ephemeral port is reported as 0.
        return e && e->listening ? e->port : 0;
    }
    TransportStats stats() const override {
        auto* e = hub_.endpoint(key_);
        return e ? e->stats : TransportStats{};
    }

private:
    Impl::Endpoint& self() { return hub_.endpoints[key_]; }
    // Ends both halves of a connection: marks this one closed, removes the remote's and queues its
    // Disconnected event behind packets already delivered. Erasing this half is left to the
    // caller.
    void closeLink(Impl::Link& link, uint32_t code = 0) {
        if (!link.open) return;
        link.open = false;
        if (Impl::Endpoint* r = hub_.endpoint(link.remote)) {
            auto it = r->links.find(link.remoteId);
            if (it != r->links.end()) {
                r->links.erase(it);
                r->inbox.push_back({TransportEvent::Type::Disconnected, link.remoteId, 0, {}, 0, code});
            }
        }
    }

    // The hub must outlive its transports, whose destructor still uses it.
    Impl& hub_;
    uint64_t key_ = 0;
};

}  // namespace

std::unique_ptr<Transport> makeLoopbackTransport(LoopbackHub& hub) { return std::make_unique<LoopbackTransport>(hub); }

}  // namespace ic
