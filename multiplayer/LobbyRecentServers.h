#pragma once
// The lobby's recent servers: a row button per server this player last joined (from the
// store, newest first); a tap joins it again through the menu.

#include "multiplayer/RecentServers.h"
#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace ic {

namespace ui {
class Button;
class Label;
}  // namespace ui

class LobbyRecentServers : public Component {
    IC_COMPONENT(LobbyRecentServers)
public:
    // RecentServersPanel/Recent<n>, set by the scene.
    std::vector<ui::Button*> Rows;
    // What the panel says before the first join.
    ui::Label* EmptyText = nullptr;

    void onEnable() override;
    const Fields* fields() const override;

    const RecentServer* server(int row) const;
    static std::string rowText(const RecentServer& s);

private:
    std::vector<RecentServer> servers_;
};

}  // namespace ic
