#pragma once
// Put by the pursuit's referee on the server's copy of the getaway's car: it hands each contact
// of the car, as the server's physics sees it, to the referee, which judges whether it was a
// police car's ram.

#include "platform/core/Component.h"

#include <cstdint>

namespace ic {

class Server_PursuitContact : public Component {
    IC_COMPONENT(Server_PursuitContact)
public:
    uint64_t Referee = 0;  // the object id of the referee's object

    void onCollisionEnter(const Collision& collision) override;
};

}  // namespace ic
