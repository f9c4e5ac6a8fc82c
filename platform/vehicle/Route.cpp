/*
 * Builds the route's path lazily from the waypoints or the children's positions and caches it
 * until refresh().
 */
#include "platform/vehicle/Route.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

namespace ic {

const RoutePath& Route::path() {
    if (built_) return path_;
    std::vector<Vec3> points = waypoints;
    if (points.empty())
        for (GameObject* child : gameObject().children()) points.push_back(child->transform().position());
    path_ = RoutePath(points, loop, spacing);
    // Set even when the path came out empty, so the error below is logged once per build, not on
    // each call.
    built_ = true;
    if (path_.empty())
        engine().log().error("Route '{}': needs at least two distinct waypoints (has {})", gameObject().path(),
                             points.size());
    return path_;
}

void Route::inspect(nlohmann::json& out) const {
    // Does not trigger a build: the length reads 0 until path() has run.
    out["routeLength"] = built_ ? path_.length() : 0.0f;
    out["routeLoop"] = loop;
    auto& points = out["waypoints"] = nlohmann::json::array();
    for (Vec3 w : waypoints) points.push_back({w.x, w.y, w.z});
}

}  // namespace ic
