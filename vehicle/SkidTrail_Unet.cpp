#include "vehicle/SkidTrail_Unet.h"

#include "platform/core/Engine.h"
#include "platform/core/Fields.h"

namespace ic {

void SkidTrail_Unet::start() { startRoutine(watch()); }

Routine SkidTrail_Unet::watch() {
    for (;;) {
        co_await NextFrame{};
        GameObject* parent = gameObject().parent();
        if (parent && !parent->parent()) {
            // Asked again every frame; the earliest request wins, so only an earlier one counts.
            double due = engine().time().time() + m_PersistTime;
            if (scheduledDue_ < 0 || due < scheduledDue_) {
                scheduledDue_ = due;
                engine().destroy(gameObject(), m_PersistTime);
            }
        }
    }
}

const Fields* SkidTrail_Unet::fields() const {
    static const Fields f = Fields::of<SkidTrail_Unet>().field("m_PersistTime", &SkidTrail_Unet::m_PersistTime);
    return &f;
}

}  // namespace ic
