#pragma once
// The third-person chase camera: it hangs `distance` metres behind and `height` metres above
// its target car, looks `pitchAngle` degrees down, and swings round after the car's heading
// with some lag, so turns read on screen. It widens its view a little with speed, and pulls in
// rather than sink into the ground or a wall behind the car.
//
// Put it on the camera object (the one with the render Camera); it moves that object in the
// late update, after the car has moved.

#include "platform/core/Component.h"
#include "platform/core/Math.h"

#include <cstdint>

namespace ic {

class CarCamera : public Component {
    IC_COMPONENT(CarCamera)
public:
    float pitchAngle = 9;     // degrees below the horizon
    float distance = 6.5f;    // m
    float height = 2.3f;      // m
    float lookHeight = 0.9f;  // m above the car's origin that the camera swings round
    float followSpeed = 4;    // 1/s: how quickly it catches up with the car's heading
    float baseFieldOfView = 60;
    float speedFieldOfView = 12;  // extra degrees at 200 km/h
    float minHeightAboveGround = 0.6f;

    void setTarget(GameObject* car);
    GameObject* target() const;

    // Puts the camera straight behind the target now (after a teleport or a scene start).
    void snap();

    void start() override;
    void lateUpdate() override;
    void inspect(nlohmann::json& out) const override;
    const Fields* fields() const override;
    void stage(const nlohmann::json& request) override;

private:
    void adoptConfig(GameObject& car);
    void place(GameObject& car, float dt, bool immediate);

    uint64_t targetId_ = 0;
    float yaw_ = 0;
    bool placed_ = false;
    float seenDistance_ = -1, seenHeight_ = -1;  // the target's config as last adopted
};

}  // namespace ic
