#pragma once
// Every wheel set of a world, stepped as one Bullet action. Cars are stepped a few at a time
// where that gives exactly what one after the other would: a tyre's sums are a long chain of
// dependent operations, and independent chains side by side keep the processor busy.

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <vector>

namespace ic::detail {

class WheelSet;

class WheelSets : public btActionInterface {
public:
    void add(WheelSet& set);
    void remove(WheelSet& set);

    void updateAction(btCollisionWorld* world, btScalar dt) override;
    void debugDraw(btIDebugDraw*) override {}

private:
    // Cars stepped side by side: enough to keep the processor busy, few enough to stay in its caches.
    static constexpr size_t kGroup = 4;
    void runGroup(float dt);

    std::vector<WheelSet*> sets_;   // in the order they joined the world
    std::vector<WheelSet*> group_;  // begun, waiting to be stepped together
};

}  // namespace ic::detail
