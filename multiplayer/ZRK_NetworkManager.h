#pragma once
// The multiplayer session's network manager: the vehicle templates players may drive, the
// add-player request that carries the chosen vehicle, and the server side that makes it at
// the next start position. One long-lived object named "ZRK_NetworkManager".
//
// Beyond the layer's manager it keeps what the lobby tells the player: that a join is under
// way, or why the last one failed or ended; the last game this client played in, so that
// after a dropped connection the lobby can offer to go back with the same name and car. And it
// puts a new car only where no car stands: at the next start position in turn that is clear,
// or, when none is, as soon as one is.

#include "platform/core/Routine.h"
#include "platform/net/NetworkManager.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ic {

// Where the game in the town has rules of its own for a player's car (an online pursuit's
// roles), the server asks them which car a player gets and where it may start.
class PlayerPlacementRule {
public:
    virtual ~PlayerPlacementRule() = default;
    // The vehicle number the connection gets when it asks for `asked` (a number of the list).
    virtual int32_t vehicleFor(const NetworkConnection& conn, int32_t asked) = 0;
    // The start positions to try for the connection, best first; the first clear one is taken.
    virtual std::vector<GameObject*> startsFor(const NetworkConnection& conn,
                                               const std::vector<GameObject*>& starts) = 0;
};

// What the town is for: a free drive, or an online pursuit with rounds, roles and a score.
enum class TownMode { FreeDrive, Pursuit };
const char* townModeName(TownMode mode);

class ZRK_NetworkManager : public NetworkManager {
    IC_COMPONENT(ZRK_NetworkManager)

public:
    static constexpr const char* kObjectName = "ZRK_NetworkManager";
    // The template of the notice a server sends a client whose vehicle it cannot make.
    static constexpr const char* kRefusalTemplate = "VehicleRefusal";
    // The template of the other notices a server sends one player.
    static constexpr const char* kNoticeTemplate = "PlayerNotice";
    static constexpr const char* kWaitingForAStart = "Waiting for a free place to start...";
    // While no start position is clear: how often the server looks again, and tells the player again.
    static constexpr double kRetrySeconds = 0.5;
    static constexpr double kRetellSeconds = 5;

    // The networked templates a player may drive; the vehicle number on the wire indexes it.
    std::vector<std::string> PlayerPrefabs;
    // How near another car may stand to a start position that is clear: room for a car.
    float StartClearance = 6;
    // The shortest time between a player's own respawns, s. The quickest a player gets one is
    // the pause panel's respawn pressed the moment a car arrives: its explosion takes 3 s
    // before the ask goes out, so an honest ask never comes sooner after the car than that.
    float RespawnEvery = 2.5f;
    // The tags that the cars which can stand on a start position carry: players' and traffic.
    std::vector<std::string> CarTags = {"Player", "TrafficVehicle"};
    // The game a server runs in the town (the host's choice in the lobby, or a dedicated
    // server's --mode) and, in a pursuit, how long a round's clock runs (--round-seconds).
    TownMode Mode = TownMode::FreeDrive;
    float RoundSeconds = 180;
    // Set by the town's rules while they run on the server; nullptr: the cars as chosen, the
    // start positions in turn.
    PlayerPlacementRule* PlacementRule = nullptr;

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
    // Joins a server at `port` (one from the LAN list or the recent servers); `serverName` is
    // what the recent servers will call it (empty: its address).
    bool joinFromLobby(const std::string& address, int port, const std::string& serverName);
    // The player stopped the join before its game: no failure to report, nothing to go back to.
    void cancelJoin();

    // The game this client was last let into (the server ordered its scene).
    struct JoinedGame {
        std::string address;
        int port = 0;
        std::string serverName;
        std::string playerName;
        int32_t vehicle = 0;
    };
    const JoinedGame& lastGame() const { return lastGame_; }
    // The last game ended by a lost connection (not a refusal, a kick or the player leaving),
    // and no other join is under way: the lobby offers to go back.
    bool reconnectOffered() const { return reconnectOffered_ && !clientActive() && !serverActive(); }
    void showLobbyMessage(std::string message) { message_ = std::move(message); }
    // What the lobby says of a server of another version, and this game's own version.
    std::string versionMessage(const std::string& serverVersion) const;
    std::string gameVersion() const;

