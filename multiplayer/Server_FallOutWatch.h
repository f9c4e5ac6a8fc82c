#pragma once
// The server's watch over the players' cars: a car that has left the town, into one of its
// fall-out volumes or anywhere below its streets, is put back at a start position, as after a
// wreck, and its player is told why. One per town, on the server only.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <vector>

namespace ic {

class ZRK_NetworkManager;

class Server_FallOutWatch : public Component {
    IC_COMPONENT(Server_FallOutWatch)

public:
    static constexpr const char* kFellOut = "You fell out of the town.";

    // Trigger boxes a car that left the town falls into.
    std::vector<GameObject*> FallOutVolumes;
    // A car lower than this, anywhere, has fallen through or off the town.
    float StreetLevel = -1;
    // The box a car can be in at all, the fall-out volumes included: what a client reports of
    // its car beyond it is no motion of a car (Server_MotionCheck).
    Vec3 TownMin{-1e4f, -1e4f, -1e4f};
    Vec3 TownMax{1e4f, 1e4f, 1e4f};

    void fixedUpdate() override;
    bool hasFallen(Vec3 position) const;

    int carsPutBack() const { return carsPutBack_; }
    const Fields* fields() const override;

private:
    ZRK_NetworkManager* manager();
    int carsPutBack_ = 0;
    uint64_t managerObject_ = 0;  // the id of the manager's object, once found
};

}  // namespace ic
