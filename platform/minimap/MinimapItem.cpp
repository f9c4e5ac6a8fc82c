/*
 * Writes a map item's sizes, label and colour to JSON for inspection, and takes the two sizes back
 * from a JSON request.
 */
#include "platform/minimap/MinimapItem.h"

#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ic {

void MinimapItem::inspect(nlohmann::json& out) const {
    out["mapIconSize"] = size;
    out["offScreenSize"] = offScreenSize;
    out["mapLabel"] = label;
    out["mapColor"] = {color.r, color.g, color.b, color.a};
}

void MinimapItem::stage(const nlohmann::json& r) {
    // A missing key leaves its field alone. A negative, non-finite or non-numeric value is logged
    // and the field keeps its old value.
    auto number = [&](const char* key, float& field) {
        auto it = r.find(key);
        if (it == r.end()) return;
        if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= 0)
            field = it->get<float>();
        else
            engine().log().error("MinimapItem: {} must be a number >= 0", key);
    };
    number("mapIconSize", size);
    number("offScreenSize", offScreenSize);
}

}  // namespace ic
