#pragma once
// A waypoint of the traffic graph: the object's world position is the point a traffic car
// steers at; `NextNodes` are where it may drive on from here.

#include "platform/core/Component.h"

#include <vector>

namespace ic {

class Traffic_Node : public Component {
    IC_COMPONENT(Traffic_Node)
public:
    std::vector<GameObject*> NextNodes;  // each carries a Traffic_Node
    bool Stop = false;                   // a car halts here for 5 s before it picks the next node

    const Fields* fields() const override;
};

}  // namespace ic
