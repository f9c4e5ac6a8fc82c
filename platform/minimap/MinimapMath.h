#pragma once
// Where a world position lands on a minimap: the map is centred on a point, turned so that a
// heading points up, and shows `range` metres from its centre to its nearer edge. Plain maths.

#include "platform/core/Math.h"
#include "platform/ui/UiTypes.h"

namespace ic::minimap {

struct MapFrame {
    Vec3 centre{};
    float headingDeg = 0;  // the world heading that points up on the map (0: +Z up)
    float range = 100;     // metres from the centre to the nearer edge
    ui::Rect rect{};       // the map on screen, pixels
};

struct MapPoint {
    Vec2 point{};         // on screen, pixels
    bool pinned = false;  // outside the map: held at its edge
};

// `inset` keeps pinned points that many pixels inside the edge (half an icon).
MapPoint project(const MapFrame& frame, Vec3 world, float inset = 0);

// An object's heading as drawn on the map: degrees clockwise from up.
float iconAngle(const MapFrame& frame, Vec3 objectForward);

}  // namespace ic::minimap
