#include "multiplayer/ZRK_NetworkManager.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"

namespace ic {

const Fields* ZRK_NetworkManager::fields() const {
    static const Fields f = Fields::of<ZRK_NetworkManager>()
                                .field("PlayerPrefabs", &ZRK_NetworkManager::PlayerPrefabs)
                                .computed("networkPort", [](const ZRK_NetworkManager& m) { return m.networkPort(); })
                                .computed("networkAddress", [](const ZRK_NetworkManager& m) { return m.networkAddress(); })
                                .computed("lobbyMessage", [](const ZRK_NetworkManager& m) { return m.lobbyMessage(); });
    return &f;
}

bool ZRK_NetworkManager::startHost() {
    message_ = "Hosting is not available in this build";
    engine().log().error("ZRK_NetworkManager: no network layer in this build");
    return false;
}

bool ZRK_NetworkManager::startClient() {
    message_ = "Joining is not available in this build";
    engine().log().error("ZRK_NetworkManager: no network layer in this build");
    return false;
}

void ZRK_NetworkManager::stopClient() {}

}  // namespace ic
