#include "platform/vehicle/RouteDriver.h"

#include "platform/core/Fields.h"
#include "platform/core/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/Route.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic {

CarController* RouteDriver::car() const { return getComponent<CarController>(); }

void RouteDriver::setRoute(Route* r) {
    routeId_ = r ? r->gameObject().id() : 0;
    located_ = false;
}

Route* RouteDriver::route() const {
    GameObject* o = routeId_ ? engine().findById(routeId_) : nullptr;
    return o ? o->getComponent<Route>() : nullptr;
}

int RouteDriver::laps() const {
    Route* r = route();
    if (!r || r->path().length() <= 0 || !r->loop) return 0;
    return static_cast<int>(std::floor(progress_ / r->path().length()));
}

void RouteDriver::onEnable() {
    if (auto* c = car()) c->setDriver(this);
}

void RouteDriver::start() {
    if (auto* c = car())
        c->setDriver(this);
    else
        engine().log().error("RouteDriver on '{}': no CarController on the object", gameObject().path());
    if (!route())
        engine().log().warning("RouteDriver on '{}': no route set; the car will stand still", gameObject().path());
}

void RouteDriver::onDisable() {
    if (auto* c = car(); c && c->driver() == this) c->setDriver(nullptr);
}

void RouteDriver::resetOntoRoute() {
    Route* r = route();
    auto* body = getComponent<Rigidbody>();
    if (!r || r->path().empty() || !body) return;
    const RoutePath& path = r->path();
    RoutePoint at = path.nearest(transform().position(), routeD_, 40);
    Vec3 flat{at.tangent.x, 0, at.tangent.z};
    body->teleport(at.position + Vec3{0, 0.3f, 0}, Quat::lookRotation(flat.normalized()));
    body->setVelocity({});
    body->setAngularVelocity({});
    if (auto* c = car(); c && c->gearbox.inReverse()) c->gearbox.select(1);
    state_ = State::Driving;
    stuckFor_ = flippedFor_ = offRoadFor_ = stateTime_ = 0;
    attempts_ = 0;
    ++resets_;
    engine().log().info("RouteDriver '{}': put back on the route at {:.0f} m", gameObject().path(), at.distance);
}

