#include "platform/net/TransportKeepAlive.h"

#include <chrono>
#include <system_error>

namespace ic {

namespace {
// Well inside ENet's ping interval and the shortest peer timeout.
constexpr auto kAnswerEvery = std::chrono::milliseconds(20);
}  // namespace

void TransportKeepAlive::start(std::function<void()> answer) {
    if (running()) return;
    stopping_ = false;
    answers_ = 0;
    try {
        thread_ = std::thread([this, answer = std::move(answer)] {
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                answer();
                ++answers_;
                wake_.wait_for(lock, kAnswerEvery, [this] { return stopping_; });
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work goes on unanswered, as it did before there was a helper.
    }
}

void TransportKeepAlive::stop() {
    if (!running()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

}  // namespace ic
