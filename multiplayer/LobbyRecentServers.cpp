/*
 * Fills a fixed set of row buttons from the stored servers each time the panel is enabled; row i
 * shows servers_[i], so server(i) gives back the entry the player sees there.
 */
#include "multiplayer/LobbyRecentServers.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <nlohmann/json.hpp>

namespace ic {

const Fields* LobbyRecentServers::fields() const {
    static const Fields f = Fields::of<LobbyRecentServers>().computed("servers", [](const LobbyRecentServers& l) {
        nlohmann::json out = nlohmann::json::array();
        for (const RecentServer& s : l.servers_)
            out.push_back({{"address", s.address}, {"port", s.port}, {"name", s.name}});
        return out;
    });
    return &f;
}

void LobbyRecentServers::onEnable() {
    // Emptied first, so that without a preference store the panel shows no servers instead of the
    // previous list.
    servers_.clear();
    if (PrefStore* store = engine().prefs()) servers_ = RecentServers::load(*store, engine().log());
    for (size_t i = 0; i < Rows.size(); ++i) {
        const bool used = i < servers_.size();
        Rows[i]->gameObject().setActive(used);
        if (!used) continue;
        if (auto* label = Rows[i]->getComponentInChildren<ui::Label>()) label->text = rowText(servers_[i]);
    }
    if (EmptyText) EmptyText->gameObject().setActive(servers_.empty());
}

const RecentServer* LobbyRecentServers::server(int row) const {
    // Bounded by both counts: with 8 servers and 5 rows, row 5 gives nullptr. The pointer returned
    // holds until the next onEnable reloads the list.
    if (row < 0 || row >= static_cast<int>(servers_.size()) || row >= static_cast<int>(Rows.size())) return nullptr;
    return &servers_[static_cast<size_t>(row)];
}

std::string LobbyRecentServers::rowText(const RecentServer& s) {
    const std::string where = s.address + ":" + std::to_string(s.port);
    return s.name.empty() ? where : s.name + "   " + where;
}

}  // namespace ic
