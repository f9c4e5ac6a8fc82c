#pragma once
// The lobby's short list of servers this player joined, newest first, kept in the store under
// "RecentServers" so that it outlives the process. A stored list that cannot be read is
// reported and left as it is until the next join writes a fresh one.

#include <string>
#include <vector>

namespace ic {

class Log;
class PrefStore;

struct RecentServer {
    std::string address;
    int port = 0;
    std::string name;  // the server's name when it was joined from the list, else empty
    bool operator==(const RecentServer&) const = default;
};

class RecentServers {
public:
    static constexpr size_t kKept = 3;

    static std::vector<RecentServer> load(const PrefStore& store, Log& log);
    // Puts `server` first (once: an earlier entry for the same address and port goes).
    static void remember(PrefStore& store, Log& log, const RecentServer& server);
};

}  // namespace ic