    // What the lobby shows: empty when there is nothing to say.
    std::string lobbyMessage() const;
    // Set by the server's notice when it could not make this client's vehicle.
    void vehicleRefused(int32_t vehicle, const std::string& reason);

    // How many add-player requests this server has turned down.
    int refusedRequests() const { return refusedRequests_; }

    // The next start position in turn with no car within StartClearance, leaving out the cars
    // in `leaving` (those a respawn replaces); nullptr when none is clear.
    GameObject* nextClearStartPosition(const std::vector<const GameObject*>& leaving = {});
    // The first of `starts` with no car within StartClearance, leaving out `leaving`; nullptr when none is.
    GameObject* firstClearStart(const std::vector<GameObject*>& starts,
                                const std::vector<const GameObject*>& leaving = {});
    // Server: replaces the connection's player in `slot` with a fresh vehicle number `vehicle`,
    // at the next clear start position, or as soon as one is clear.
    void respawnPlayer(NetworkConnection& conn, int slot, int32_t vehicle);
    // Server: a player's own ask for a fresh car, for `car`. Taken only for the connection's
    // current car, and no sooner than RespawnEvery after the car was made or the last ask was
    // taken: an ask that comes sooner waits for its time (the player's clock and the server's
    // need not agree, and an honest ask must not be lost), a second one meanwhile is refused,
    // as is an ask for any other car.
    void respawnAsked(NetworkConnection& conn, const GameObject& car, int slot, int32_t vehicle);
    // Server: shows `message` to that connection's player on its message line.
    void tellPlayer(NetworkConnection& conn, const std::string& message);
    // Players the server will place once a start position is clear, and whether one of them
    // is this connection's slot.
    size_t placementsWaiting() const { return waiting_.size(); }
    // (slot -1: any of its slots).
    bool waitingToPlace(const NetworkConnection& conn, int slot = -1) const;

    void onClientConnect(NetworkConnection& conn) override;
    void onClientSceneChanged(NetworkConnection& conn) override;
    void onClientDisconnect(NetworkConnection& conn) override;
    void onServerAddPlayer(NetworkConnection& conn, int playerSlot, NetReader* extraMessage) override;
    void onServerDisconnect(NetworkConnection& conn) override;
    void onStopClient() override;
    void onStopServer() override;

    const Fields* fields() const override;

private:
    // A vehicle to make for a connection's slot, replacing what the slot holds or not.
    struct Placement {
        int connectionId = 0;
        int slot = 0;
        int32_t vehicle = 0;
        bool replaces = false;
        double toldAt = 0;
    };
    void refuse(NetworkConnection& conn, int32_t vehicle, const std::string& reason);
    // Where the cars that could stand on a start position are, but for those in `leaving`.
    std::vector<Vec3> carsExcept(const std::vector<const GameObject*>& leaving) const;
    bool clearOf(const GameObject& start, const std::vector<Vec3>& cars) const;
    std::string endMessage(const NetworkConnection& conn) const;
    // Places it now if a start position is clear, else keeps it until one is.
    void place(NetworkConnection& conn, Placement placement);
    // False while no start position is clear; true once it is done (or can never be).
    bool tryPlace(const Placement& placement);
    Routine placeWhenClear();
    // An early ask for a fresh car, taken once the pace allows if the car is still the
    // connection's own then.
    Routine respawnWhenDue(int connectionId, uint64_t carId, int slot, int32_t vehicle, double wait);

    void clearForJoin();
    void enteredGame();

    std::string message_;
    bool wasConnected_ = false;
    bool inGame_ = false;  // the server ordered its scene on this connection
    std::string joiningName_;
    JoinedGame lastGame_;
    bool reconnectOffered_ = false;
    bool leavingOnPurpose_ = false;
    int refusedRequests_ = 0;
    std::vector<Placement> waiting_;
    // Server: when each connection's car was last made, or its last respawn asked for.
    std::map<int, double> lastCarAt_;
    std::set<int> respawnsDue_;  // connections whose early ask waits for its time
    bool placing_ = false;       // placeWhenClear runs
};

}  // namespace ic
