#include "scenes/gameplay/LevelBuild.h"

#include "platform/core/Engine.h"

namespace ic {

void buildParkingLevels(LevelBuild& b) {
    const city::SpawnPoint& at = *b.layout.spawn("car_park");
    for (GameObject* sp : b.placement.pr_sp) {
        sp->transform().setPosition(at.position + Vec3{0, 0.6f, 0});
        sp->transform().setRotation(Quat::angleAxis(at.heading, Vec3::up()));
    }
}

}  // namespace ic
