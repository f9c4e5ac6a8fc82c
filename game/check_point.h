#pragma once
// Checkpoint mode's component on each player car. The placement switches it off outside
// checkpoint levels; its checkpoint rules arrive with the checkpoint levels' content.

#include "platform/core/Component.h"

namespace ic {

class check_point : public Component {
    IC_COMPONENT(check_point)
};

}  // namespace ic
