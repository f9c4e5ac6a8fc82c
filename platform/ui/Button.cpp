/*
 * Turns presses on a button into one action and paints its states. The pointer handlers keep a
 * shared map from pointer id to whether that pointer is over the button; pressed() reads it, and
 * through it draw() and inspect() do too. A release over the button calls click(), which informs
 * the UI service, then resolves and invokes the bound operation, then runs onClick.
 */
#include "platform/ui/Button.h"

#include "platform/core/Engine.h"
#include "platform/ui/Painter.h"
#include "platform/ui/UiService.h"

#include <nlohmann/json.hpp>

namespace ic::ui {

// Only the id and the two names are stored. They are resolved in click(), so a misspelt component
// or operation shows up as a log error at the tap, not here.
void Button::bind(GameObject& target, std::string componentType, std::string operation) {
    targetId_ = target.id();
    component_ = std::move(componentType);
    operation_ = std::move(operation);
}

void Button::unbind() {
    targetId_ = 0;
    component_.clear();
    operation_.clear();
}

// One pointer over the button is enough: with holders {1: false, 2: true} it still looks pressed.
bool Button::pressed() const {
    for (auto& [id, over] : holders_)
        if (over) return true;
    return false;
}

void Button::click() {
    if (!interactable) return;
    // The action may destroy this button (a dialog closing itself): take what is needed first.
    Engine& eng = engine();
    std::string path = gameObject().path();
    uint64_t targetId = targetId_;
    std::string component = component_, operation = operation_;
    auto extra = onClick;
    // This callback runs before the target is looked up, so the lookup sees whatever the callback
    // changed.
    if (UiService* ui = this->ui(); ui && ui->onButtonClicked) ui->onButtonClicked(gameObject());
    if (targetId) {
        GameObject* target = eng.findById(targetId);
        Component* c = target ? target->getComponentByName(component) : nullptr;
        if (!target)
            eng.log().error("Button '{}': its target object is gone", path);
        else if (!c)
            eng.log().error("Button '{}': '{}' has no component {}", path, target->path(), component);
        else if (!c->invoke(operation))
            eng.log().error("Button '{}': {} on '{}' has no operation '{}'", path, component, target->path(),
                            operation);
    }
    // Runs even when the bound operation failed, and from the local copy, since the member may be
    // gone by now.
    if (extra) extra();
}

void Button::pointerDown(const PointerInfo& e) { holders_[e.id] = true; }

// A pointer that was not pressed on the button has no entry and is ignored, so dragging in from
// outside does not press it.
void Button::pointerMove(const PointerInfo& e) {
    if (auto it = holders_.find(e.id); it != holders_.end()) it->second = hitTest(e.position);
}

// The holder is erased before click(), because the action may destroy the button and its map.
void Button::pointerUp(const PointerInfo& e, bool over) {
    holders_.erase(e.id);
    if (over) click();
}

void Button::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    float radius = cornerRadius * s;
    bool down = pressed() && interactable;
    // Pressed, the face sinks onto its shadow.
    float sink = down ? 2 * s : 0;
    Rect face{r.x, r.y + sink, r.w, r.h};
    Color base = !interactable ? disabledColor : down ? pressedColor : normalColor;
    // Pressed, both the face and the shadow are offset by 2 units, so the shadow lies right behind
    // the face. With shadowSize 10 at scale 1 its size goes from 10 to 6.
    if (shadowSize > 0 && interactable)
        p.shadow({r.x, r.y + (down ? 2 : 4) * s, r.w, r.h}, Color(0, 0, 0, down ? 0.30f : 0.40f), radius,
                 shadowSize * s * (down ? 0.6f : 1.0f), p.opaque(base) ? face : Rect{});
    // Up, the face is lit from above; pressed, it is flat and darker, so the tap shows. A faint
    // light rim keeps a dark button apart from a dark panel.
    Color rim = outlineWidth > 0 ? outlineColor : interactable ? Color(1, 1, 1, 0.10f) : Color::clear();
    float rimWidth = (outlineWidth > 0 ? outlineWidth : 1.5f) * s;
    if (down)
        p.framed(face, base, base, rim, rimWidth, radius);
    else
        p.framed(face, base.lighter(0.12f), base.lighter(-0.08f), rim, rimWidth, radius);
}

const Operations* Button::operations() const {
    static const Operations ops = Operations::of<Button>({{"click", &Button::click}});
    return &ops;
}

void Button::inspect(nlohmann::json& out) const {
    out["interactable"] = interactable;
    out["pressed"] = pressed();
    if (targetId_) out["operation"] = component_ + "." + operation_;
}

// A missing or non-boolean value leaves the flag as it was.
void Button::stage(const nlohmann::json& request) {
    if (auto it = request.find("interactable"); it != request.end() && it->is_boolean()) interactable = it->get<bool>();
}

}  // namespace ic::ui
