#include "scenes/gameplay/LevelBuild.h"

#include "platform/core/Engine.h"

namespace ic {

void buildCheckpointLevels(LevelBuild& b) {
    std::vector<const city::SpawnPoint*> roads;
    for (const auto& s : b.layout.spawns)
        if (s.name != "car_park" && s.name != "quay") roads.push_back(&s);
    for (size_t i = 0; i < b.placement.c_sp.size(); ++i) {
        const city::SpawnPoint& at = *roads[i % roads.size()];
        b.placement.c_sp[i]->transform().setPosition(at.position + Vec3{0, 0.6f, 0});
        b.placement.c_sp[i]->transform().setRotation(Quat::angleAxis(at.heading, Vec3::up()));
    }
}

}  // namespace ic
