#pragma once
// Keeps a network's links answered while its thread is busy with one long piece of work (a
// scene that builds for seconds on a slow device): a helper thread calls `answer` every few
// milliseconds from start() until stop(). Whoever starts it must not use the transports it
// answers for until stop() has returned.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ic {

class TransportKeepAlive {
public:
    TransportKeepAlive() = default;
    ~TransportKeepAlive() { stop(); }
    TransportKeepAlive(const TransportKeepAlive&) = delete;
    TransportKeepAlive& operator=(const TransportKeepAlive&) = delete;

    // Starts answering (a second start while running does nothing).
    void start(std::function<void()> answer);
    // Stops and waits for the helper thread; nothing is answered once this returns.
    void stop();
    bool running() const { return thread_.joinable(); }
    // How many times `answer` ran since the last start (tests).
    int answers() const { return answers_; }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int answers_ = 0;
};

}  // namespace ic
