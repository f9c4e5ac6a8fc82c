#include "platform/physics/detail/WheelSets.h"

#include "platform/physics/detail/WheelSet.h"

#include <algorithm>

namespace ic::detail {

void WheelSets::add(WheelSet& set) { sets_.push_back(&set); }

void WheelSets::remove(WheelSet& set) { std::erase(sets_, &set); }

void WheelSets::updateAction(btCollisionWorld*, btScalar dt) {
    // In their order, the sets joining a group to be stepped side by side while that gives what
    // one after the other would.
    group_.clear();
    for (WheelSet* s : sets_) {
        // A frozen set reads the bodies under it as they are now: the group must be done first.
        if (s->frozen()) runGroup(dt);
        if (!s->begin(dt)) continue;
        if (std::any_of(group_.begin(), group_.end(), [&](WheelSet* g) { return s->standsOn(*g); })) {
            // It must see that body's velocity after its step: begun again once the group is done.
            runGroup(dt);
            if (!s->begin(dt)) continue;
        }
        group_.push_back(s);
        // One that pushes the body under it changes what a later set reads at its begin().
        if (s->pushesGround() || group_.size() == kGroup) runGroup(dt);
    }
    runGroup(dt);
}

void WheelSets::runGroup(float dt) {
    if (!group_.empty()) WheelSet::runTogether(group_, dt);
    group_.clear();
}

}  // namespace ic::detail
