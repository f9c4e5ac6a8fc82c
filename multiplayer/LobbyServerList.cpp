/*
 * Polls a network browser while the panel is enabled and redraws the rows when its answers change.
 * onEnable creates the browser and onDisable destroys it. shown_ is the copy the rows were drawn
 * from, and server() reads that copy rather than the browser, so a row's index leads to the server
 * displayed on it.
 */
#include "multiplayer/LobbyServerList.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <nlohmann/json.hpp>

namespace ic {

const Fields* LobbyServerList::fields() const {
    static const Fields f = Fields::of<LobbyServerList>().computed("servers", [](const LobbyServerList& l) {
        nlohmann::json out = nlohmann::json::array();
        for (const LanServer& s : l.shown_)
            out.push_back({{"name", s.info.name},
                           {"address", s.address},
                           {"port", s.info.gamePort},
                           {"players", s.info.players},
                           {"maxPlayers", s.info.maxPlayers},
                           {"night", s.info.night},
                           {"version", s.info.version},
                           {"compatible", l.compatible(s)}});
        return out;
    });
    return &f;
}

void LobbyServerList::onEnable() {
    NetworkService& net = NetworkService::of(engine());
    version_ = net.settings().gameVersion;
    browser_ = std::make_unique<LanBrowser>(engine().log(), net.settings().discoveryPort,
                                            net.settings().discoverOnNetwork);
    // Drawn at once with an empty list, so rows left from the last time the panel was open
    // disappear before the first poll.
    shown_.clear();
    show();
}

void LobbyServerList::onDisable() { browser_.reset(); }

void LobbyServerList::update() {
    if (!browser_) return;
    // Unscaled time keeps the polling at its normal pace when game time is slowed or stopped.
    browser_->poll(engine().time().unscaledTime());
    const auto& now = browser_->servers();
    auto same = [](const LanServer& a, const LanServer& b) { return a.address == b.address && a.info == b.info; };
    // The sizes are compared first because std::equal reads as many entries of shown_ as now has.
    // Order counts, and so does a changed player count.
    if (now.size() == shown_.size() && std::equal(now.begin(), now.end(), shown_.begin(), same)) return;
    shown_ = now;
    show();
}

void LobbyServerList::show() {
    for (size_t i = 0; i < Rows.size(); ++i) {
        ui::Button* row = Rows[i];
        const bool used = i < shown_.size();
        row->gameObject().setActive(used);
        if (!used) continue;
        if (auto* label = row->getComponentInChildren<ui::Label>()) label->text = rowText(shown_[i]);
        // Both cases set the alpha, since a row dimmed for one server may later show a compatible
        // one. A dimmed row stays active and server() still returns its entry.
        row->normalColor = compatible(shown_[i]) ? row->normalColor.withAlpha(1) : row->normalColor.withAlpha(0.45f);
    }
    if (EmptyText) EmptyText->gameObject().setActive(shown_.empty());
}

const LanServer* LobbyServerList::server(int row) const {
    if (row < 0 || row >= static_cast<int>(shown_.size()) || row >= static_cast<int>(Rows.size())) return nullptr;
    return &shown_[static_cast<size_t>(row)];
}

// The strings must match exactly: "1.2" and "1.2.0" count as different versions.
bool LobbyServerList::compatible(const LanServer& s) const { return s.info.version == version_; }

std::string LobbyServerList::rowText(const LanServer& s) const {
    // For example "Town   3/8   NIGHT   v1.2", with the note added when the versions differ.
    std::string text = s.info.name + "   " + std::to_string(s.info.players) + "/" + std::to_string(s.info.maxPlayers) +
                       "   " + (s.info.night ? "NIGHT" : "DAY") + "   v" + s.info.version;
    if (!compatible(s)) text += " (other version)";
    return text;
}

}  // namespace ic
