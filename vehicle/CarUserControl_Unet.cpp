#include "vehicle/CarUserControl_Unet.h"

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "vehicle/CarController_Unet.h"

namespace ic {

void CarUserControl_Unet::awake() { m_Car = getComponent<CarController_Unet>(); }

void CarUserControl_Unet::fixedUpdate() {
    if (m_Car && m_HoldOnBrakes) {
        m_Car->HoldOnBrakes();
        return;
    }
    Input* input = engine().service<Input>();
    if (!input || !m_Car) return;
    float h = input->getAxis("Horizontal");
    float v = input->getAxis("Vertical");
    float handbrake = input->getAxis("Jump");
    // Read in the physics step: a frame with two steps resets twice, one with none misses it.
    if (m_ResetOnKey && input->getKeyDown("R")) m_Car->ResetCar();
    m_Car->Move(h, v, v, handbrake);
}

}  // namespace ic
