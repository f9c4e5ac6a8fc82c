#pragma once
// Sits on the skid-trail template: once the trail has been left on the road (it hangs directly
// under the top-level trail holder) it goes after m_PersistTime seconds.

#include "platform/core/Component.h"

namespace ic {

class SkidTrail_Unet : public Component {
    IC_COMPONENT(SkidTrail_Unet)
public:
    float m_PersistTime = 0;  // seconds a left-behind trail stays

    void start() override;
    const Fields* fields() const override;

private:
    Routine watch();
    double scheduledDue_ = -1;  // game time of the earliest destruction asked for; < 0: none
};

}  // namespace ic
