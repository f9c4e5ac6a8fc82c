/*
 * Publishes the owner's round trip and host flag through two SyncVars, written on the server at
 * spawn and then each time the refresh interval runs out.
 */
#include "multiplayer/Client_PlayerLink.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkManager.h"

#include <cmath>

namespace ic {

void Client_PlayerLink::onStartServer() { refresh(); }

void Client_PlayerLink::update() {
    if (!isServer() || engine().time().unscaledTime() < refreshAt_) return;
    refresh();
}

void Client_PlayerLink::refresh() {
    // Rearmed before the owner test, so a car without a connection also waits a full interval for
    // its next try.
    refreshAt_ = engine().time().unscaledTime() + RefreshInterval;
    NetworkConnection* owner = connectionToClient();
    if (!owner) return;
    syncHostPlayer = owner->isLocal();
    double rtt = owner->roundTripMs();
    // Any negative reading becomes -1, while 0.4 ms rounds to 0 and still counts as measured.
    syncPingMs = rtt < 0 ? -1 : static_cast<int32_t>(std::lround(rtt));
}

const Fields* Client_PlayerLink::fields() const {
    static const Fields f = Fields::of<Self>()
                                .computed("pingMs", [](const Self& s) { return s.syncPingMs.get(); })
                                .computed("hostPlayer", [](const Self& s) { return s.syncHostPlayer.get(); });
    return &f;
}

}  // namespace ic
