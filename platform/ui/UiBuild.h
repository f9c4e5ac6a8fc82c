#pragma once
// Small builders for UI objects, so a scene builder reads as the layout it makes:
//
//   auto& hud = ui::addCanvas(engine, "HUD");
//   auto& pause = ui::addButton(hud, "Pause", "II", ui::Place::at(ui::Anchor::TopRight, {-24, 24}, {72, 72}));
//   pause.bind(gameManager, "GameManager", "pause");

#include "platform/ui/UiTypes.h"

#include <string>

namespace ic {
class Engine;
class GameObject;
}  // namespace ic

namespace ic::ui {

class Bar;
class Button;
class Image;
class InputField;
class Label;
class Panel;
class Pedal;
class RectTransform;
class SteeringWheel;
class TouchButton;

// Where an element goes in its parent, in reference units.
struct Place {
    Anchor anchor = Anchor::Center;
    Vec2 position{};
    Vec2 size{200, 60};
    bool fill = false;
    float left = 0, top = 0, right = 0, bottom = 0;  // margins when filling

    // Pinned to a point of the parent (its pivot on the same point), `position` from there.
    static Place at(Anchor anchor, Vec2 position, Vec2 size) { return {anchor, position, size}; }
    // Stretched across the parent with margins.
    static Place fillParent(float left = 0, float top = 0, float right = 0, float bottom = 0) {
        Place p;
        p.fill = true;
        p.left = left, p.top = top, p.right = right, p.bottom = bottom;
        return p;
    }
    void apply(RectTransform& rt) const;
};

// A root canvas at the top of the active scene.
GameObject& addCanvas(Engine& engine, std::string name, Vec2 referenceSize = {1280, 720}, int sortOrder = 0);
// An empty element to group others.
GameObject& addElement(GameObject& parent, std::string name, const Place& place = Place::fillParent());
Image& addImage(GameObject& parent, std::string name, Color color, const Place& place);
Panel& addPanel(GameObject& parent, std::string name, const Place& place);
Label& addLabel(GameObject& parent, std::string name, std::string text, float fontSize, const Place& place);
// A button with its caption on a child Label named "Label".
Button& addButton(GameObject& parent, std::string name, std::string caption, const Place& place, float fontSize = 28);
InputField& addInputField(GameObject& parent, std::string name, std::string placeholder, const Place& place);
Bar& addBar(GameObject& parent, std::string name, const Place& place, float value = 1);
// A pedal on the "Vertical" axis: +1 for gas, -1 for brake.
Pedal& addPedal(GameObject& parent, std::string name, float axisValue, const Place& place, std::string caption = {});
TouchButton& addTouchButton(GameObject& parent, std::string name, std::string caption, const Place& place);
SteeringWheel& addSteeringWheel(GameObject& parent, std::string name, const Place& place);

}  // namespace ic::ui
