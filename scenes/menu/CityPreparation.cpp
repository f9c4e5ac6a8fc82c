/*
 * Waits one frame in a routine, then passes the default city layout to city::prepareCity.
 */
#include "scenes/menu/CityPreparation.h"

#include "scenes/city/City.h"

namespace ic {

void CityPreparation::start() { startRoutine(afterFirstFrame()); }

Routine CityPreparation::afterFirstFrame() {
    co_await NextFrame{};
    city::prepareCity(engine(), city::defaultCityLayout());
}

}  // namespace ic
