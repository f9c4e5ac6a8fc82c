/*
 * Builds UI objects in one call each: a child object, a RectTransform set from a Place, then the
 * widget with its first values. The widget builders go through addElement, so position and
 * parenting are handled in one spot, while addCanvas makes the root they hang from. They return
 * the widget itself, so the caller can go on setting its fields; addCanvas and addElement return
 * the object, to be used as a parent.
 */
#include "platform/ui/UiBuild.h"

#include "platform/core/Engine.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Pedal.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SteeringWheel.h"
#include "platform/ui/TouchButton.h"

namespace ic::ui {

// Filling uses only the margins, pinning only the anchor, position and size; the other fields of
// the Place are ignored.
void Place::apply(RectTransform& rt) const {
    if (fill)
        rt.stretch(left, top, right, bottom);
    else
        rt.place(anchor, position, size);
}

GameObject& addCanvas(Engine& engine, std::string name, Vec2 referenceSize, int sortOrder) {
    // Created without a parent and given no RectTransform: the canvas is the root, not an element
    // laid out in another.
    GameObject& o = engine.createObject(std::move(name));
    auto& c = o.addComponent<Canvas>();
    c.referenceSize = referenceSize;
    c.sortOrder = sortOrder;
    return o;
}

GameObject& addElement(GameObject& parent, std::string name, const Place& place) {
    // The engine comes from the parent, so callers below a canvas need not pass it along.
    GameObject& o = parent.engine().createObject(std::move(name), &parent);
    place.apply(o.addComponent<RectTransform>());
    return o;
}

Image& addImage(GameObject& parent, std::string name, Color color, const Place& place) {
    auto& img = addElement(parent, std::move(name), place).addComponent<Image>();
    img.color = color;
    return img;
}

Panel& addPanel(GameObject& parent, std::string name, const Place& place) {
    return addElement(parent, std::move(name), place).addComponent<Panel>();
}

Label& addLabel(GameObject& parent, std::string name, std::string text, float fontSize, const Place& place) {
    auto& l = addElement(parent, std::move(name), place).addComponent<Label>();
    l.text = std::move(text);
    l.fontSize = fontSize;
    return l;
}

Button& addButton(GameObject& parent, std::string name, std::string caption, const Place& place, float fontSize) {
    GameObject& o = addElement(parent, std::move(name), place);
    auto& b = o.addComponent<Button>();
    // The caption is a separate child object, so later changes to the text go to that Label and
    // not to the Button. The side margins of 8 leave 184 units for the text on a button 200 wide,
    // and shrinkToFit deals with longer captions.
    auto& l = addLabel(o, "Label", std::move(caption), fontSize, Place::fillParent(8, 0, 8, 0));
    l.font = FontStyle::Bold;
    l.shrinkToFit = true;
    return b;
}

InputField& addInputField(GameObject& parent, std::string name, std::string placeholder, const Place& place) {
    auto& f = addElement(parent, std::move(name), place).addComponent<InputField>();
    f.placeholder = std::move(placeholder);
    return f;
}

Bar& addBar(GameObject& parent, std::string name, const Place& place, float value) {
    auto& b = addElement(parent, std::move(name), place).addComponent<Bar>();
    // Set through the setter, not by writing a field as the other builders do.
    b.setValue(value);
    return b;
}

Pedal& addPedal(GameObject& parent, std::string name, float axisValue, const Place& place, std::string caption) {
    auto& p = addElement(parent, std::move(name), place).addComponent<Pedal>();
    // The sign picks the pedal's role on its axis; the axis name itself is left as the Pedal set
    // it.
    p.axisValue = axisValue;
    p.caption = std::move(caption);
    return p;
}

TouchButton& addTouchButton(GameObject& parent, std::string name, std::string caption, const Place& place) {
    auto& t = addElement(parent, std::move(name), place).addComponent<TouchButton>();
    // The axis is left empty, so the button feeds no input until the caller names one.
    t.caption = std::move(caption);
    return t;
}

SteeringWheel& addSteeringWheel(GameObject& parent, std::string name, const Place& place) {
    return addElement(parent, std::move(name), place).addComponent<SteeringWheel>();
}

}  // namespace ic::ui
