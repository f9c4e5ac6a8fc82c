#pragma once
// Bullet's own raycast vehicle in a bare Bullet world, built like our test car (same chassis,
// mass, suspension, tyre friction, ground). It has no wheel spin and no slip; the benchmark runs
// it side by side with PhysicsWheel to show what real slip costs.

#include "platform/core/Math.h"

#include <memory>

namespace ic::baseline {

struct BaselineOptions {
    bool meshGround = false;
    int meshQuads = 100;
    float meshSize = 400;
};

class RaycastVehicleBaseline {
public:
    explicit RaycastVehicleBaseline(const BaselineOptions& options = {});
    ~RaycastVehicleBaseline();
    RaycastVehicleBaseline(const RaycastVehicleBaseline&) = delete;
    RaycastVehicleBaseline& operator=(const RaycastVehicleBaseline&) = delete;

    // A car resting on the ground at `position`, heading in degrees about Y.
    int addCar(Vec3 position, float headingDegrees);
    // Drive torque per rear wheel (N·m), brake (Bullet's units), steer angle of the front wheels.
    void setInputs(int car, float rearTorque, float brake, float steerDegrees);
    void step(float dt);

    int carCount() const;
    Vec3 position(int car) const;
    Vec3 forward(int car) const;
    float speed(int car) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic::baseline
