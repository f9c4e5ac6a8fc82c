#pragma once
// The lobby's list of games on the local network: a row button per server that answers the
// list's broadcast (name, players, day or night, version), kept up to date as the answers come
// and go. A tap on a row joins it through the menu, which refuses a server of another version.

#include "platform/core/Component.h"
#include "platform/net/LanBrowser.h"

#include <memory>
#include <string>
#include <vector>

namespace ic {

namespace ui {
class Button;
class Label;
}  // namespace ui

class LobbyServerList : public Component {
    IC_COMPONENT(LobbyServerList)
public:
    // ServerListPanel/Server<n>, set by the scene; a server past the last row is not shown.
    std::vector<ui::Button*> Rows;
    // What the panel says while no server answers.
    ui::Label* EmptyText = nullptr;
    static constexpr const char* kLooking = "Looking for games on your network...";

    void onEnable() override;
    void onDisable() override;
    void update() override;
    const Fields* fields() const override;

    // The server on a row, or nullptr.
    const LanServer* server(int row) const;
    // Whether this game can play on that server.
    bool compatible(const LanServer& s) const;
    // A row's text: the name first, then players, time of day and version.
    std::string rowText(const LanServer& s) const;

private:
    void show();

    std::unique_ptr<LanBrowser> browser_;
    std::vector<LanServer> shown_;
    std::string version_;
};

}  // namespace ic
