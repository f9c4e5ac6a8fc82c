#include "platform/minimap/MinimapMath.h"

#include <algorithm>
#include <cmath>

namespace ic::minimap {

MapPoint project(const MapFrame& f, Vec3 world, float inset) {
    Vec3 d = world - f.centre;
    float a = f.headingDeg * kDegToRad;
    // Into the map's frame: x to the right of the heading, z along it.
    float x = d.x * std::cos(a) - d.z * std::sin(a);
    float z = d.x * std::sin(a) + d.z * std::cos(a);
    float half = 0.5f * std::min(f.rect.w, f.rect.h);
    float perMetre = f.range > 0 ? half / f.range : 0;
    float px = x * perMetre, py = -z * perMetre;  // screen y runs down
    float hx = 0.5f * f.rect.w - inset, hy = 0.5f * f.rect.h - inset;
    MapPoint out;
    float over = std::max(std::fabs(px) / std::max(1e-3f, hx), std::fabs(py) / std::max(1e-3f, hy));
    if (over > 1) {
        // Slide it back along the line from the centre, so it sits on the edge in its direction.
        px /= over;
        py /= over;
        out.pinned = true;
    }
    Vec2 c = f.rect.center();
    out.point = {c.x + px, c.y + py};
    return out;
}

float iconAngle(const MapFrame& f, Vec3 forward) {
    float heading = std::atan2(forward.x, forward.z) * kRadToDeg;
    return heading - f.headingDeg;
}

}  // namespace ic::minimap
