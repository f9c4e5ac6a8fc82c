// Seeded loss and delay in front of a real transport. Outgoing packets wait in a queue until
// their delivery time; reliable ones keep their order (a later one never overtakes), an
// unreliable one that would arrive after a newer one of its channel is dropped, as a
// sequenced channel does.

#include "platform/net/Transport.h"

#include <algorithm>
#include <map>
#include <random>

namespace ic {

namespace {

class SimulatedTransport final : public Transport {
public:
    SimulatedTransport(std::unique_ptr<Transport> inner, LinkConditions c, std::function<double()> clock)
        : inner_(std::move(inner)), c_(c), clock_(std::move(clock)), rng_(c.seed) {}

    bool listen(uint16_t port, size_t maxPeers, std::string& error) override {
        return inner_->listen(port, maxPeers, error);
    }
    bool connect(const std::string& host, uint16_t port, uint32_t handshake, std::string& error) override {
        return inner_->connect(host, port, handshake, error);
    }
    void send(PeerId peer, uint8_t channel, std::span<const uint8_t> data) override {
        bool reliable = deliveryOf(channel) == Delivery::Reliable;
        std::uniform_real_distribution<double> u(0, 1);
        if (!reliable && u(rng_) < c_.loss) return;
        double at = clock_() + c_.latency + c_.jitter * u(rng_);
        auto key = std::make_pair(peer, channel);
        if (reliable) at = std::max(at, lastReliable_[key]);
        if (reliable) lastReliable_[key] = at;
        queue_.push_back({at, seq_++, peer, channel, ++channelSeq_[key], {data.begin(), data.end()}});
    }
    void disconnect(PeerId peer, uint32_t code) override {
        release(true);
        inner_->disconnect(peer, code);
    }
    bool poll(TransportEvent& out) override {
        release(false);
        return inner_->poll(out);
    }
    void flush() override {
        release(false);
        inner_->flush();
    }
    void close() override {
        queue_.clear();
        inner_->close();
    }
    // Only the real link is answered: the delayed packets wait for the layer's next flush.
    void keepAlive() override { inner_->keepAlive(); }
    std::string peerAddress(PeerId peer) const override { return inner_->peerAddress(peer); }
    uint16_t boundPort() const override { return inner_->boundPort(); }
    TransportStats stats() const override { return inner_->stats(); }

private:
    struct Pending {
        double at;
        uint64_t order;
        PeerId peer;
        uint8_t channel;
        uint64_t channelSeq;
        std::vector<uint8_t> data;
    };
    void release(bool all) {
        double now = clock_();
        std::stable_sort(queue_.begin(), queue_.end(), [](const Pending& a, const Pending& b) {
            return a.at < b.at || (a.at == b.at && a.order < b.order);
        });
        size_t n = 0;
        for (; n < queue_.size() && (all || queue_[n].at <= now); ++n) {
            Pending& p = queue_[n];
            auto key = std::make_pair(p.peer, p.channel);
            if (deliveryOf(p.channel) == Delivery::Unreliable) {
                if (p.channelSeq < released_[key]) continue;  // overtaken by a newer one
                released_[key] = p.channelSeq;
            }
            inner_->send(p.peer, p.channel, p.data);
        }
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    }

    std::unique_ptr<Transport> inner_;
    LinkConditions c_;
    std::function<double()> clock_;
    std::mt19937_64 rng_;
    std::vector<Pending> queue_;
    uint64_t seq_ = 0;
    std::map<std::pair<PeerId, uint8_t>, double> lastReliable_;
    std::map<std::pair<PeerId, uint8_t>, uint64_t> channelSeq_;
    std::map<std::pair<PeerId, uint8_t>, uint64_t> released_;
};

}  // namespace

std::unique_ptr<Transport> withConditions(std::unique_ptr<Transport> inner, LinkConditions conditions,
                                          std::function<double()> clock) {
    return std::make_unique<SimulatedTransport>(std::move(inner), conditions, std::move(clock));
}

}  // namespace ic
