// The menu starts making the levels' city beside it, but only once its first frame is drawn.

#include "platform/core/Engine.h"
#include "platform/render/Render.h"
#include "scenes/menu/CityPreparation.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ic;

namespace {

TEST(CityPreparation, StartsOnceTheFirstFrameIsDrawn) {
    Engine engine{EngineConfig{"menu", false, 1}};
    Resources& resources = engine.addService(std::make_unique<Renderer>(engine)).resources();
    engine.createObject("mainmanu").addComponent<CityPreparation>();
    engine.frame(1.0 / 60, true);
    EXPECT_EQ(resources.meshesInPreparation(), 0u) << "nothing beside the first frame";
    engine.frame(1.0 / 60, true);
    EXPECT_GT(resources.meshesInPreparation(), 100u);
    const size_t prepared = resources.meshesInPreparation();
    for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60, true);
    EXPECT_EQ(resources.meshesInPreparation(), prepared) << "once";
}

}  // namespace
