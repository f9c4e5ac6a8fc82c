/*
 * Serves both ends of one spawned object: the server starts a timer that ends in its removal, and
 * the owning client, on gaining authority, hands the replicated number and reason to its network
 * manager.
 */
#include "multiplayer/Client_VehicleRefusal.h"

#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"

namespace ic {

const Fields* Client_VehicleRefusal::fields() const {
    static const Fields f = Fields::of<Client_VehicleRefusal>()
                                .computed("RefusedVehicle",
                                          [](const Client_VehicleRefusal& c) { return c.RefusedVehicle.get(); })
                                .computed("Reason", [](const Client_VehicleRefusal& c) { return c.Reason.get(); });
    return &f;
}

void Client_VehicleRefusal::onStartServer() { startRoutine(expire()); }

Routine Client_VehicleRefusal::expire() {
    co_await WaitSeconds{kLifetimeSeconds};
    if (NetworkManager* manager = networkManager()) manager->unspawnAndDestroy(gameObject());
}

void Client_VehicleRefusal::onStartAuthority() {
    // Keeps a repeated call from reporting twice. The flag is set before the cast, so a manager of
    // another type uses up the one attempt too.
    if (told_) return;
    told_ = true;
    if (auto* manager = dynamic_cast<ZRK_NetworkManager*>(networkManager()))
        manager->vehicleRefused(RefusedVehicle, Reason);
}

}  // namespace ic
