/*
 * Shows one message from the server on its owner's screen, once. The server starts the timed
 * removal when the object spawns; the owner's copy finds the in-game UI and shows the text when it
 * gains authority.
 */
#include "multiplayer/Client_PlayerNotice.h"

#include "multiplayer/Client_Vehicle_UI.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/net/NetworkManager.h"

namespace ic {

const Fields* Client_PlayerNotice::fields() const {
    static const Fields f = Fields::of<Client_PlayerNotice>().computed("Message", [](const Client_PlayerNotice& n) {
        return n.Message.get();
    });
    return &f;
}

void Client_PlayerNotice::onStartServer() { startRoutine(expire()); }

Routine Client_PlayerNotice::expire() {
    co_await WaitSeconds{kLifetimeSeconds};
    if (NetworkManager* manager = networkManager()) manager->unspawnAndDestroy(gameObject());
}

void Client_PlayerNotice::onStartAuthority() {
    if (shown_) return;
    // Set before the UI is looked up, so a second grant of authority neither repeats the message
    // nor retries after a missing UI.
    shown_ = true;
    GameObject* ui = engine().find("Client_UI");
    auto* clientUi = ui ? ui->getComponent<Client_Vehicle_UI>() : nullptr;
    if (!clientUi) {
        engine().log().warning("Client_PlayerNotice: no in-game UI to show '{}' on", Message.get());
        return;
    }
    clientUi->ShowMessageToPlayer(Message, "TopCenter", kShowSeconds, kFontSize);
}

}  // namespace ic
