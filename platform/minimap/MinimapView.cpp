/*
 * Draws a map of the surroundings of a followed object, with icons over an optional top-down
 * camera picture. lateUpdate rescans for items now and then and moves the camera; draw then lays
 * icons and border on top. Both the camera and the icons take their centre and heading from
 * frame(), which keeps terrain and markers aligned. Other objects are held as ids, with 0 for
 * none, and looked up again at each use, so one that can't be found is skipped.
 */
#include "platform/minimap/MinimapView.h"

#include "platform/core/Engine.h"
#include "platform/minimap/MinimapItem.h"
#include "platform/render/Camera.h"
#include "platform/ui/Painter.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
constexpr const char* kCameraName = "MinimapCamera";
constexpr float kGatherEvery = 0.5f;  // s
}  // namespace

void MinimapView::setFollow(GameObject* object) { followId_ = object ? object->id() : 0; }

GameObject* MinimapView::follow() const { return followId_ ? engine().findById(followId_) : nullptr; }

// An inactive camera counts as none, which makes draw paint a plain background instead.
GameObject* MinimapView::cameraObject() const {
    GameObject* o = cameraId_ ? engine().findById(cameraId_) : nullptr;
    return o && o->activeInHierarchy() ? o : nullptr;
}

void MinimapView::awake() { raycastTarget = false; }

// The camera rides as a child of the map's element, so it comes, goes and dies with the map.
void MinimapView::shown() {
    if (!showTerrain) return;
    // Looked up directly rather than through cameraObject(), so an existing but inactive camera is
    // reused and no second one is created.
    GameObject* cam = cameraId_ ? engine().findById(cameraId_) : nullptr;
    if (!cam) {
        cam = &engine().createObject(kCameraName, &gameObject());
        auto& c = cam->addComponent<Camera>();
        c.orthographic = true;
        c.depth = 50;
        c.clear = CameraClear::SolidColor;
        c.background = background.withAlpha(1);
        c.fog = false;
        c.nearClip = 1;
        // The camera sits cameraHeight above the followed point, so this reaches 200 units below
        // it.
        c.farClip = cameraHeight + 200;
        c.cullingMask = cameraMask;
        cameraId_ = cam->id();
    }
    // Makes the next lateUpdate gather at once instead of waiting out the interval.
    gatherIn_ = 0;
    placeCamera();
}

void MinimapView::hidden() {}

void MinimapView::onDestroy() { cameraId_ = 0; }

// A new item may take up to half a second to appear, but a disabled one vanishes immediately,
// because items() checks the state on every call.
void MinimapView::gather() {
    itemIds_.clear();
    for (GameObject* o : engine().findAllWithComponent(MinimapItem::kTypeName)) itemIds_.push_back(o->id());
}

std::vector<MinimapItem*> MinimapView::items() const {
    std::vector<MinimapItem*> out;
    for (uint64_t id : itemIds_) {
        GameObject* o = engine().findById(id);
        if (!o || !o->activeInHierarchy()) continue;
        for (auto* item : o->getComponents<MinimapItem>())
            if (item->enabled()) out.push_back(item);
    }
    // Ascending, so a higher order is drawn later and ends up on top. Being stable, the sort keeps
    // equal items in gathered order, so overlapping icons don't swap.
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->order < b->order; });
    return out;
}

minimap::MapFrame MinimapView::frame() const {
    minimap::MapFrame f;
    f.range = range;
    f.rect = screenRect();
    if (GameObject* t = follow()) {
        f.centre = t->transform().position();
        if (rotateWithTarget) {
            Vec3 fwd = t->transform().forward();
            // Facing straight up or down gives no usable heading, so it stays 0. Facing +X gives
            // atan2(1, 0), or 90 degrees.
            if (fwd.x * fwd.x + fwd.z * fwd.z > 1e-4f) f.headingDeg = std::atan2(fwd.x, fwd.z) * kRadToDeg;
        }
    }
    return f;
}