CarInput RouteDriver::drive(CarController& car, float dt) {
    CarInput in;
    Route* r = route();
    if (!r) return in;
    const RoutePath& path = r->path();
    if (path.empty()) return in;

    Transform& t = transform();
    Vec3 pos = t.position();
    Vec3 fwd = t.forward();
    float v = car.forwardSpeed();

    // Where on the route the car is: near where it was, so a loop that passes close to itself
    // cannot make it jump to the other leg.
    RoutePoint here = located_ ? path.nearest(pos, routeD_, 15 + std::fabs(v)) : path.nearest(pos);
    if (located_) progress_ += path.ahead(routeD_, here.distance);
    located_ = true;
    routeD_ = here.distance;
    lateral_ = here.lateral;

    // ---- steering: pure pursuit on a point ahead along the route ----
    float lookAhead = pursuit::lookAhead(v, lookAheadGain, lookAheadMin, lookAheadMax);
    RoutePoint ahead = path.at(routeD_ + lookAhead);
    Vec3 aim = ahead.position;
    {
        // The lane it wants for the tightest bend within reach, eased in and out at a walking
        // pace sideways so that it never swerves from one line to the other.
        float want = 0;
        if (laneOffset != 0) {
            float o = std::fabs(laneOffset), tightest = 0;
            for (float s = 0; s <= lookAhead + 12; s += 3) tightest = std::max(tightest, path.curvature(routeD_ + s));
            float radius = tightest > 1e-4f ? 1 / tightest : 1e4f;
            want = laneOffset * std::clamp((radius - 2 * o) / (2 * o), 0.0f, 1.0f);
        }
        lane_ = moveTowards(lane_, want, 1.5f * dt);
        aim += cross(Vec3::up(), Vec3{ahead.tangent.x, 0, ahead.tangent.z}).normalized() * lane_;
    }
    float limit = car.steerLimit(v);
    float delta = pursuit::steerAngle(pos, fwd, aim, car.wheelbase(), car.maxSteerAngle);
    float steer = std::clamp(delta / std::max(1.0f, limit), -1.0f, 1.0f);

    // ---- speed: the slowest of the straight-line cap and every curve it could still brake for ----
    float cap = std::min(maxSpeed, car.topSpeed) / 3.6f;
    float horizon = v * v / (2 * std::max(0.5f, brakingDecel)) + lookAhead + 10;
    float target = cap;
    for (float s = 0; s <= horizon; s += 3) {
        float corner = pursuit::cornerSpeed(path.curvature(routeD_ + s), cornerGrip, cap);
        target = std::min(target, pursuit::brakingSpeed(corner, s, brakingDecel));
    }
    // Far from the line it creeps back rather than charging across the verge.
    float off = std::fabs(lateral_) - r->roadWidth * 0.5f;
    if (off > 0) target = std::max(4.0f, target * std::clamp(1 - off / 20, 0.35f, 1.0f));
    targetSpeed_ = target;

    // ---- recovery ----
    Vec3 up = t.up();
    flippedFor_ = up.y < 0.3f ? flippedFor_ + dt : 0;
    offRoadFor_ = std::fabs(lateral_) > offRoadDistance ? offRoadFor_ + dt : 0;
    if (flippedFor_ > flippedTime || offRoadFor_ > offRoadTime) {
        resetOntoRoute();
        return {};
    }
    stateTime_ += dt;
    if (state_ == State::Reversing) {
        if (stateTime_ > reverseTime) {
            state_ = State::Driving;
            stateTime_ = stuckFor_ = 0;
            if (car.gearbox.inReverse()) car.gearbox.select(1);
        } else {
            // Back out with the wheel the other way, so the nose swings towards the route.
            if (!car.gearbox.automatic && !car.gearbox.inReverse()) car.gearbox.select(Gearbox::kReverse);
            in.steer = -steer;
            if (car.gearbox.automatic)
                in.brake = 0.8f;  // held at a standstill, the automatic selects reverse and backs up
            else
                in.throttle = 0.8f;
            return in;
        }
    }
    bool wantsToGo = target > 2 && std::fabs(v) < 0.8f;
    stuckFor_ = wantsToGo ? stuckFor_ + dt : 0;
    if (stuckFor_ > stuckTime) {
        if (++attempts_ > attemptsBeforeReset) {
            resetOntoRoute();
            return {};
        }
        state_ = State::Reversing;
        stateTime_ = 0;
        return in;
    }
    if (std::fabs(v) > 3) attempts_ = 0;

    in.steer = steer;
    float err = target - v;
    if (err > 0) {
        in.throttle = std::clamp(err / 3, 0.0f, 1.0f);
    } else if (err < -0.8f) {
        in.brake = std::clamp((-err - 0.8f) / 4, 0.0f, 1.0f);
    }
    // With the automatic in reverse (after backing out), throttle brings it back to first.
    in.nitrous = useNitrous && err > 5 && std::fabs(steer) < 0.2f;
    return in;
}

const Fields* RouteDriver::fields() const {
    static const Fields f = Fields::of<RouteDriver>()
                                .field("maxSpeed", &RouteDriver::maxSpeed)
                                .field("laneOffset", &RouteDriver::laneOffset)
                                .field("progress", &RouteDriver::progress_)
                                .computed("laps", [](const RouteDriver& d) { return d.laps(); })
                                .computed("targetSpeedKmh", [](const RouteDriver& d) { return d.targetSpeed_ * 3.6f; })
                                .field("routeDistance", &RouteDriver::routeD_)
                                .field("lateralOffset", &RouteDriver::lateral_)
                                .computed("backingOut", [](const RouteDriver& d) { return d.backingOut(); })
                                .field("resets", &RouteDriver::resets_);
    return &f;
}

void RouteDriver::inspect(nlohmann::json& out) const {
    out["routeProgress"] = progress_;
    out["laps"] = laps();
    out["targetSpeedKmh"] = targetSpeed_ * 3.6f;
    out["backingOut"] = backingOut();
    out["resets"] = resets_;
    if (Route* r = route()) out["route"] = r->gameObject().path();
    out["routeDistance"] = routeD_;
}

}  // namespace ic
