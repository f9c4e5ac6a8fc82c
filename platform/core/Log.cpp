/*
 * Passes lines to an spdlog logger and stores them in a bounded list that the searches and copies
 * read under one mutex.
 */
#include "platform/core/Log.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

namespace ic {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

Log::Log(std::string name, bool toStderr) {
    // Loggers are created unregistered so that several engines in one process never share one.
    if (toStderr) {
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        sink_ = std::make_shared<spdlog::logger>(std::move(name), std::move(sink));
    } else {
        // A null sink keeps sink_ valid, so write needs no check for a silent log.
        sink_ = std::make_shared<spdlog::logger>(std::move(name), std::make_shared<spdlog::sinks::null_sink_mt>());
    }
    sink_->set_pattern("[%H:%M:%S.%e] [%n] [%l] %v");
}

Log::~Log() = default;

void Log::write(LogLevel level, std::string text) {
    switch (level) {
        case LogLevel::Debug: break;
        // spdlog takes a lone string as it stands, so braces in the text are not read as
        // placeholders.
        case LogLevel::Info: sink_->info(text); break;
        case LogLevel::Warning: sink_->warn(text); break;
        case LogLevel::Error: sink_->error(text); break;
    }
    // Guards only lines_; the sinks are the multi-threaded kind and lock for themselves.
    std::lock_guard lock(mutex_);
    // At 20000 lines the oldest 10000 go at once, so the costly shift is rare, but early lines can
    // vanish without a clear.
    if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
    lines_.push_back({level, std::move(text)});
}

std::vector<LogLine> Log::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool Log::contains(std::string_view needle) const {
    std::lock_guard lock(mutex_);
    // An empty needle matches as soon as one line is stored.
    for (const auto& l : lines_)
        if (l.text.find(needle) != std::string::npos) return true;
    return false;
}

bool Log::contains(LogLevel level, std::string_view needle) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace ic