std::vector<MinimapView::Icon> MinimapView::icons() const {
    std::vector<Icon> out;
    minimap::MapFrame f = frame();
    float s = canvasScale();
    for (MinimapItem* item : items()) {
        Transform& t = item->transform();
        float onMap = item->size * s;
        // The inset is half the icon plus the border: size 20 with a border of 2 at scale 1 holds
        // pinned icons 12 pixels inside the edge.
        minimap::MapPoint mp = minimap::project(f, t.position(), 0.5f * onMap + frameWidth * s);
        Icon icon{item, mp.point, (mp.pinned ? item->offScreenSize : item->size) * s,
                  minimap::iconAngle(f, t.forward()), mp.pinned};
        out.push_back(icon);
    }
    return out;
}

void MinimapView::placeCamera() {
    GameObject* cam = cameraObject();
    if (!cam) return;
    minimap::MapFrame f = frame();
    cam->transform().setPositionAndRotation(f.centre + Vec3{0, cameraHeight, 0}, Quat::euler(90, f.headingDeg, 0));
    auto* c = cam->getComponent<Camera>();
    auto* service = ui();
    if (!c || !service) return;
    Vec2 screen = service->screenSize();
    const ui::Rect& r = screenRect();
    // Guards the divisions below against a screen or map without size.
    if (screen.x <= 0 || screen.y <= 0 || r.w <= 0 || r.h <= 0) return;
    // The viewport counts from the bottom-left corner, the UI from the top-left.
    c->viewport = {r.x / screen.x, 1 - (r.y + r.h) / screen.y, r.w / screen.x, r.h / screen.y};
    // Range reaches to the nearer edge, as in project(). On a map 200 wide and 300 high, range 100
    // becomes 150 vertically, leaving 100 sideways.
    c->orthographicSize = range * std::max(1.0f, r.h / r.w);
    c->cullingMask = cameraMask;
}

void MinimapView::lateUpdate() {
    // Unscaled, so gathering continues while game time stands still.
    gatherIn_ -= engine().time().unscaledDeltaTime();
    if (gatherIn_ <= 0) {
        gather();
        gatherIn_ = kGatherEvery;
    }
    placeCamera();
}

void MinimapView::draw(ui::Painter& p) const {
    ui::Rect r = screenRect();
    float s = p.scale;
    if (!cameraObject()) p.rect(r, background, cornerRadius * s);
    for (const Icon& icon : icons()) {
        float z = icon.size;
        // Sizes are in pixels here; an offScreenSize of 0 therefore hides an object once it is
        // pinned.
        if (z <= 0.5f) continue;
        ui::Color c = icon.item->color;
        if (icon.item->icon == MinimapIcon::Dot) {
            ui::Rect d{icon.point.x - z * 0.5f, icon.point.y - z * 0.5f, z, z};
            p.rect(d.inset(-1.5f * s), ui::Color(1, 1, 1, 0.9f), z);
            p.rect(d, c, z);
        } else {
            Vec2 half{z * 0.32f, z * 0.5f};
            // The slightly larger white shape goes first and shows as an outline around the
            // coloured one.
            p.rotated(icon.point, {half.x + 1.5f * s, half.y + 1.5f * s}, icon.angle, ui::Color(1, 1, 1, 0.9f), half.x);
            p.rotated(icon.point, half, icon.angle, c, half.x * 0.8f);
            // A pale nose shows which way it is heading.
            float a = icon.angle * kDegToRad;
            // Screen y runs down, hence the minus: at angle 0 and size 20 the nose sits 5.5 pixels
            // above the centre.
            Vec2 nose{icon.point.x + std::sin(a) * half.y * 0.55f, icon.point.y - std::cos(a) * half.y * 0.55f};
            p.rotated(nose, {half.x * 0.6f, half.y * 0.22f}, icon.angle, c.lighter(0.55f), half.x * 0.3f);
        }
    }
    // Drawn last so that the border covers icons reaching into it.
    p.ring(r, frameColor, cornerRadius * s, frameWidth * s);
}

void MinimapView::inspect(nlohmann::json& out) const {
    out["mapRange"] = range;
    out["mapItems"] = items().size();
}

}  // namespace ic
