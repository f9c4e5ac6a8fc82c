#pragma once
// The development log: info, warning and error lines go to standard error (through spdlog)
// and are kept in memory so that the automation interface and tests can read them back. Debug
// lines are only kept in memory: things worth counting in a test that a player's log need not show.

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace spdlog {
class logger;
}

namespace ic {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

const char* logLevelName(LogLevel level);

class Log {
public:
    // `name` tells apart the logs of several engines in one process (server and clients in a test).
    explicit Log(std::string name = "game", bool toStderr = true);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void write(LogLevel level, std::string text);

    template <class... Args> void debug(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Debug, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args> void info(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args> void warning(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
    }
    template <class... Args> void error(fmt::format_string<Args...> f, Args&&... args) {
        write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
    }

    // Every line since the last clear (or since start).
    std::vector<LogLine> lines() const;
    void clear();
    // True when some line since the last clear contains `needle` (at any level, or at `level`).
    bool contains(std::string_view needle) const;
    bool contains(LogLevel level, std::string_view needle) const;

private:
    std::shared_ptr<spdlog::logger> sink_;
    mutable std::mutex mutex_;  // the store's tests write from a child thread
    std::vector<LogLine> lines_;
    static constexpr size_t kMaxLines = 20000;
};

}  // namespace ic
