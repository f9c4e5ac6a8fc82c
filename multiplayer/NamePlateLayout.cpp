/*
 * Places players' name labels on the screen. arrange first projects every registered plate through
 * the camera, hides those too far, off screen or behind a building, and sizes and fades the rest
 * by distance. A second pass then stacks the ones that overlap, which needs the full set sorted by
 * distance. Results go back to the plates through setPlacement. The list holds plain pointers, so
 * a plate must be removed before it is destroyed.
 */
#include "multiplayer/NamePlateLayout.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/PlayerNamePlate.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Mat4.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/UiService.h"

#include <algorithm>
#include <cmath>

namespace ic {

namespace {
constexpr float kReferenceHeight = 720;  // the canvases' layout height
constexpr Vec2 kPadding{16, 6};          // reference units round a plate's text
constexpr int kMostLifts = 24;           // enough for every player stacked at one spot
constexpr int kMostCarsInTheWay = 4;     // cars a sight line passes through on its way
// A plate's label is named after its car with this in front: the car's own name finds the car.
constexpr const char* kLabelPrefix = "NamePlate_";

struct Candidate {
    PlayerNamePlate* plate;
    Vec2 anchor;  // 0..1 of the screen
    float distance;
    float scale;
    float alpha;
    ui::Rect rect;  // reference units, before any lift
};

// Strict comparisons: rectangles that merely touch do not overlap, so a plate lifted exactly onto
// another's edge counts as clear.
bool overlaps(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}
}  // namespace

NamePlateLayout* NamePlateLayout::of(Engine& engine) {
    GameObject* canvas = engine.find(kCanvasName);
    return canvas ? canvas->getComponent<NamePlateLayout>() : nullptr;
}

NamePlateLayout& NamePlateLayout::ensure(Engine& engine) {
    if (auto* layout = of(engine)) return *layout;
    GameObject* canvas = engine.find(kCanvasName);
    // A canvas that exists without a layout is reused, so no second one of the same name is made.
    if (!canvas) canvas = &ui::addCanvas(engine, kCanvasName, {1280, kReferenceHeight}, -1);
    return canvas->addComponent<NamePlateLayout>();
}

void NamePlateLayout::add(PlayerNamePlate& plate) {
    // A plate listed twice would be placed twice and be lifted off its own rectangle.
    if (std::find(plates_.begin(), plates_.end(), &plate) == plates_.end()) plates_.push_back(&plate);
}

void NamePlateLayout::remove(PlayerNamePlate& plate) { std::erase(plates_, &plate); }

// Only the city's own fabric hides a name: the cars in between are passed through.
bool NamePlateLayout::blockedByBuilding(Vec3 from, Vec3 to, const PlayerNamePlate& plate) const {
    auto* physics = engine().service<PhysicsWorld>();
    if (!physics) return false;
    Vec3 line = to - from;
    float length = line.length();
    // With the eye practically at the plate there is nothing in between, and the division below
    // would have no usable length.
    if (length < 1e-3f) return false;
    Vec3 dir = line / length;
    float travelled = 0;
    // When the passes run out the line counts as clear, so a name behind that many cars is still
    // shown.
    for (int i = 0; i < kMostCarsInTheWay && travelled < length; ++i) {
        auto hit = physics->raycastIgnoring(plate.carBody(), from + dir * travelled, dir, length - travelled);
        if (!hit) return false;
        // A hit with a rigidbody is taken for a car; one without hides the name.
        if (!hit->rigidbody) return true;
        // The next ray starts just past the hit, so it does not find the same point again: on a 30
        // m line a car hit at 10 m leaves a ray from 10.05 m with 19.95 m to go.
        travelled += hit->distance + 0.05f;
    }
    return false;
}

void NamePlateLayout::arrange(const Camera* camera) {
    auto* ui = engine().service<UiService>();
    Vec2 screen = ui ? ui->screenSize() : Vec2{1280, 720};
    float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
    // The height is fixed and the width follows the screen's shape: 1920 by 1080 gives 1280 by
    // 720. Label sizes and rectangles below are in these units.
    Vec2 reference{kReferenceHeight * aspect, kReferenceHeight};

    std::vector<Candidate> shown;
    for (PlayerNamePlate* plate : plates_) {
        ui::Label* label = plate->label();
        if (!label) continue;
        // Starts fresh each time, so a hidden plate does not keep the scale, alpha or lift of an
        // earlier frame.
        PlayerNamePlate::Placement placement;
        bool visible = camera && plate->isActiveAndEnabled() && !label->text.empty() &&
                       !(plate->manager() && plate->manager()->isLocalPlayer());
        Vec3 at = plate->transform().position();
        Vec2 anchor{};
        if (visible) {
            Vec3 eye = camera->transform().position();
            placement.distance = distance(eye, at);
            Vec4 clip = camera->projectionMatrix(aspect) * (camera->viewMatrix() * Vec4{at.x, at.y, at.z, 1});
            // Clip space runs from -w to w with y up, while the anchor runs from 0 to 1 with y
            // down, hence the minus. The floor on w avoids dividing by zero; points at or behind
            // the camera are rejected by the next test.
            anchor = {0.5f + 0.5f * clip.x / std::max(clip.w, 1e-3f), 0.5f - 0.5f * clip.y / std::max(clip.w, 1e-3f)};
            // The margin of 0.1 keeps a label whose anchor is just off the screen while part of
            // its text may still be on it.
            visible = placement.distance < readableDistance && clip.w > 0.1f && anchor.x > -0.1f && anchor.x < 1.1f &&
                      anchor.y > -0.1f && anchor.y < 1.1f;
            if (visible) {
                // Cast last, so rays are spent just on plates that passed the cheaper tests.
                placement.occluded = blockedByBuilding(eye, at, *plate);
                visible = !placement.occluded;
            }
        }
        if (visible) {
            float d = placement.distance;
            // Beyond fullSizeWithin the size falls with distance: if that were 20, a plate at 40
            // would get 0.5, or smallestScale if that is larger.
            placement.scale = std::clamp(fullSizeWithin / std::max(d, 1e-3f), smallestScale, 1.0f);
            float fadeStart = fadeFrom * readableDistance;
            // Fades linearly to nothing at readableDistance: with 100 there and fadeFrom 0.7, the
            // fade starts at 70 and a plate at 85 has alpha 0.5.
            placement.alpha = std::clamp(1 - (d - fadeStart) / std::max(readableDistance - fadeStart, 1e-3f), 0.0f,
                                         1.0f);
            // Has to be set before preferredSize, which measures the text at the current font
            // size.
            label->fontSize = kFontSize * placement.scale;
            Vec2 text = label->preferredSize();
            Vec2 size{text.x + kPadding.x * placement.scale, text.y + kPadding.y * placement.scale};
            // The anchor is the middle of the plate's bottom edge, so the rectangle extends
            // upwards from this point.
            Vec2 point{anchor.x * reference.x, anchor.y * reference.y};
            shown.push_back({plate,
                             anchor,
                             d,
                             placement.scale,
                             placement.alpha,
                             {point.x - size.x / 2, point.y - size.y, size.x, size.y}});
        }
        plate->setPlacement(placement);
        if (label->gameObject().activeSelf() != visible) label->gameObject().setActive(visible);
        // Named after the car, so a script finds each plate on the canvas.
        GameObject* root = &plate->gameObject();
        while (root->parent()) root = root->parent();
        std::string name = kLabelPrefix + root->name();
        if (label->gameObject().name() != name) label->gameObject().setName(std::move(name));
    }

    // Nearest first: each plate keeps its place unless a nearer one holds it, and then rises
    // above every plate it would cover.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<ui::Rect> placed;
    for (Candidate& c : shown) {
        ui::Rect r = c.rect;
        // Checked against all placed plates again after each lift, since the new spot may be taken
        // too. A plate at y 100, 20 high, clashing with one at 110 under a gap of 4, moves to 110
        // - 4 - 20 = 86. After the last lift it stays where it is, clear or not.
        for (int lift = 0; lift < kMostLifts; ++lift) {
            auto clash = std::find_if(placed.begin(), placed.end(), [&](const ui::Rect& p) { return overlaps(r, p); });
            if (clash == placed.end()) break;
            r.y = clash->y - gap - r.h;
        }
        placed.push_back(r);
        // Read back from the plate, so the distance, scale and alpha set in the first pass survive
        // and just the lift is added.
        PlayerNamePlate::Placement placement = c.plate->placement();
        placement.lifted = c.rect.y - r.y;
        c.plate->setPlacement(placement);
        auto& rt = *c.plate->label()->gameObject().getComponent<ui::RectTransform>();
        // Both anchors sit on the projected point and the pivot is the bottom centre, so the
        // position carries the lift alone; it is negative because y grows downwards.
        rt.anchorMin = rt.anchorMax = c.anchor;
        rt.pivot = {0.5f, 1};
        rt.position = {0, -placement.lifted};
        rt.size = {r.w, r.h};
        rt.alpha = c.alpha;
    }
}

}  // namespace ic
