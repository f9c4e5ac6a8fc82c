#pragma once
// A thing the minimap shows: put it on a car (or any object) and the map draws its icon where
// the object is. An object outside the map's range is pinned to the map's edge in the direction
// it lies, drawn at offScreenSize (the game sets 1 for a busted car, so it drops off the edge).

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

#include <string>

namespace ic {

enum class MinimapIcon {
    Car,  // an oblong that turns with the object's heading
    Dot,
};

class MinimapItem : public Component {
    IC_COMPONENT(MinimapItem)
public:
    MinimapIcon icon = MinimapIcon::Car;
    ui::Color color = ui::Color::hex(0xFF3B30);
    float size = 20;           // reference units on the map
    float offScreenSize = 14;  // reference units while pinned to the edge
    int order = 0;             // higher draws on top
    std::string label;         // shown beside the icon on a tap or under the mouse (a player's name); empty: none

    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;
};

}  // namespace ic
