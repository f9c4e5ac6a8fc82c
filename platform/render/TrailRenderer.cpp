/*
 * Records the path of a moving object as a queue of timed points, oldest first. Each late update
 * drops expired points from the front, then may add one at the back; alphaOf() works out a point's
 * opacity from its age when asked. The renderer knows the trail only between onEnable() and
 * onDisable().
 */
#include "platform/render/TrailRenderer.h"

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic {

// With lifetime 30 and fadeTime 8, a point 26 seconds old has 4 left and gets 0.5. A fadeTime of
// zero or less skips the division and the point vanishes at once when it expires.
float TrailRenderer::alphaOf(const TrailPoint& p) const {
    double left = lifetime - (engine().time().time() - p.time);
    if (left <= 0) return 0;
    if (fadeTime <= 0 || left >= fadeTime) return 1;
    return static_cast<float>(left / fadeTime);
}

void TrailRenderer::lateUpdate() {
    double now = engine().time().time();
    while (!points_.empty() && now - points_.front().time >= lifetime) {
        points_.pop_front();
        // The new front has lost its predecessor, so it must not be joined to it.
        if (!points_.empty()) points_.front().startsSegment = true;
    }
    if (emitting) {
        Vec3 at = transform().position();
        Vec3 normal = transform().up();
        // The first point after a pause or an emptied queue ignores minDistance and starts its own
        // segment, so no ribbon bridges the gap.
        bool fresh = !wasEmitting_ || points_.empty();
        if (fresh || distance(points_.back().position, at) >= minDistance) {
            points_.push_back({at, normal, now, fresh});
            if (points_.size() > std::max<size_t>(2, maxPoints)) {
                points_.pop_front();
                points_.front().startsSegment = true;
            }
        }
    }
    wasEmitting_ = emitting;
    if (destroyWhenEmpty && !emitting && points_.empty() && !gameObject().destroyed()) engine().destroy(gameObject());
}

void TrailRenderer::onEnable() {
    if (auto* r = engine().service<Renderer>()) r->attach(this);
}

void TrailRenderer::onDisable() {
    wasEmitting_ = false;  // an object switched off and on again starts a new mark
    if (auto* r = engine().service<Renderer>()) r->detach(this);
}

void TrailRenderer::inspect(nlohmann::json& out) const {
    out["emitting"] = emitting;
    out["points"] = points_.size();
}

}  // namespace ic
