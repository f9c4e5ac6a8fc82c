#pragma once
// A hold-to-press on-screen button (left, right, handbrake, nitrous). It is pressed while a
// pointer holds it or while code says so; either kind of release lets it go. While pressed
// it adds `axisValue` to its input axis, if it has one.

#include "platform/ui/Widget.h"

#include <functional>
#include <set>
#include <string>

namespace ic::ui {

enum class TouchShape { Circle, Rounded };

class TouchButton : public Widget {
    IC_COMPONENT(TouchButton)
public:
    TouchButton() { raycastTarget = true; }

    std::string caption;     // drawn in the middle: a word or a symbol
    float captionSize = 30;  // reference units
    std::string axis;        // "Horizontal", "Vertical", "Jump"; empty: none
    float axisValue = 1;
    bool interactable = true;
    TouchShape shape = TouchShape::Circle;
    float cornerRadius = 18;
    Color color{0.07f, 0.09f, 0.13f, 0.55f};
    Color pressedColor{0.18f, 0.50f, 0.95f, 0.85f};
    Color rimColor{1, 1, 1, 0.75f};
    Color captionColor = Color::white();
    std::function<void()> onPress, onRelease;

    bool pressed() const { return codePressed_ || !holders_.empty(); }
    // Presses or lets go from code; a pointer's release also lets go.
    void setPressed(bool on);
    float value() const { return pressed() ? 1.0f : 0.0f; }

    bool interactive() const override { return true; }
    bool acceptsTaps() const override { return interactable; }
    bool hitTest(Vec2 windowPoint) const override;
    void inspect(nlohmann::json& out) const override;
    void stage(const nlohmann::json& request) override;

protected:
    void draw(Painter& p) const override;
    void pointerDown(const PointerInfo& e) override;
    void pointerUp(const PointerInfo& e, bool over) override;
    void pointerCancel(int64_t id) override;
    void feedAxes(AxisFeed& feed) const override;
    void hidden() override;
    void drawCaption(Painter& p, const Rect& r) const;

private:
    void changed(bool wasPressed);
    std::set<int64_t> holders_;
    bool codePressed_ = false;
};

}  // namespace ic::ui
