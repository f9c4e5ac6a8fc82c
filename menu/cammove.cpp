/*
 * Button operations only change the stop index, held within the list at both ends; update() reads
 * it each frame and eases the object there.
 */
#include "menu/cammove.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ic {

const Operations* cammove::operations() const {
    static const Operations ops = Operations::of<cammove>({
        {"right1", &cammove::right1},
        {"right2", &cammove::right2},
        {"lft1", &cammove::lft1},
        {"lft2", &cammove::lft2},
    });
    return &ops;
}

// The menu is where every game comes back to, frozen or not.
void cammove::start() { engine().time().setTimeScale(1); }

void cammove::update() {
    // With no stops the camera stays put; the sign test comes first because a negative index would
    // cast to a huge size_t.
    if (mcurrentindex < 0 || static_cast<size_t>(mcurrentindex) >= posiotions.size()) return;
    // At speed 2 a 0.02 s frame closes 4% of the gap; from 0.5 s up, t is capped at 1, the stop
    // itself.
    float t = std::min(speed * engine().time().deltaTime(), 1.0f);
    Vec3 from = transform().position();
    transform().setPosition(lerp(from, posiotions[static_cast<size_t>(mcurrentindex)], t));
}

void cammove::forward() {
    // Cast before subtracting: an empty list gives -1, not a wrapped unsigned maximum, so the
    // index stays 0.
    if (mcurrentindex < static_cast<int>(posiotions.size()) - 1) ++mcurrentindex;
}

void cammove::back() {
    if (mcurrentindex > 0) --mcurrentindex;
}

void cammove::right1() { forward(); }
void cammove::right2() { forward(); }
void cammove::lft1() { back(); }
void cammove::lft2() { back(); }

void cammove::inspect(nlohmann::json& out) const {
    out["cammove"] = {{"mcurrentindex", mcurrentindex}, {"speed", speed}};
}

}  // namespace ic
