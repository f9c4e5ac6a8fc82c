#pragma once
// Drives a car along a Route by itself (the criminal cars that flee in pursuit levels):
// pure-pursuit steering towards a point ahead on the route, a target speed that slows for the
// tightest curve it will reach before it could brake, and recovery: it backs out when stuck
// against something, and when it stays stuck, lies on its roof or strays far from the road,
// it is put back on the route.

#include "platform/core/Component.h"
#include "platform/vehicle/CarDriver.h"

#include <cstdint>

namespace ic {

class Route;

class RouteDriver : public Component, public CarDriver {
    IC_COMPONENT(RouteDriver)
public:
    float maxSpeed = 100;         // km/h on straights (the car's own top speed caps it too)
    float cornerGrip = 7;         // m/s² of sideways acceleration it takes curves at
    float brakingDecel = 6;       // m/s² it plans its braking with
    float lookAheadGain = 0.55f;  // s: the look-ahead point lies this many seconds ahead...
    float lookAheadMin = 6;       // ...but never nearer than this (m)
    float lookAheadMax = 26;      // ...nor further (m)
    bool useNitrous = false;      // boosts on straights, when the car has nitrous
    // m to the right of the route's centre line that it keeps to; bends tighter than twice
    // that radius are taken on the centre line, where an offset line would fold on itself.
    float laneOffset = 0;

    // Recovery.
    float stuckTime = 1.5f;    // s of no headway with the throttle open before backing out
    float reverseTime = 1.6f;  // s of backing out per attempt
    int attemptsBeforeReset = 2;
    float flippedTime = 2;       // s on its side or roof before a reset
    float offRoadTime = 5;       // s further than offRoadDistance from the route before a reset
    float offRoadDistance = 30;  // m

    void setRoute(Route* route);
    Route* route() const;

    // Metres driven along the route since the start (laps included; going backwards subtracts).
    float progress() const { return progress_; }
    int laps() const;
    float targetSpeed() const { return targetSpeed_; }  // m/s, the last step's
    float routeDistance() const { return routeD_; }     // where on the route the car is now, m
    float lateralOffset() const { return lateral_; }    // m from the centre line (+ right)
    float laneNow() const { return lane_; }             // the lane offset it aimed for last step
    bool backingOut() const { return state_ == State::Reversing; }
    int resets() const { return resets_; }

    // Puts the car back on the route at the point nearest to it, facing along it, at rest.
    void resetOntoRoute();

    CarInput drive(CarController& car, float dt) override;

    void onEnable() override;
    void start() override;
    void onDisable() override;
    void inspect(nlohmann::json& out) const override;
    const Fields* fields() const override;

private:
    enum class State { Driving, Reversing };
    CarController* car() const;

    uint64_t routeId_ = 0;
    bool located_ = false;
    float routeD_ = 0, progress_ = 0, lateral_ = 0;
    float targetSpeed_ = 0;
    float lane_ = 0;
    State state_ = State::Driving;
    float stuckFor_ = 0, stateTime_ = 0, flippedFor_ = 0, offRoadFor_ = 0;
    int attempts_ = 0;
    int resets_ = 0;
};

}  // namespace ic
