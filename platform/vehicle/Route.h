#pragma once
// A route through the level for cars that drive themselves: waypoints in world space (or, with
// none given, the positions of the object's children in order), open or a closed loop.

#include "platform/core/Component.h"
#include "platform/vehicle/RoutePath.h"

#include <vector>

namespace ic {

class Route : public Component {
    IC_COMPONENT(Route)
public:
    std::vector<Vec3> waypoints;
    bool loop = true;
    float spacing = 2;     // m between samples of the smoothed centre line
    float roadWidth = 10;  // m; a car further than half of it from the line is off the road

    // The smoothed centre line, built on first use; refresh() after moving waypoints.
    const RoutePath& path();
    void refresh() { built_ = false; }

    void inspect(nlohmann::json& out) const override;

private:
    RoutePath path_;
    bool built_ = false;
};

}  // namespace ic
