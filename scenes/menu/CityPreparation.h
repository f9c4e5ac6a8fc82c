#pragma once
// On the menu: once its first frame is on screen, starts making the city of the levels and the
// town beside the menu (city::prepareCity), so that the first level chosen does not wait for
// it. Before that frame, the worker would only compete with it.

#include "platform/core/Component.h"
#include "platform/core/Routine.h"

namespace ic {

class CityPreparation : public Component {
    IC_COMPONENT(CityPreparation)
public:
    void start() override;

private:
    Routine afterFirstFrame();
};

}  // namespace ic
