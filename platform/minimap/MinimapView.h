#pragma once
// The minimap: a widget in a corner of the HUD that shows the level from straight above around
// the car it follows (a second, orthographic camera drawn into the widget's rect) with the map
// items' icons over it. With rotateWithTarget the followed car's heading points up.
//
// It gathers the scene's MinimapItems itself (again every half second), so items may come and
// go freely.

#include "platform/minimap/MinimapMath.h"
#include "platform/ui/Widget.h"

#include <cstdint>
#include <vector>

namespace ic {

class MinimapItem;

class MinimapView : public ui::Widget {
    IC_COMPONENT(MinimapView)
public:
    float range = 90;            // metres from the centre to the nearer edge
    bool rotateWithTarget = true;
    bool showTerrain = true;     // the top-down camera under the icons
    float cameraHeight = 200;    // m above the followed car
    uint32_t cameraMask = ~0u;   // which renderer layers the top-down view shows
    ui::Color background = ui::Color::hex(0x1E2A22);
    ui::Color frameColor = ui::Color(1, 1, 1, 0.85f);
    float frameWidth = 4;        // reference units
    float cornerRadius = 18;     // reference units

    void setFollow(GameObject* object);
    GameObject* follow() const;

    // The map's frame as the last layout put it (centre, heading, range, screen rect).
    minimap::MapFrame frame() const;
    // The items the map shows now, in drawing order.
    std::vector<MinimapItem*> items() const;

    struct Icon {
        MinimapItem* item;
        Vec2 point;      // window pixels
        float size;      // window pixels
        float angle;     // degrees clockwise from up
        bool pinned;
    };
    // Where each item's icon goes this frame.
    std::vector<Icon> icons() const;

    // The top-down camera's object (nullptr while the map is hidden or has no terrain view).
    GameObject* cameraObject() const;

    void awake() override;
    void lateUpdate() override;
    void onDestroy() override;
    void inspect(nlohmann::json& out) const override;

protected:
    void draw(ui::Painter& p) const override;
    void shown() override;
    void hidden() override;

private:
    void gather();
    void placeCamera();
    uint64_t followId_ = 0;
    uint64_t cameraId_ = 0;
    std::vector<uint64_t> itemIds_;
    float gatherIn_ = 0;
};

}  // namespace ic
