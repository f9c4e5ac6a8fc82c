/*
 * Walks the player cars this process holds and tallies those whose position or damage cannot occur
 * in the town. The caller gets a fresh snapshot by value; nothing is kept between calls.
 */
#include "multiplayer/CarCensus.h"

#include "multiplayer/Client_Vehicle_Manager.h"
#include "multiplayer/Server_FallOutWatch.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

#include <cmath>

namespace ic {

namespace {

// Far below anything a car's contacts take off a start of 100, far above a wrap past the bottom.
constexpr int kLowestHealth = -100000;
constexpr int kHighestHealth = 1000;

}  // namespace

CarCensus takeCarCensus(Engine& engine) {
    CarCensus out;
    GameObject* watchObject = engine.find("Server_FallOutWatch");
    const auto* watch = watchObject ? watchObject->getComponent<Server_FallOutWatch>() : nullptr;
    // The tag alone is not enough: an object without a vehicle manager is skipped and not counted
    // as a car.
    for (GameObject* car : engine.findAllWithTag("Player")) {
        const auto* life = car->getComponent<Client_Vehicle_Manager>();
        if (!life) continue;
        ++out.cars;
        const Vec3 p = car->transform().position();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            // Must come before the box test: a NaN compares false with every bound and would pass
            // for inside the town.
            ++out.notFinite;
        } else if (watch && (p.x < watch->TownMin.x || p.y < watch->TownMin.y || p.z < watch->TownMin.z ||
                             p.x > watch->TownMax.x || p.y > watch->TownMax.y || p.z > watch->TownMax.z)) {
            ++out.outsideTown;
        }
        const int state = life->syncPlayerDmgState.get();
        // Health is judged only where this process has authority; on other copies the replicated
        // damage state alone decides.
        const bool healthKnown = life->hasAuthority();
        // Independent of the position test, so one car outside the town with state 5 adds two to
        // impossible().
        if (state < 0 || state > 3 ||
            (healthKnown && (life->PlayerHealth < kLowestHealth || life->PlayerHealth > kHighestHealth)))
            ++out.badDamage;
    }
    return out;
}

}  // namespace ic
