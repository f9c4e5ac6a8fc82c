#pragma once
// The name over another player's car: a label on the town's name-plate canvas, placed each
// frame by the canvas's NamePlateLayout where the scene camera sees the point above the car.
// It is hidden over one's own car, behind the camera, out of reading range and while a
// building stands between the camera and the car; it shrinks and fades with distance.

#include "platform/core/Component.h"

namespace ic {
namespace ui {
class Label;
}
class Client_Vehicle_Manager;
class Rigidbody;

class PlayerNamePlate : public Component {
    IC_COMPONENT(PlayerNamePlate)
public:
    // The label, made when the plate wakes; the vehicle's manager writes the name into it.
    ui::Label* label() const { return label_; }
    bool showing() const;
    Client_Vehicle_Manager* manager() const { return manager_; }
    const Rigidbody* carBody() const { return body_; }

    // What the last layout made of the plate.
    struct Placement {
        bool occluded = false;  // a building between the camera and the car
        float distance = 0;     // m from the camera
        float scale = 1;        // of the plate's size up close
        float alpha = 1;
        float lifted = 0;  // reference units moved up, clear of nearer plates
    };
    const Placement& placement() const { return placement_; }
    void setPlacement(const Placement& p) { placement_ = p; }

    void awake() override;
    void onDisable() override;
    void onDestroy() override;
    const Fields* fields() const override;

private:
    ui::Label* label_ = nullptr;
    Client_Vehicle_Manager* manager_ = nullptr;  // of the car the plate rides on
    const Rigidbody* body_ = nullptr;
    Placement placement_;
};

}  // namespace ic
