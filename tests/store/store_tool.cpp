// Opens the store in a folder the way the game does and does one thing with it, so that the
// store's tests can run it as another user or kill it at a chosen moment.
//
//   store_tool <dataDir> get <key>            prints "value=<int>", then "errors=<n>"
//   store_tool <dataDir> set <key> <int>      prints "errors=<n>" after the store has closed
//   store_tool <dataDir> hang-in-batch <key> <int> <key2> <int2>
//                                             sets both inside one batch, prints "inside" and
//                                             waits there, before the batch ends, to be killed
//   store_tool <dataDir> fill <count>         sets row.1 = 1 ... row.<count> = <count>, one save
//                                             each, prints <n> after each and then
//                                             waits to be killed (so its write-ahead log stays)
// Every log line goes to standard error.

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

size_t errors(const ic::Log& log) {
    size_t n = 0;
    for (const auto& l : log.lines()) {
        std::fprintf(stderr, "%s: %s\n", ic::logLevelName(l.level), l.text.c_str());
        n += l.level == ic::LogLevel::Error;
    }
    return n;
}

int32_t toInt(const char* s) { return static_cast<int32_t>(std::strtol(s, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <dataDir> get|set|hang-in-batch <key> [<int> ...]\n", argv[0]);
        return 2;
    }
    const std::string what = argv[2];
    ic::Log log("store_tool", false);
    if (what == "get") {
        ic::PrefStore store(argv[1], log);
        std::printf("value=%d\n", store.getInt(argv[3], 0));
    } else if (what == "set" && argc == 5) {
        {
            ic::PrefStore store(argv[1], log);
            store.setInt(argv[3], toInt(argv[4]));
        }
    } else if (what == "hang-in-batch" && argc == 7) {
        ic::PrefStore store(argv[1], log);
        store.batch([&] {
            store.setInt(argv[3], toInt(argv[4]));
            store.setInt(argv[5], toInt(argv[6]));
            std::printf("inside\n");
            std::fflush(stdout);
            for (;;) pause();
        });
    } else if (what == "fill") {
        ic::PrefStore store(argv[1], log);
        for (int32_t i = 1; i <= toInt(argv[3]); ++i) {
            store.setInt("row." + std::to_string(i), i);
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        for (;;) pause();
    } else {
        std::fprintf(stderr, "store_tool: bad arguments\n");
        return 2;
    }
    std::printf("errors=%zu\n", errors(log));
    return 0;
}
