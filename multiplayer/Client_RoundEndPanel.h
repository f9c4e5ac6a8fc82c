#pragma once
// The round-end panel of an online pursuit, on every player's screen while the round's "ended"
// phase lasts: who won and how, each player's score over the session (busts taken part in,
// rounds escaped, time as the getaway, points), best first, one row each ("Row<netId>", with
// the labels Name, Role, Busts, Escapes, Time and Score), and when the next round begins. On
// the town's UI canvas; the panel object itself is shown and hidden.

#include "platform/core/Component.h"

#include <string>
#include <vector>

namespace ic {

class Client_Vehicle_Manager;
class PursuitRound;
namespace ui {
class Label;
}

class Client_RoundEndPanel : public Component {
    IC_COMPONENT(Client_RoundEndPanel)
public:
    // A row's labels, left to right, in reference units from the rows' left edge, with the
    // heading the panel shows over each.
    struct Column {
        const char* name;
        const char* heading;
        float x, width;
        bool alignRight;
    };
    static const std::vector<Column>& columns();

    GameObject* RoundEndPanel = nullptr;
    ui::Label* WinnerText = nullptr;
    ui::Label* HowText = nullptr;
    ui::Label* NextRoundText = nullptr;
    GameObject* ScoreRows = nullptr;  // the rows' parent, under the panel
    float RowHeight = 34;             // reference units
    float RefreshEvery = 0.25f;       // s

    void update() override;
    const Fields* fields() const override;

    // The panel's heading for a winner and how the round ended.
    static std::string winnerHeading(const std::string& winner, const std::string& how);
    // "1:05" for 65 seconds.
    static std::string minutes(int seconds);

private:
    void refresh(const PursuitRound& round);
    GameObject& rowFor(const Client_Vehicle_Manager& car);
    float refreshIn_ = 0;
};

}  // namespace ic
