#pragma once
// The minimap: a widget in a corner of the HUD that shows the level from straight above around
// the car it follows (a second, orthographic camera drawn into the widget's rect) with the map
// items' icons over it. With rotateWithTarget the followed car's heading points up.
//
// It gathers the scene's MinimapItems itself (again every half second), so items may come and
// go freely.
//
// With markerObjects it also keeps one child element per item it shows, named "Icon_" and the
// item's object's name, and laid over its icon, so scripts and taps can find each car on the map. With
// labelsOnTouch a tap on an icon shows the item's label beside it for a few seconds, and so
// does the mouse resting on it.

#include "platform/minimap/MinimapMath.h"
#include "platform/ui/Widget.h"

#include <cstdint>
#include <vector>

namespace ic {

class MinimapItem;

class MinimapView : public ui::Widget {
    IC_COMPONENT(MinimapView)
public:
    float range = 90;  // metres from the centre to the nearer edge
    bool rotateWithTarget = true;
    bool showTerrain = true;    // the top-down camera under the icons
    float cameraHeight = 200;   // m above the followed car
    uint32_t cameraMask = ~0u;  // which renderer layers the top-down view shows
    ui::Color background = ui::Color::hex(0x1E2A22);
    ui::Color frameColor = ui::Color(1, 1, 1, 0.85f);
    float frameWidth = 4;     // reference units
    float cornerRadius = 18;  // reference units
    bool markerObjects = false;
    bool labelsOnTouch = false;
    float labelSeconds = 3;    // a tapped label's time on the map
    float labelFontSize = 18;  // reference units
    float touchRadius = 22;    // reference units round an icon that a tap still picks it in

    void setFollow(GameObject* object);
    GameObject* follow() const;

    // The map's frame as the last layout put it (centre, heading, range, screen rect).
    minimap::MapFrame frame() const;
    // The items the map shows now, in drawing order.
    std::vector<MinimapItem*> items() const;

    struct Icon {
        MinimapItem* item;
        Vec2 point;   // window pixels
        float size;   // window pixels
        float angle;  // degrees clockwise from up
        bool pinned;
    };
    // Where each item's icon goes this frame.
    std::vector<Icon> icons() const;

    // The top-down camera's object (nullptr while the map is hidden or has no terrain view).
    GameObject* cameraObject() const;
    // The item whose label shows now, or nullptr.
    MinimapItem* labelled() const;
    // The marker object of an item's object, with markerObjects on (nullptr when it has none).
    GameObject* markerOf(const GameObject& itemObject) const;

    void awake() override;
    void lateUpdate() override;
    void onDestroy() override;
    void inspect(nlohmann::json& out) const override;

    bool interactive() const override { return labelsOnTouch; }

protected:
    void draw(ui::Painter& p) const override;
    void shown() override;
    void hidden() override;
    void pointerDown(const ui::PointerInfo& e) override;
    void pointerMove(const ui::PointerInfo& e) override;
    void pointerUp(const ui::PointerInfo& e, bool over) override;

private:
    void gather();
    void placeCamera();
    void placeMarkers();
    void hover();
    // The item with a label whose icon lies nearest the window point, within the touch radius.
    MinimapItem* pick(Vec2 windowPoint) const;
    void drawLabel(ui::Painter& p, const Icon& icon) const;
    uint64_t tappedId_ = 0;   // the item object a finger picked
    double tappedUntil_ = 0;  // unscaled time its label goes
    bool held_ = false;
    uint64_t hoveredId_ = 0;
    std::vector<std::pair<uint64_t, uint64_t>> markers_;  // item object id, marker object id
    uint64_t followId_ = 0;
    uint64_t cameraId_ = 0;
    std::vector<uint64_t> itemIds_;
    float gatherIn_ = 0;
};

}  // namespace ic
