/*
 * Passes being enabled or disabled on to the city's lamps, skipping a city that is unset or
 * already destroyed.
 */
#include "scenes/city/StreetLightSwitch.h"

#include "platform/core/GameObject.h"
#include "scenes/city/City.h"

namespace ic {

void StreetLightSwitch::onEnable() {
    if (city && !city->destroyed()) city::setStreetLights(*city, true);
}

void StreetLightSwitch::onDisable() {
    if (city && !city->destroyed()) city::setStreetLights(*city, false);
}

}  // namespace ic
