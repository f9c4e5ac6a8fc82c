#pragma once
// The multiplayer session's network manager: the vehicle templates players may drive, the
// add-player request that carries the chosen vehicle, and the server side that makes it.
// One long-lived object named "ZRK_NetworkManager" that survives every scene load.
//
// TODO: until the network layer lands this is a stand-in that owns no sockets: hosting and
// joining only report that the network is missing.

#include "platform/core/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ic {

class ZRK_NetworkManager : public Component {
    IC_COMPONENT(ZRK_NetworkManager)
public:
    static constexpr const char* kObjectName = "ZRK_NetworkManager";

    // The templates a player may drive, by registered name; the vehicle number on the wire
    // indexes this list.
    std::vector<std::string> PlayerPrefabs;

    struct ChosenVehicleMessage {
        int32_t ChosenVehicle = 0;
    };

    void setNetworkPort(int port) { port_ = port; }
    int networkPort() const { return port_; }
    void setNetworkAddress(std::string address) { address_ = std::move(address); }
    const std::string& networkAddress() const { return address_; }

    bool startHost();
    bool startClient();
    void stopClient();
    bool isClientActive() const { return false; }

    // What the lobby shows: empty when all is well.
    std::string lobbyMessage() const { return message_; }

    const Fields* fields() const override;

private:
    int port_ = 7777;
    std::string address_ = "localhost";
    std::string message_;
};

}  // namespace ic
