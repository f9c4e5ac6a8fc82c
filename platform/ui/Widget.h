#pragma once
// The base of every UI component that draws or takes pointers. The service lays widgets out,
// draws them parent before child and sibling after sibling, and offers pointers to them front
// to back, so what is drawn on top is what a tap reaches.

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

#include <map>
#include <string>
#include <string_view>

namespace ic::ui {

class Painter;
class UiService;

struct PointerInfo {
    int64_t id = 0;
    Vec2 position{};  // window pixels
};

// What on-screen controls add to the input axes this frame; contributions to one axis add up.
class AxisFeed {
public:
    void add(std::string_view axis, float value) { values_[std::string(axis)] += value; }
    const std::map<std::string, float, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, float, std::less<>> values_;
};

class Widget : public Component {
public:
    // Whether taps can land on this widget (and stop there, or go to the control it belongs to).
    // Interactive controls always catch taps.
    bool raycastTarget = false;

    // From the last layout: the element's rect in window pixels, and pixels per reference unit.
    const Rect& screenRect() const { return rect_; }
    float canvasScale() const { return scale_; }

    // Takes taps itself (a button, a pedal, a field); others hand them to such an ancestor.
    virtual bool interactive() const { return false; }
    // An interactive widget that is switched off swallows taps and does nothing.
    virtual bool acceptsTaps() const { return true; }
    virtual bool hitTest(Vec2 windowPoint) const { return rect_.contains(windowPoint); }

    // The service must know when a widget joins and leaves the live UI; subclasses hook
    // shown() and hidden() instead.
    void onEnable() final;
    void onDisable() final;

protected:
    friend class UiService;
    virtual void draw(Painter&) const {}
    virtual void pointerDown(const PointerInfo&) {}
    virtual void pointerMove(const PointerInfo&) {}
    // `over`: the pointer was released over this widget (a completed tap).
    virtual void pointerUp(const PointerInfo&, bool /*over*/) {}
    // The widget went away while held: forget the pointer without acting on it.
    virtual void pointerCancel(int64_t /*id*/) {}
    // Once a frame while laid out, with the unscaled frame time.
    virtual void tick(float /*dt*/) {}
    virtual void feedAxes(AxisFeed&) const {}
    // Multiplies the opacity of this element's children (a disabled button dims its label).
    virtual float childOpacity() const { return 1; }
    virtual void shown() {}
    virtual void hidden() {}

    UiService* ui() const;

private:
    Rect rect_{};
    float scale_ = 1;
    float opacity_ = 1;
    bool live_ = false;  // between onEnable and onDisable
};

}  // namespace ic::ui
