#pragma once
// An on-screen steering wheel: dragging around its centre turns it (clockwise steers right),
// up to maxAngle either way; let go, it springs back to the middle. It drives the
// "Horizontal" axis with angle / maxAngle.

#include "platform/ui/Widget.h"

#include <optional>
#include <string>

namespace ic::ui {

class SteeringWheel : public Widget {
    IC_COMPONENT(SteeringWheel)
public:
    SteeringWheel() { raycastTarget = true; }

    float maxAngle = 120;     // degrees of wheel turn at full lock
    float returnSpeed = 540;  // degrees per second back to the middle once let go
    std::string axis = "Horizontal";
    bool interactable = true;
    Color rimColor = Color::hex(0x1B1F27, 0.9f);
    Color gripColor = Color::hex(0x2B313C, 0.95f);
    Color spokeColor = Color::hex(0x8C96A8, 0.95f);
    Color markerColor = Color::hex(0xFF453A);

    float angle() const { return angle_; }
    void setAngle(float degrees);
    // -1 (full left) .. 1 (full right).
    float value() const { return maxAngle > 0 ? angle_ / maxAngle : 0; }
    bool held() const { return holder_.has_value(); }

    bool interactive() const override { return true; }
    bool acceptsTaps() const override { return interactable; }
    bool hitTest(Vec2 windowPoint) const override;
    void inspect(nlohmann::json& out) const override;

protected:
    void draw(Painter& p) const override;
    void pointerDown(const PointerInfo& e) override;
    void pointerMove(const PointerInfo& e) override;
    void pointerUp(const PointerInfo& e, bool over) override;
    void pointerCancel(int64_t id) override;
    void tick(float dt) override;
    void feedAxes(AxisFeed& feed) const override;
    void hidden() override;

private:
    std::optional<float> pointerAngle(Vec2 p) const;
    float angle_ = 0;
    std::optional<int64_t> holder_;
    std::optional<float> lastPointerAngle_;
};

}  // namespace ic::ui
