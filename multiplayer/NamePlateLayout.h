#pragma once
// Lays out the players' name plates for the scene camera, once it is placed for the frame:
// each over its car, hidden behind a building, smaller and fainter with distance, and never on
// another plate: nearer plates keep their place, farther ones are lifted above them, as the
// cars farther off lie higher up the view.
//
// It lives on the "NamePlates" canvas, under the in-game UI, so the pause panel and the
// messages lie over the names. The plates register themselves as they wake.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <vector>

namespace ic {

class Camera;
class PlayerNamePlate;

class NamePlateLayout : public Component {
    IC_COMPONENT(NamePlateLayout)
public:
    static constexpr const char* kCanvasName = "NamePlates";
    static constexpr float kFontSize = 26;  // reference units, up close

    float readableDistance = 140;  // m: no plate beyond
    float fullSizeWithin = 25;     // m: full size up to here, then shrinking with distance
    float smallestScale = 0.55f;
    float fadeFrom = 0.6f;  // of the readable distance: fading out from there
    float gap = 2;          // reference units between stacked plates

    static NamePlateLayout* of(Engine& engine);
    // The canvas and its layout, made on first use.
    static NamePlateLayout& ensure(Engine& engine);

    void add(PlayerNamePlate& plate);
    void remove(PlayerNamePlate& plate);
    // Places every plate for this camera's view as it is now (none: every plate hidden).
    void arrange(const Camera* camera);

private:
    bool blockedByBuilding(Vec3 from, Vec3 to, const PlayerNamePlate& plate) const;
    std::vector<PlayerNamePlate*> plates_;
};

}  // namespace ic
