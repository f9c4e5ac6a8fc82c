#include "platform/physics/detail/WheelSets.h"

#include "platform/physics/detail/WheelSet.h"

#include <algorithm>

namespace ic::detail {

void WheelSets::add(WheelSet& set) { sets_.push_back(&set); }

void WheelSets::remove(WheelSet& set) { std::erase(sets_, &set); }

void WheelSets::updateAction(btCollisionWorld*, btScalar dt) {
    size_t next = 0;
    auto nextBegun = [&]() -> WheelSet* {
        while (next < sets_.size())
            if (WheelSet* s = sets_[next++]; s->begin(dt)) return s;
        return nullptr;
    };
    while (WheelSet* a = nextBegun()) {
        // A set that pushes the body under it changes what a later set reads at its begin():
        // it goes alone, as it would one after the other.
        WheelSet* b = a->pushesGround() ? nullptr : nextBegun();
        if (!b) {
            a->run(dt);
            continue;
        }
        if (b->standsOn(*a)) {
            // b must see a's velocity after a's step: begin it again once a is done.
            a->run(dt);
            if (b->begin(dt)) b->run(dt);
            continue;
        }
        WheelSet::runTogether(*a, *b, dt);
    }
}

}  // namespace ic::detail
