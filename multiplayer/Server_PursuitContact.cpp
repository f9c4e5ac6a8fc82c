/*
 * Passes each collision of its car to the referee, looked up anew by object id every time, so a
 * contact does nothing once the referee is gone.
 */
#include "multiplayer/Server_PursuitContact.h"

#include "multiplayer/Server_PursuitReferee.h"
#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/GameObject.h"

namespace ic {

void Server_PursuitContact::onCollisionEnter(const Collision& collision) {
    if (!collision.other) return;
    GameObject* holder = engine().findById(Referee);
    if (auto* referee = holder ? holder->getComponent<Server_PursuitReferee>() : nullptr)
        referee->carContact(gameObject(), *collision.other);
}

}  // namespace ic
