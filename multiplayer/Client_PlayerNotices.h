#pragma once
// Tells the local player who comes, who goes and whose car blows up: "Ann joined", "Ann left",
// "Ann's car exploded", as notices of the town's UI. A player is an owner connection: a car
// that a respawn replaces keeps its player, and one that is gone without a successor for a
// moment means the player left. The players already in the town when this process arrives
// are not news.

#include "platform/core/Component.h"

#include <cstdint>
#include <map>
#include <string>

namespace ic {

class Client_Vehicle_UI;

class Client_PlayerNotices : public Component {
    IC_COMPONENT(Client_PlayerNotices)
public:
    Client_Vehicle_UI* Client_UI = nullptr;
    // A respawn's new car arrives with the old one's destroy; a player without a car for
    // longer than this has left.
    float LeaveGrace = 1.5f;  // s

    void update() override;

private:
    struct Player {
        std::string name;
        double lastSeen = 0;
        bool announced = false;  // joined, or here before us
    };
    std::map<int, Player> players_;       // by owner connection id
    std::map<uint32_t, int32_t> states_;  // each car's damage state as last seen
    bool arrived_ = false;                // our own car has been seen
};

}  // namespace ic
