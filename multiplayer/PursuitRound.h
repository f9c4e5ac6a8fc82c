#pragma once
// The state of an online pursuit's round, on a networked object (template "PursuitRound") that
// the server makes when the town starts in pursuit and every process gets, late joiners with
// their first state. Only the server sets it (Server_PursuitReferee decides everything); every
// other copy shows it through the hooks, which count the changes for the views of the round
// (Client_PursuitHud, Client_RoundEndPanel, Client_PursuitMeter) to pick up.
//
// Phases: "waiting" (fewer than two players), "headstart" (the getaway drives off, the police
// stand at their starts), "running" (the clock runs, the meter fills and drains), "ended"
// (the round-end panel, until the next round). `timeLeft` is what is left of the phase: the
// head start, the round's clock, or the panel's time before the next round.
//
// Each process holds its own car where the round says so: police during the head start,
// everybody while the round-end panel is up.

#include "platform/net/NetworkBehaviour.h"

#include <cstdint>
#include <string>

namespace ic {

class Engine;

class PursuitRound : public NetworkBehaviour {
    IC_COMPONENT(PursuitRound)
    using Self = PursuitRound;

public:
    static constexpr const char* kTemplate = "PursuitRound";
    static constexpr const char* kWaiting = "waiting";
    static constexpr const char* kHeadStart = "headstart";
    static constexpr const char* kRunning = "running";
    static constexpr const char* kEnded = "ended";
    static constexpr const char* kPolice = "police";
    static constexpr const char* kGetaway = "getaway";
    static constexpr const char* kNobody = "none";

    // ---- replicated, in this order ----
    SyncVar<std::string> phase{this, std::string(kWaiting), &Self::OnPhase};
    SyncVar<float> timeLeft{this, &Self::OnTimeLeft};
    SyncVar<uint32_t> getawayNetId{this, &Self::OnGetawayNetId};
    SyncVar<float> bustMeter{this, &Self::OnBustMeter};  // 0 to 1
    SyncVar<std::string> winner{this, std::string(kNobody), &Self::OnWinner};
    // How the round ended: "busted", "escaped", "wrecked", "left", "no police"; and the
    // sentence the round-end panel shows for it.
    SyncVar<std::string> how{this, &Self::OnHow};
    SyncVar<std::string> endText{this, &Self::OnEndText};
    // Police cars near the getaway, for the getaway's HUD.
    SyncVar<int32_t> policeNear{this, &Self::OnPoliceNear};
    SyncVar<int32_t> round{this, &Self::OnRound};  // 1 for the first round
    SyncVar<float> roundSeconds{this, &Self::OnRoundSeconds};

    // The round of this process's town, or nullptr in a free drive.
    static PursuitRound* of(Engine& engine);

    // The role of the car with this net id: "getaway", "police", or "" while no round has begun.
    std::string roleOf(uint32_t carNetId) const;
    bool between() const { return phase.get() == kWaiting; }
    // The car of this net id may not drive now (a police car in the head start, any car while
    // the round-end panel shows).
    bool holds(uint32_t carNetId) const;

    // Bumped by every hook: the views refresh what depends on more than a frame's clock.
    uint64_t changes() const { return changes_; }

    void onStartServer() override { nameForScripts(); }
    void onStartClient() override;
    void update() override;
    const Fields* fields() const override;

    void OnPhase(std::string value);
    void OnTimeLeft(float value);
    void OnGetawayNetId(uint32_t value);
    void OnBustMeter(float value);
    void OnWinner(std::string value);
    void OnHow(std::string value);
    void OnEndText(std::string value);
    void OnPoliceNear(int32_t value);
    void OnRound(int32_t value);
    void OnRoundSeconds(float value);

private:
    // One round per town: under a name of its own rather than its net id's, on every process.
    void nameForScripts();
    // Holds or frees this process's own car as the round says.
    void holdOwnCar();
    uint64_t changes_ = 0;
};

}  // namespace ic
