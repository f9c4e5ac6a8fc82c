/*
 * Turns the ids of objects that carry map items into icons, and keeps the camera, markers and
 * labels in step with them. gather() stores the ids, items() resolves them to live components and
 * icons() projects those through frame(); drawing, picking and marker placement start from
 * icons(), so they agree on where an icon lies. lateUpdate() refreshes the ids when due, then aims
 * the camera, then updates markers and hover. Other objects are held by id, with 0 for none, and
 * looked up again at each use, because they may be destroyed in between.
 */
#include "platform/minimap/MinimapView.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/minimap/MinimapItem.h"
#include "platform/render/Camera.h"
#include "platform/ui/Painter.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
constexpr const char* kCameraName = "MinimapCamera";
constexpr float kGatherEvery = 0.5f;  // s
// A marker is named after its item's object with this in front: the object's own name finds the object.
constexpr const char* kMarkerPrefix = "Icon_";
}  // namespace

// Null stops following: frame() then centres the map on the world origin with +Z up.
void MinimapView::setFollow(GameObject* object) { followId_ = object ? object->id() : 0; }

GameObject* MinimapView::follow() const { return followId_ ? engine().findById(followId_) : nullptr; }

// An inactive camera counts as none, so placeCamera() leaves it alone and draw() paints the flat
// background instead.
GameObject* MinimapView::cameraObject() const {
    GameObject* o = cameraId_ ? engine().findById(cameraId_) : nullptr;
    return o && o->activeInHierarchy() ? o : nullptr;
}

void MinimapView::awake() { raycastTarget = labelsOnTouch; }

// The camera rides as a child of the map's element, so it comes, goes and dies with the map.
void MinimapView::shown() {
    if (!showTerrain) return;
    GameObject* cam = cameraId_ ? engine().findById(cameraId_) : nullptr;
    // The camera is made at the first showing and reused later. Its background and clip planes are
    // fixed here, while placeCamera() renews the mask, viewport and size.
    if (!cam) {
        cam = &engine().createObject(kCameraName, &gameObject());
        auto& c = cam->addComponent<Camera>();
        c.orthographic = true;
        c.depth = 50;
        c.clear = CameraClear::SolidColor;
        c.background = background.withAlpha(1);
        c.fog = false;
        c.nearClip = 1;
        // The view reaches 200 m below the followed object's height, whatever cameraHeight is.
        c.farClip = cameraHeight + 200;
        c.cullingMask = cameraMask;
        cameraId_ = cam->id();
    }
    // Zero makes the next lateUpdate() gather at once instead of waiting out the rest of the half
    // second.
    gatherIn_ = 0;
    placeCamera();
}

void MinimapView::hidden() {}

void MinimapView::onDestroy() { cameraId_ = 0; }

void MinimapView::gather() {
    itemIds_.clear();
    for (GameObject* o : engine().findAllWithComponent(MinimapItem::kTypeName)) itemIds_.push_back(o->id());
}

std::vector<MinimapItem*> MinimapView::items() const {
    std::vector<MinimapItem*> out;
    for (uint64_t id : itemIds_) {
        GameObject* o = engine().findById(id);
        // Checked at each call, so an item that is switched off leaves the map at once, while an
        // object new to the scene waits for the next gather().
        if (!o || !o->activeInHierarchy()) continue;
        for (auto* item : o->getComponents<MinimapItem>())
            if (item->enabled()) out.push_back(item);
    }
    // Stable, so items of equal order keep their gathered order and do not swap places when they
    // overlap.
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
            // An object facing almost straight up or down has no usable heading, so the map falls
            // back to 0. Otherwise a forward of (1, 0, 0) gives 90 degrees and +X points up.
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
        // The inset keeps a pinned icon clear of the frame: size 20 and frameWidth 4 at scale 1
        // give 10 + 4 = 14 pixels. It uses the on-map size because whether the icon is pinned is
        // known only after project().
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
    // Pitched 90 degrees to look straight down and yawed by the same heading as the icons, so the
    // terrain and the icons turn together.
    cam->transform().setPositionAndRotation(f.centre + Vec3{0, cameraHeight, 0}, Quat::euler(90, f.headingDeg, 0));
    auto* c = cam->getComponent<Camera>();
    auto* service = ui();
    if (!c || !service) return;
    Vec2 screen = service->screenSize();
    const ui::Rect& r = screenRect();
    // These are divisors below; before there is a layout the camera keeps its last viewport.
    if (screen.x <= 0 || screen.y <= 0 || r.w <= 0 || r.h <= 0) return;
    // The viewport counts from the bottom-left corner, the UI from the top-left.
    c->viewport = {r.x / screen.x, 1 - (r.y + r.h) / screen.y, r.w / screen.x, r.h / screen.y};
    // This is half the view's height in metres, and must match the scale in project(). For range
    // 90, a map 100 wide and 200 high needs 90 * 2 = 180, so that its width still spans 90 m each
    // way.
    c->orthographicSize = range * std::max(1.0f, r.h / r.w);
    c->cullingMask = cameraMask;
}

