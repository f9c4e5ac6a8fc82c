// Writes k = 1, 2, 3... into the store in a folder and prints each value once its set has
// returned, so whoever reads our output knows which values were promised to be on disk.
// Usage: store_writer <dataDir> <count>

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <dataDir> <count>\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    ic::Log log("store_writer");
    ic::PrefStore store(argv[1], log);
    // A fallback to memory would make every promise below a lie.
    for (const auto& line : log.lines()) {
        if (line.level == ic::LogLevel::Error) {
            std::fprintf(stderr, "store_writer: store did not open cleanly: %s\n", line.text.c_str());
            return 3;
        }
    }
    for (long i = 1; i <= count; ++i) {
        store.setInt("k", static_cast<int32_t>(i));
        std::printf("%ld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
