#pragma once
// A push button. A completed tap (pressed and released over it) runs its bound operation,
// a public operation of a component on some object (see Component::operations), then its
// onClick. Normal, pressed and disabled looks; a disabled button swallows taps and dims its
// label. Put a Label (or an Image) on a child for its face.

#include "platform/ui/Widget.h"

#include <functional>
#include <map>
#include <string>

namespace ic::ui {

class Button : public Widget {
    IC_COMPONENT(Button)
public:
    Button() { raycastTarget = true; }

    bool interactable = true;
    Color normalColor = Color::hex(0x2F80ED);
    Color pressedColor = Color::hex(0x1F5FB8);
    Color disabledColor = Color::hex(0x4A5361, 0.85f);
    float cornerRadius = 14;  // reference units
    float shadowSize = 10;    // reference units; 0: none
    float outlineWidth = 0;
    Color outlineColor = Color(1, 1, 1, 0.25f);
    std::function<void()> onClick;

    // Binds the button to `operation` of the component named `componentType` on `target`.
    // The target is held by id, so a destroyed target is reported, never touched.
    void bind(GameObject& target, std::string componentType, std::string operation);
    void unbind();
    // Runs the button's action as a completed tap would; nothing when it is not interactable.
    void click();
    bool pressed() const;  // held, with the pointer over it

    bool interactive() const override { return true; }
    bool acceptsTaps() const override { return interactable; }
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

protected:
    void draw(Painter& p) const override;
    void pointerDown(const PointerInfo& e) override;
    void pointerMove(const PointerInfo& e) override;
    void pointerUp(const PointerInfo& e, bool over) override;
    void pointerCancel(int64_t id) override { holders_.erase(id); }
    float childOpacity() const override { return interactable ? 1.0f : 0.55f; }
    void hidden() override { holders_.clear(); }

private:
    uint64_t targetId_ = 0;
    std::string component_, operation_;
    std::map<int64_t, bool> holders_;  // pointer id → over the button now
};

}  // namespace ic::ui
