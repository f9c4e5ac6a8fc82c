#pragma once
// The town's time of day as its server chose it (the host in the lobby, or a dedicated server's
// --night), on a networked object that every process gets, late joiners with their first state.
// By night the sky is dark and the town's "NightLights" object (its street lamps) is on, on
// every copy; and each process switches on the headlights of its own player's car once per car,
// which every other copy then shows as it shows any switch of them.

#include "platform/net/NetworkBehaviour.h"

#include <cstdint>

namespace ic {

class TownTimeOfDay : public NetworkBehaviour {
    IC_COMPONENT(TownTimeOfDay)
    using Self = TownTimeOfDay;

public:
    static constexpr const char* kTemplate = "TownTimeOfDay";
    static constexpr const char* kNightLights = "NightLights";

    SyncVar<bool> night{this, &Self::OnNightChange};

    void onStartServer() override { apply(); }
    void onStartClient() override { apply(); }
    void update() override;
    void OnNightChange(bool value);

    const Fields* fields() const override;

private:
    void apply();
    uint32_t headlitCar_ = 0;  // the net id of the last own car whose lamps this switched on
};

}  // namespace ic
