#pragma once
// The rules of an online pursuit, on the server only: it makes the networked PursuitRound and
// decides everything in it from the cars' positions and contacts as the server sees them.
//
//   waiting    fewer than two players: nobody has a role;
//   headstart  a round begins: everyone gets a fresh car at a start, the next player in turn
//              as the getaway in the muscle car at the front, the others as police in their
//              own police cars well behind it; the police stand while the getaway drives off
//              (a police car found far from its start at the end is put back);
//   running    the clock runs; police close to the getaway fill its bust meter, rams move it
//              on a stop (or bust a slow getaway at once), and it drains with nobody near. A
//              full meter or a wrecked getaway is a police win, the clock running out the
//              getaway's; a getaway who leaves, or the last police player leaving, ends it with
//              no contest;
//   ended      the round-end panel on every process, then the next round.
//
// The score of each player (busts taken part in, rounds escaped, time as the getaway) lasts the
// session and goes onto whichever car the player drives. Players who join during a round are
// police, at a start away from the getaway. Nothing a client sends sets any of it.

#include "multiplayer/PursuitBustMeter.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Math.h"
#include "platform/net/NetworkBehaviour.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ic {

class Client_Vehicle_Manager;
class PursuitRound;

class Server_PursuitReferee : public NetworkBehaviour, public PlayerPlacementRule {
    IC_COMPONENT(Server_PursuitReferee)

public:
    static constexpr const char* kObjectName = "Server_PursuitReferee";
    static constexpr const char* kJumpedStart = "You left your start before the getaway's head start was over.";

    // ---- tuning, set with the scene --------------------------------------------------------
    float HeadStartSeconds = 5;
    float ResultSeconds = 8;          // the round-end panel, before the next round
    float CloseDistance = 12;         // m: police this near the getaway fill its meter
    float NearDistance = 60;          // m: the getaway's HUD counts the police this near
    float PoliceStartClearance = 40;  // m a police car starts from the getaway at least
    float RamEvery = 1;               // s: one police car's contacts within this are one ram
    float RamCredit = 3;              // s a ram earns its driver a share of the bust
    float JumpedStartSlack = 8;       // m a held police car may have rolled
    int32_t GetawayVehicle = 3;       // the muscle car, in the manager's list
    std::vector<int32_t> PoliceVehicles = {0, 1, 2};
    BustMeterSettings Meter;

    void start() override;
    void onDestroy() override;
    void fixedUpdate() override;

    // ---- the manager asks, when it places a car --------------------------------------------
    int32_t vehicleFor(const NetworkConnection& conn, int32_t asked) override;
    std::vector<GameObject*> startsFor(const NetworkConnection& conn, const std::vector<GameObject*>& starts) override;

    // Server_PursuitContact on the getaway's car: a contact of `car` with `other` began.
    void carContact(GameObject& car, GameObject& other);

    const Fields* fields() const override;

    // Rounds ended by each outcome since the server started.
    int policeWins() const { return policeWins_; }
    int getawayWins() const { return getawayWins_; }
    int noContests() const { return noContests_; }

private:
    struct Player {
        int order = 0;              // when the player first had a car: the rotation's order
        int32_t policeVehicle = 0;  // the police car the player last chose
        int busts = 0, escapes = 0;
        double getawaySeconds = 0;
        double lastRamAt = -1e9;
        std::string name;  // as its cars said it last
    };
    struct Present {
        NetworkConnection* conn;
        GameObject* car;  // nullptr while a car is being placed
    };

    bool setUp();
    ZRK_NetworkManager* manager() const;
    Player& player(int connectionId);
    std::vector<Present> presentPlayers();
    GameObject* carOf(int connectionId) const;
    Client_Vehicle_Manager* managerOf(GameObject* car) const;
    std::string nameOf(int connectionId) const;

    void beginRound(const std::vector<Present>& present);
    void headStart(float dt);
    void running(float dt, const std::vector<Present>& present);
    void ended(float dt, const std::vector<Present>& present);
    void endRound(const char* winner, const char* how, const std::string& text);
    void backToWaiting();
    void putBackJumpedStarts();
    void creditBust();
    void writeScores(const std::vector<Present>& present);
    void watchGetawayContacts();
    float getawayKmh() const;

    PursuitRound* round_ = nullptr;
    uint64_t roundObject_ = 0;  // the round's object id, to notice it gone
    bool setUp_ = false;
    PursuitBustMeter meter_;
    std::map<int, Player> players_;  // by connection id
    int nextOrder_ = 0;
    int lastGetawayOrder_ = -1;
    int getaway_ = -1;                 // the getaway's connection id in this round
    bool placingRound_ = false;        // the round's starting cars are being placed
    std::map<uint32_t, Vec3> heldAt_;  // police cars by net id: where the head start found them
    std::map<int, double> rammedAt_;   // police by connection id: their last ram this round
    int policeWins_ = 0, getawayWins_ = 0, noContests_ = 0;
    double roundClock_ = 0;  // s the running phase has run
};

}  // namespace ic
