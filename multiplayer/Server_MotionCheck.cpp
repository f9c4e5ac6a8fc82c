/*
 * Cuts the position, rotation and velocities that a remote owner reports for its car down to what
 * the car could have done. A command body gets the check from forRemoteOwner, passes each value
 * through the matching take method and hands the Held it filled to logHeld, which says nothing
 * when the reason is empty. Only takePosition judges a report by the ones before it, through the
 * travel in hand and the time that was last topped up.
 */
#include "multiplayer/Server_MotionCheck.h"

#include "multiplayer/Server_FallOutWatch.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/physics/Rigidbody.h"
#include "vehicle/CarController_Unet.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ic {

namespace {

// Where a car's top speed is not known.
constexpr float kFallbackSpeedLimit = 100;
// How far past a limit a report is no matter of lag or a crash.
constexpr double kAbsurd = 10;

// The length of `v`, in doubles: a float's square of 3e38 is no number.
double lengthOf(Vec3 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

// `v` no longer than `limit`; `held` is set when it was.
Vec3 heldTo(Vec3 v, float limit, bool& held) {
    const double l = lengthOf(v);
    held = l > limit;
    if (!held) return v;
    // One factor for all three components keeps the direction: (30, 0, 40) is 50 long, and held to
    // 25 it becomes (15, 0, 20).
    const double k = limit / l;
    return {static_cast<float>(v.x * k), static_cast<float>(v.y * k), static_cast<float>(v.z * k)};
}

}  // namespace

void Server_MotionCheck::start() {
    // The box is copied once, so a later change to the watch's box does not reach this check.
    GameObject* watch = engine().find("Server_FallOutWatch");
    if (auto* w = watch ? watch->getComponent<Server_FallOutWatch>() : nullptr) {
        TownMin = w->TownMin;
        TownMax = w->TownMax;
    }
}

Server_MotionCheck* Server_MotionCheck::forRemoteOwner(const NetworkBehaviour& reporter) {
    NetworkConnection* owner = reporter.connectionToClient();
    if (!owner || owner->isLocal()) return nullptr;
    return reporter.getComponent<Server_MotionCheck>();
}

void Server_MotionCheck::logHeld(const NetworkBehaviour& reporter, const Held& held) const {
    NetworkConnection* owner = reporter.connectionToClient();
    NetworkManager* manager = reporter.networkManager();
    if (!owner || !manager || held.why.empty()) return;
    const std::string line =
        fmt::format("Server_MotionCheck: connection {} reported {} for {}; held to what the car can do",
                    owner->connectionId(), held.why, gameObject().name());
    if (held.absurd)
        manager->refuseRequest(*owner, line);
    else
        manager->logFromPeer(*owner, LogLevel::Warning, line);
}

float Server_MotionCheck::speedLimit() const {
    const float top = CarController ? CarController->TopSpeedMetresPerSecond() : 0.0f;
    // A missing controller and a top speed of zero both take the fallback: with a margin of 1.5
    // that is 100 * 1.5 = 150 m/s.
    return (top > 0 ? top : kFallbackSpeedLimit) * SpeedMargin;
}

Vec3 Server_MotionCheck::takePosition(Vec3 reported, Vec3 last, Held& held) {
    held = {};
    // The box comes before the travel limit, so the distance below is measured to a point inside
    // the town.
    const Vec3 inside{std::clamp(reported.x, TownMin.x, TownMax.x), std::clamp(reported.y, TownMin.y, TownMax.y),
                      std::clamp(reported.z, TownMin.z, TownMax.z)};
    if (!(inside == reported))
        held = {fmt::format("a position outside the town ({:.3g}, {:.3g}, {:.3g})", reported.x, reported.y, reported.z),
                true};

    // Travel in hand: what the speed limit covers since the last report, up to LagSeconds of it.
    const double now = engine().time().time();
    const float limit = speedLimit(), most = limit * LagSeconds;
    // The first report gets the full allowance. At a limit of 60 m/s and one LagSeconds, 20 m left
    // over and 0.5 s gone give 20 + 30 = 50 m; after 2 s the sum of 140 is cut to 60.
    travel_ = lastAt_ < 0 ? most : std::min(most, travel_ + limit * static_cast<float>(std::max(0.0, now - lastAt_)));
    lastAt_ = now;

    Vec3 taken = inside;
    const double moved = lengthOf(inside - last);
    if (moved > travel_) {
        // The car goes along the straight line to the report as far as the travel lasts: with 50 m
        // in hand and 80 m asked, 0.625 of the way.
        taken = last + (inside - last) * static_cast<float>(travel_ / moved);
        // A report already held for leaving the town keeps that reason and its absurd mark.
        if (held.why.empty())
            held = {fmt::format("a move of {:.1f} m where {:.1f} m was possible", moved, travel_),
                    moved > kAbsurd * most};
        travel_ = 0;
    } else {
        travel_ -= static_cast<float>(moved);
    }
    if (!held.why.empty()) ++reportsHeld_;
    return taken;
}

bool Server_MotionCheck::takeRotation(Quat& rotation, Held& held) {
    held = {};
    const double l2 = double(rotation.x) * rotation.x + double(rotation.y) * rotation.y +
                      double(rotation.z) * rotation.z + double(rotation.w) * rotation.w;
    // Written as a negation because a NaN fails every comparison and so lands here too; the second
    // test catches infinite components.
    if (!(l2 > 1e-12) || !std::isfinite(l2)) {
        held = {"a rotation of no length", true};
        ++reportsHeld_;
        return false;
    }
    // Another length than 1 is mended without counting as held: (0, 0, 0, 2) becomes (0, 0, 0, 1).
    const double k = 1 / std::sqrt(l2);
    rotation = {static_cast<float>(rotation.x * k), static_cast<float>(rotation.y * k),
                static_cast<float>(rotation.z * k), static_cast<float>(rotation.w * k)};
    return true;
}

void Server_MotionCheck::takeVelocity(Vec3& velocity, Vec3& angularVelocity, Held& held) {
    held = {};
    bool fast = false, spun = false;
    // Measured before the cut, since the log text and the absurd test need the reported values.
    const double speed = lengthOf(velocity), spin = lengthOf(angularVelocity);
    const float speedCap = speedLimit();
    velocity = heldTo(velocity, speedCap, fast);
    // A little over the body's own cap: the physics holds an honest car's spin to it.
    const float spinCap = CarRigidbody && CarRigidbody->maxAngularVelocity >= 0
                              ? CarRigidbody->maxAngularVelocity * 1.05f
                              : 7.0f;
    // A body cap of 10 lets 10.5 rad/s through; without a body, or with a negative cap, the limit
    // is 7.
    angularVelocity = heldTo(angularVelocity, spinCap, spun);
    if (fast) held.why = fmt::format("a speed of {:.3g} m/s", speed);
    if (spun) held.why += fmt::format("{}a spin of {:.3g} rad/s", fast ? " and " : "", spin);
    held.absurd = speed > kAbsurd * speedCap || spin > kAbsurd * spinCap;
    if (fast || spun) ++reportsHeld_;
}

const Fields* Server_MotionCheck::fields() const {
    static const Fields f = Fields::of<Server_MotionCheck>()
                                .field("SpeedMargin", &Server_MotionCheck::SpeedMargin)
                                .field("LagSeconds", &Server_MotionCheck::LagSeconds)
                                .computed("speedLimit", [](const Server_MotionCheck& c) { return c.speedLimit(); })
                                .computed("reportsHeld", [](const Server_MotionCheck& c) { return c.reportsHeld(); });
    return &f;
}

}  // namespace ic
