/*
 * Publishes a node's stop flag and links by name for reading from outside.
 */
#include "traffic/Traffic_Node.h"

#include "platform/core/Fields.h"
#include "platform/core/GameObject.h"

namespace ic {

const Fields* Traffic_Node::fields() const {
    static const Fields f =
        Fields::of<Traffic_Node>().field("Stop", &Traffic_Node::Stop).computed("NextNodes", [](const Traffic_Node& n) {
            nlohmann::json names = nlohmann::json::array();
            // A null link becomes an empty string, keeping positions equal to those in NextNodes.
            for (const GameObject* o : n.NextNodes) names.push_back(o ? o->name() : "");
            return names;
        });
    return &f;
}

}  // namespace ic