void MinimapView::lateUpdate() {
    // Unscaled time keeps the gathering going while the game's time is slowed or stopped.
    gatherIn_ -= engine().time().unscaledDeltaTime();
    if (gatherIn_ <= 0) {
        gather();
        gatherIn_ = kGatherEvery;
    }
    placeCamera();
    if (markerObjects) placeMarkers();
    if (labelsOnTouch) hover();
}

GameObject* MinimapView::markerOf(const GameObject& itemObject) const {
    for (auto [item, marker] : markers_)
        if (item == itemObject.id()) return engine().findById(marker);
    return nullptr;
}

// Each shown item's marker rides over its icon; markers of items gone from the map go too.
void MinimapView::placeMarkers() {
    const ui::Rect r = screenRect();
    const float s = canvasScale();
    // Nothing can be placed without a size or scale; the markers stay as they are until a later
    // frame.
    if (r.w <= 0 || r.h <= 0 || s <= 0) return;
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    for (const Icon& icon : icons()) {
        GameObject& o = icon.item->gameObject();
        // An object with several items gets one marker, laid over the first of them in drawing
        // order.
        if (std::any_of(kept.begin(), kept.end(), [&](auto& k) { return k.first == o.id(); })) continue;
        GameObject* marker = markerOf(o);
        const std::string name = kMarkerPrefix + o.name();
        if (!marker) {
            marker = &engine().createObject(name, &gameObject());
            marker->addComponent<ui::RectTransform>();
        }
        // The object may have been renamed since its marker was made.
        if (marker->name() != name) marker->setName(name);
        auto& rt = *marker->getComponent<ui::RectTransform>();
        // The anchor is the icon's place as a fraction of the map: 55 pixels from the left of a
        // map 220 wide gives 0.25. With a central pivot and no offset, the marker is centred
        // there.
        rt.anchorMin = rt.anchorMax = {(icon.point.x - r.x) / r.w, (icon.point.y - r.y) / r.h};
        rt.pivot = {0.5f, 0.5f};
        rt.position = {};
        // Icon sizes are in pixels and the transform's in reference units, hence the division by
        // the scale.
        rt.size = {icon.size / s, icon.size / s};
        kept.emplace_back(o.id(), marker->id());
    }
    // Must run before markers_ is replaced, as the old list is the only record of markers to
    // destroy.
    for (auto [item, marker] : markers_)
        if (std::none_of(kept.begin(), kept.end(), [&](auto& k) { return k.second == marker; }))
            if (GameObject* m = engine().findById(marker)) engine().destroy(*m);
    markers_ = std::move(kept);
}

MinimapItem* MinimapView::pick(Vec2 at) const {
    MinimapItem* best = nullptr;
    float reach = touchRadius * canvasScale();
    // Distances are compared squared. Starting from the reach itself rules out icons further away.
    float bestD = reach * reach;
    for (const Icon& icon : icons()) {
        if (icon.item->label.empty()) continue;
        float dx = icon.point.x - at.x, dy = icon.point.y - at.y;
        float d = dx * dx + dy * dy;
        // On a tie the later icon wins, which is the one drawn on top.
        if (d <= bestD) {
            bestD = d;
            best = icon.item;
        }
    }
    return best;
}

void MinimapView::pointerDown(const ui::PointerInfo& e) {
    held_ = true;
    pointerMove(e);
}

// Also run by pointerDown(), so a drag moves the label from icon to icon and each move restarts
// its time. A spot with no labelled icon in reach clears the pick.
void MinimapView::pointerMove(const ui::PointerInfo& e) {
    MinimapItem* item = pick(e.position);
    tappedId_ = item ? item->gameObject().id() : 0;
    tappedUntil_ = engine().time().unscaledTime() + labelSeconds;
}

void MinimapView::pointerUp(const ui::PointerInfo&, bool) { held_ = false; }

