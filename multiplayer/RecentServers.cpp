/*
 * Reads and rewrites a short list of joined servers, kept as JSON text under one key of the store.
 * Loading passes on only entries with a usable address and port, and remembering builds on that
 * result, so whatever loading skipped is gone after the next write.
 */
#include "multiplayer/RecentServers.h"

#include "common/Names.h"
#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic {

std::vector<RecentServer> RecentServers::load(const PrefStore& store, Log& log) {
    std::vector<RecentServer> out;
    const std::string text = store.getString(keys::RecentServers);
    if (text.empty()) return out;
    // With exceptions turned off, broken text gives a discarded value, which is no array and so
    // ends in the branch below.
    nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (!list.is_array()) {
        log.error("RecentServers: the stored list is not readable; it is kept as it is until the next join");
        return out;
    }
    for (const auto& e : list) {
        if (!e.is_object() || !e.value("address", nlohmann::json()).is_string() ||
            !e.value("port", nlohmann::json()).is_number_integer()) {
            log.warning("RecentServers: skipped an unreadable entry");
            continue;
        }
        RecentServer s{e["address"].get<std::string>(), e["port"].get<int>(), e.value("name", std::string())};
        if (s.address.empty() || s.port < 1 || s.port > 65535) continue;
        out.push_back(std::move(s));
        // Only accepted entries count towards the limit.
        if (out.size() == kKept) break;
    }
    return out;
}

void RecentServers::remember(PrefStore& store, Log& log, const RecentServer& server) {
    std::vector<RecentServer> list = load(store, log);
    // Removed before the insert, so joining B again turns A, B, C into B, A, C and pushes nobody
    // off the end.
    std::erase_if(list, [&](const RecentServer& s) { return s.address == server.address && s.port == server.port; });
    list.insert(list.begin(), server);
    if (list.size() > kKept) list.resize(kKept);
    nlohmann::json out = nlohmann::json::array();
    for (const RecentServer& s : list) out.push_back({{"address", s.address}, {"port", s.port}, {"name", s.name}});
    store.setString(keys::RecentServers, out.dump());
}

}  // namespace ic
