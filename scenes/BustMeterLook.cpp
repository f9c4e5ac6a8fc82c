/*
 * Builds the meshes and unlit materials of a bust meter in one call, then attaches them to stop
 * and marker objects as renderers that cast no shadow. The look holds shared pointers, so one look
 * can serve a whole row of stops.
 */
#include "scenes/BustMeterLook.h"

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "platform/render/kit/Kit.h"

namespace ic {

namespace {

std::shared_ptr<Material> glow(Engine& e, const char* key, Color color) {
    auto m = kit::sharedMaterial(e, key, color);
    m->emissive = color;
    m->unlit = true;
    return m;
}

}  // namespace

BustMeterLook bustMeterLook(Engine& e) {
    BustMeterLook look;
    MeshBuilder dot("bust_stop");
    dot.box({}, {0.32f, 0.32f, 0.32f});
    look.stop = dot.build();
    MeshBuilder arrow("bust_marker");
    // The raised centre lets a marker object share a stop's position and still stand over it.
    arrow.box({0, 0.42f, 0}, {0.3f, 0.5f, 0.3f});
    look.marker = arrow.build();
    look.stopGlow = glow(e, "bust_stop", Color::hex(0xF2F2F2));
    look.lastStopGlow = glow(e, "bust_stop_last", Color::hex(0xFF3B30));
    look.markerGlow = glow(e, "bust_marker", Color::hex(0x2F7BFF));
    return look;
}

void showAsBustStop(GameObject& stop, const BustMeterLook& look, bool last) {
    // The last stop differs only in its material; the mesh is the same.
    stop.addComponent<MeshRenderer>(look.stop, last ? look.lastStopGlow : look.stopGlow).castShadows = false;
}

void showAsBustMarker(GameObject& marker, const BustMeterLook& look) {
    marker.addComponent<MeshRenderer>(look.marker, look.markerGlow).castShadows = false;
}

}  // namespace ic
