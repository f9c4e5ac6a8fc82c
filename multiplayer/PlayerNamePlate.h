#pragma once
// The name over another player's car: a label on the town's name-plate canvas that follows
// the object it sits on (a point above the car), always upright and facing the screen, and
// hides when the point is behind the camera or too far to read, and over one's own car.

#include "platform/core/Component.h"

namespace ic {
namespace ui {
class Label;
}
class Client_Vehicle_Manager;

class PlayerNamePlate : public Component {
    IC_COMPONENT(PlayerNamePlate)
public:
    static constexpr const char* kCanvasName = "NamePlates";
    float readableDistance = 140;  // m

    // The label, made when the plate wakes; the vehicle's manager writes the name into it.
    ui::Label* label() const { return label_; }
    bool showing() const;

    void awake() override;
    void lateUpdate() override;
    void onDisable() override;
    void onDestroy() override;
    const Fields* fields() const override;

private:
    ui::Label* label_ = nullptr;
    Client_Vehicle_Manager* manager_ = nullptr;  // of the car the plate rides on
};

}  // namespace ic
