#pragma once
// The multiplayer session's network manager: the vehicle templates players may drive, the
// add-player request that carries the chosen vehicle, and the server side that makes it at
// the next start position. One long-lived object named "ZRK_NetworkManager".
//
// Beyond the layer's manager it keeps what the lobby tells the player: that a join is under
// way, or why the last one failed or ended.

#include "platform/net/NetworkManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ic {

class ZRK_NetworkManager : public NetworkManager {
    IC_COMPONENT(ZRK_NetworkManager)

public:
    static constexpr const char* kObjectName = "ZRK_NetworkManager";
    // The template of the notice a server sends a client whose vehicle it cannot make.
    static constexpr const char* kRefusalTemplate = "VehicleRefusal";

    // The networked templates a player may drive; the vehicle number on the wire indexes it.
    std::vector<std::string> PlayerPrefabs;

    struct ChosenVehicleMessage {
        int32_t ChosenVehicle = 0;
        void serialize(NetWriter& w) const { w.write(ChosenVehicle); }  // packed unsigned 32-bit
        bool deserialize(NetReader& r) { return r.read(ChosenVehicle); }
    };

    void setNetworkPort(int port) { networkPort = port; }
    int getNetworkPort() const { return networkPort; }
    void setNetworkAddress(std::string address) { networkAddress = std::move(address); }
    const std::string& getNetworkAddress() const { return networkAddress; }
    bool isClientActive() const { return clientActive(); }

    // Host and join as the lobby starts them: the last message goes.
    bool startHostFromLobby();
    bool startClientFromLobby();

    // What the lobby shows: empty when there is nothing to say.
    std::string lobbyMessage() const;
    // Set by the server's notice when it could not make this client's vehicle.
    void vehicleRefused(int32_t vehicle, const std::string& reason);

    // How many add-player requests this server has turned down.
    int refusedRequests() const { return refusedRequests_; }

    void onClientConnect(NetworkConnection& conn) override;
    void onClientSceneChanged(NetworkConnection& conn) override;
    void onClientDisconnect(NetworkConnection& conn) override;
    void onServerConnect(NetworkConnection& conn) override;
    void onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader* extraMessage) override;
    void onServerDisconnect(NetworkConnection& conn) override;
    void onStopClient() override;

    const Fields* fields() const override;

private:
    void refuse(NetworkConnection& conn, int32_t vehicle, const std::string& reason);
    std::string endMessage(const NetworkConnection& conn) const;

    std::string message_;
    bool wasConnected_ = false;
    bool leavingOnPurpose_ = false;
    int refusedRequests_ = 0;
};

}  // namespace ic
