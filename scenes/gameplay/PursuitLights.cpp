/*
 * Turns the car's light bar flasher on and off with this component, adding a flasher when enabling
 * finds none; an unset or destroyed car is skipped.
 */
#include "scenes/gameplay/PursuitLights.h"

#include "platform/core/Engine.h"
#include "platform/render/kit/Kit.h"

namespace ic {

void PursuitLights::onEnable() {
    if (!car || car->destroyed()) return;
    auto* flasher = car->getComponent<kit::LightBarFlasher>();
    if (!flasher) flasher = &car->addComponent<kit::LightBarFlasher>();
    flasher->setEnabled(true);
}

void PursuitLights::onDisable() {
    if (!car || car->destroyed()) return;
    if (auto* flasher = car->getComponent<kit::LightBarFlasher>()) flasher->setEnabled(false);
}

}  // namespace ic