// The mouse resting on an icon labels it for as long as it stays there.
void MinimapView::hover() {
    // Cleared first, so that each early return below leaves nothing hovered.
    hoveredId_ = 0;
    auto* input = engine().service<Input>();
    auto at = input ? input->mousePosition() : std::nullopt;
    if (!at || !screenRect().contains(*at)) return;
    if (MinimapItem* item = pick(*at)) hoveredId_ = item->gameObject().id();
}

MinimapItem* MinimapView::labelled() const {
    uint64_t id = 0;
    // A tapped label wins over a hovered one while the finger is down or its time lasts. After a
    // still hold of 5 s with labelSeconds at 3, it goes on release.
    if (tappedId_ && (held_ || engine().time().unscaledTime() < tappedUntil_))
        id = tappedId_;
    else
        id = hoveredId_;
    if (!id) return nullptr;
    // Going through items() drops a label whose item was disabled or removed after it was picked.
    for (MinimapItem* item : items())
        if (item->gameObject().id() == id && !item->label.empty()) return item;
    return nullptr;
}

void MinimapView::drawLabel(ui::Painter& p, const Icon& icon) const {
    const std::string& text = icon.item->label;
    const float s = p.scale;
    ui::TextStyle style;
    style.pixelSize = labelFontSize * s;
    style.font = ui::FontStyle::Bold;
    ui::TextLayout l = p.fonts().layout(text, style.font, style.pixelSize, 0);
    Vec2 pad{8 * s, 4 * s};
    Vec2 size{l.width + 2 * pad.x, l.height() + 2 * pad.y};
    const ui::Rect map = screenRect();
    // Beside the icon, on the side with room inside the map.
    float x = icon.point.x + icon.size * 0.6f;
    // With the map's right edge at 300, an icon of size 20 at x 280 and a label 60 wide, 292 + 60
    // passes the edge, so the label starts at 280 - 12 - 60 = 208.
    if (x + size.x > map.right()) x = icon.point.x - icon.size * 0.6f - size.x;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a label taller than the map starts at its top.
    float y = std::clamp(icon.point.y - size.y * 0.5f, map.y, std::max(map.y, map.bottom() - size.y));
    ui::Rect box{x, y, size.x, size.y};
    p.rect(box, ui::Color(0, 0, 0, 0.72f), 6 * s);
    p.rect({box.x, box.y, 4 * s, box.h}, icon.item->color, 2 * s);
    p.text({box.x + pad.x, box.y + pad.y, l.width + 1, l.height()}, text, style);
}

void MinimapView::draw(ui::Painter& p) const {
    ui::Rect r = screenRect();
    float s = p.scale;
    if (!cameraObject()) p.rect(r, background, cornerRadius * s);
    for (const Icon& icon : icons()) {
        float z = icon.size;
        // An offScreenSize of 0 therefore hides an item once it is pinned.
        if (z <= 0.5f) continue;
        ui::Color c = icon.item->color;
        if (icon.item->icon == MinimapIcon::Dot) {
            ui::Rect d{icon.point.x - z * 0.5f, icon.point.y - z * 0.5f, z, z};
            p.rect(d.inset(-1.5f * s), ui::Color(1, 1, 1, 0.9f), z);
            p.rect(d, c, z);
        } else {
            Vec2 half{z * 0.32f, z * 0.5f};
            p.rotated(icon.point, {half.x + 1.5f * s, half.y + 1.5f * s}, icon.angle, ui::Color(1, 1, 1, 0.9f), half.x);
            p.rotated(icon.point, half, icon.angle, c, half.x * 0.8f);
            // A pale nose shows which way it is heading.
            float a = icon.angle * kDegToRad;
            // Angle 0 is up and screen y runs down, hence sine for x and minus cosine for y. At
            // size 20 the nose sits 5.5 pixels ahead of the centre.
            Vec2 nose{icon.point.x + std::sin(a) * half.y * 0.55f, icon.point.y - std::cos(a) * half.y * 0.55f};
            p.rotated(nose, {half.x * 0.6f, half.y * 0.22f}, icon.angle, c.lighter(0.55f), half.x * 0.3f);
        }
    }
    p.ring(r, frameColor, cornerRadius * s, frameWidth * s);
    // Drawn in a second pass, so that the label lies over all icons and the frame.
    if (MinimapItem* shown = labelled())
        for (const Icon& icon : icons())
            if (icon.item == shown) drawLabel(p, icon);
}

void MinimapView::inspect(nlohmann::json& out) const {
    out["mapRange"] = range;
    out["mapItems"] = items().size();
    MinimapItem* shown = labelled();
    out["mapLabel"] = shown ? nlohmann::json(shown->label) : nlohmann::json(nullptr);
}

}  // namespace ic
