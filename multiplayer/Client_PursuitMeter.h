#pragma once
// The getaway's bust meter over its car in an online pursuit, as the single-player meter rides
// over a criminal car: seven stops in a row that never turns with the car, and a marker that
// stands one step before the first while the meter is empty and on the last when it is full,
// moved as the round's meter fills and drains. Shown on every process with a screen while a
// round has a getaway car, but for the getaway's own (its driver reads the meter on the HUD;
// over the car it would fill the chase camera's view). The object stays active; its children
// are shown and hidden.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <vector>

namespace ic {

class Client_PursuitMeter : public Component {
    IC_COMPONENT(Client_PursuitMeter)
public:
    std::vector<GameObject*> Stops;  // the seven stops, first to last, in the meter's frame
    GameObject* Marker = nullptr;
    Vec3 Offset{0, 3.1f, 0};   // over the car's origin
    float FirstStopX = -1.5f;  // the meter's frame: where the first stop stands...
    float StopSpacing = 0.5f;  // ...and how far apart the stops are

    void lateUpdate() override;
    const Fields* fields() const override;

    // Where the marker stands along the row for a meter of 0 to 1.
    float markerX(float meter) const;

private:
    void showParts(bool on);
    bool shown_ = false;
};

}  // namespace ic
