/*
 * Turns a drag into a wheel angle by adding up changes in the pointer's bearing, so grabbing the
 * rim at another spot does not make the wheel jump. The first pointer down becomes the holder; its
 * moves go through setAngle, which keeps the angle within the limits. Its release or cancel hands
 * the wheel to tick, which runs it back to zero. Drawing and the axis both read the same angle_.
 */
#include "platform/ui/SteeringWheel.h"

#include "platform/ui/Painter.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ic::ui {

void SteeringWheel::setAngle(float degrees) {
    // A NaN would pass through the clamp and spoil each later turn added to it, so it becomes 0.
    // The clamp needs maxAngle to be zero or more.
    if (!std::isfinite(degrees)) degrees = 0;
    angle_ = std::clamp(degrees, -maxAngle, maxAngle);
}

bool SteeringWheel::hitTest(Vec2 p) const {
    const Rect& r = screenRect();
    float radius = std::min(r.w, r.h) * 0.5f;
    float dx = p.x - r.center().x, dy = p.y - r.center().y;
    return dx * dx + dy * dy <= radius * radius;
}

// The pointer's bearing around the centre; none close to the centre, where it jumps about.
std::optional<float> SteeringWheel::pointerAngle(Vec2 p) const {
    const Rect& r = screenRect();
    float dx = p.x - r.center().x, dy = p.y - r.center().y;
    // A 200 pixel wheel has a radius of 100 and a dead zone of 12 pixels.
    float dead = std::min(r.w, r.h) * 0.5f * 0.12f;
    if (dx * dx + dy * dy < dead * dead) return std::nullopt;
    return std::atan2(dy, dx) * kRadToDeg;  // y down: clockwise grows
}

void SteeringWheel::pointerDown(const PointerInfo& e) {
    if (holder_) return;  // one hand on the wheel at a time
    holder_ = e.id;
    // Empty when the wheel is grabbed in the dead zone; the first move outside it then only sets
    // the reference.
    lastPointerAngle_ = pointerAngle(e.position);
}

void SteeringWheel::pointerMove(const PointerInfo& e) {
    if (holder_ != e.id) return;
    auto a = pointerAngle(e.position);
    if (!a) return;
    if (lastPointerAngle_) {
        // Takes the shorter way round: from 179 to -179 the raw difference is -358, which becomes
        // +2.
        float delta = std::remainder(*a - *lastPointerAngle_, 360.0f);
        setAngle(angle_ + delta);
    }
    // Stored even when the clamp cut the turn short, so dragging back from full lock turns the
    // wheel at once.
    lastPointerAngle_ = a;
}

void SteeringWheel::pointerUp(const PointerInfo& e, bool) { pointerCancel(e.id); }

void SteeringWheel::pointerCancel(int64_t id) {
    if (holder_ != id) return;
    holder_.reset();
    lastPointerAngle_.reset();
}

void SteeringWheel::hidden() {
    holder_.reset();
    lastPointerAngle_.reset();
    angle_ = 0;
}

void SteeringWheel::tick(float dt) {
    if (!holder_) angle_ = moveTowards(angle_, 0, returnSpeed * dt);
}

void SteeringWheel::feedAxes(AxisFeed& feed) const {
    if (!axis.empty()) feed.add(axis, value());
}

void SteeringWheel::draw(Painter& p) const {
    Rect r = screenRect();
    float s = p.scale;
    Vec2 c = r.center();
    float R = std::min(r.w, r.h) * 0.5f;
    float rim = R * 0.17f;
    float a = angle_;
    Color dim = interactable ? Color::white() : Color(1, 1, 1, 0.5f);

    p.shadow({c.x - R, c.y - R + 4 * s, 2 * R, 2 * R}, Color(0, 0, 0, 0.4f), R, 12 * s);
    // Rim: a dark ring with a lighter grip band inside it.
    p.ring({c.x - R, c.y - R, 2 * R, 2 * R}, rimColor * dim, R, rim);
    p.ring({c.x - R + rim * 0.25f, c.y - R + rim * 0.25f, 2 * (R - rim * 0.25f), 2 * (R - rim * 0.25f)},
           gripColor * dim, R, rim * 0.5f);
    // Three spokes and the hub turn with the wheel.
    float spokeLen = R - rim * 0.6f;
    float spokeW = R * 0.13f;
    auto spoke = [&](float bearing) {
        float rad = (bearing + a) * kDegToRad;
        Vec2 mid{c.x + std::cos(rad) * spokeLen * 0.5f, c.y + std::sin(rad) * spokeLen * 0.5f};
        p.rotated(mid, {spokeLen * 0.5f, spokeW * 0.5f}, bearing + a, spokeColor * dim, spokeW * 0.4f);
    };
    spoke(0);
    spoke(180);
    // With y down, bearing 90 points to the bottom.
    spoke(90);
    float hub = R * 0.3f;
    p.framed({c.x - hub, c.y - hub, 2 * hub, 2 * hub}, rimColor * dim, rimColor * dim, spokeColor * dim, 2 * s, hub);
    // The top-dead-centre mark shows how far the wheel is turned.
    float mark = (-90 + a) * kDegToRad;
    Vec2 m{c.x + std::cos(mark) * (R - rim * 0.5f), c.y + std::sin(mark) * (R - rim * 0.5f)};
    p.rotated(m, {rim * 0.5f, rim * 0.22f}, -90 + a, markerColor * dim, rim * 0.1f);
}

void SteeringWheel::inspect(nlohmann::json& out) const {
    out["angle"] = angle_;
    out["value"] = value();
    out["held"] = held();
}

}  // namespace ic::ui
