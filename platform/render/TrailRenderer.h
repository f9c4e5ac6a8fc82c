#pragma once
// A ribbon left behind a moving object while `emitting` is on: skid marks. Its points are kept
// in world space, so the ribbon stays where it was laid when the object drives on, when
// emitting stops, or when the object is moved elsewhere in the hierarchy. Old points fade out
// and expire after `lifetime` seconds of game time.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Color.h"

#include <deque>

namespace ic {

struct TrailPoint {
    Vec3 position;
    Vec3 normal;                 // the ribbon lies flat on the surface with this normal
    double time = 0;             // game time when it was laid
    bool startsSegment = false;  // not joined to the point before
};

class TrailRenderer : public Component {
    IC_COMPONENT(TrailRenderer)
public:
    bool emitting = true;
    float width = 0.25f;
    float lifetime = 30;        // seconds a point lasts
    float fadeTime = 8;         // the last seconds of a point's life, in which it fades out
    float minDistance = 0.25f;  // between recorded points
    Color color = Color(0.06f, 0.06f, 0.06f, 0.8f);
    float lift = 0.02f;  // above the object's position, against z-fighting with the road
    size_t maxPoints = 2000;
    // Removes the object once nothing is left to draw and emitting is off (a detached mark).
    bool destroyWhenEmpty = false;

    const std::deque<TrailPoint>& points() const { return points_; }
    void clear() { points_.clear(); }
    // Opacity of a point now, 0..1.
    float alphaOf(const TrailPoint& p) const;

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;
    void inspect(nlohmann::json& out) const override;

private:
    std::deque<TrailPoint> points_;
    bool wasEmitting_ = false;
};

}  // namespace ic
