#pragma once
// The player list (Tab, the PLAYERS button): every player in the town, each on a row of its own
// under the panel ("Row<netId>") with the player's colour, name, car, the car's damage state
// and the round trip to the server in milliseconds; the host's player marked, one's own row
// lit. In an online pursuit the panel grows a column for each player's score over the session.
// It follows the cars while it is open, so players who come and go appear and vanish.

#include "platform/core/Component.h"

#include <string>
#include <utility>
#include <vector>

namespace ic {

class Client_Vehicle_Manager;

class Client_PlayerList : public Component {
    IC_COMPONENT(Client_PlayerList)
public:
    GameObject* PlayerListPanel = nullptr;
    // The captions of the cars by template name, as the lobby shows them.
    std::vector<std::pair<std::string, std::string>> CarCaptions;
    GameObject* ScoreHeading = nullptr;  // shown, and the panel widened for it, in a pursuit
    float Width = 420;                   // reference units, without the score
    float ScoreWidth = 64;               // what the score's column adds
    float HeaderHeight = 44;
    float RowHeight = 34;        // as long as the rows fit MaxHeight
    float MaxHeight = 400;       // the panel never grows past this; rows get thinner instead
    float RefreshEvery = 0.25f;  // s

    void Toggle();
    bool shown() const;
    void update() override;
    const Operations* operations() const override;
    const Fields* fields() const override;

    static const char* stateName(int damageState);
    // Each row as the panel shows it: name, host, car, state, ping, score (empty in a free drive).
    std::vector<std::vector<std::string>> rows() const;

private:
    void refresh();
    GameObject& rowFor(const Client_Vehicle_Manager& car);
    std::string captionOf(const std::string& templateName) const;
    float refreshIn_ = 0;
};

}  // namespace ic
