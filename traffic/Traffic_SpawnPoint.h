#pragma once
// Where a traffic car starts: the object's world pose, and the node it drives to first.

#include "platform/core/Component.h"

namespace ic {

class Traffic_SpawnPoint : public Component {
    IC_COMPONENT(Traffic_SpawnPoint)
public:
    GameObject* FirstNode = nullptr;  // carries a Traffic_Node

    const Fields* fields() const override;
};

}  // namespace ic
