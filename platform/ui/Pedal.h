#pragma once
// An on-screen pedal: a touch button with a pedal's look that drives the "Vertical" axis by
// default (+1 for the gas pedal; give the brake pedal axisValue = -1). A car controller may
// read pressed() or value() instead and clear `axis`.

#include "platform/ui/TouchButton.h"

namespace ic::ui {

class Pedal : public TouchButton {
    IC_COMPONENT(Pedal)
public:
    Pedal();

protected:
    void draw(Painter& p) const override;
};

}  // namespace ic::ui
