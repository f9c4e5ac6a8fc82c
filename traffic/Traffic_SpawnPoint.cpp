/*
 * Publishes the spawn point's first node by object name, with an empty string when none is set.
 */
#include "traffic/Traffic_SpawnPoint.h"

#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"

namespace ic {

const Fields* Traffic_SpawnPoint::fields() const {
    static const Fields f = Fields::of<Traffic_SpawnPoint>().computed("FirstNode", [](const Traffic_SpawnPoint& s) {
        return s.FirstNode ? s.FirstNode->name() : std::string();
    });
    return &f;
}

}  // namespace ic
