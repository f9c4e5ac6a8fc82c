// The minimap: where world points land on it, icons pinned to its edge at their off-screen
// size, and its top-down camera drawn into the widget's corner of the window.

#include "VehicleFixture.h"

#include "platform/minimap/Minimap.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"

#include <nlohmann/json.hpp>

using namespace ic;
using namespace ic::test;
using minimap::MapFrame;

namespace {

MapFrame frameAt(Vec3 centre, float heading) {
    MapFrame f;
    f.centre = centre;
    f.headingDeg = heading;
    f.range = 100;
    f.rect = {1000, 20, 200, 200};  // centre (1100, 120), 100 px from centre to edge
    return f;
}

TEST(MinimapMath, PointsLandWhereTheHeadingAndRangeSay) {
    struct Case {
        float heading;
        Vec3 world;
        Vec2 expected;
        bool pinned;
    };
    const Vec3 c{10, 0, 10};
    for (const Case& k : {
             Case{0, c, {1100, 120}, false}, Case{0, c + Vec3{0, 0, 50}, {1100, 70}, false},  // ahead is up
             Case{0, c + Vec3{50, 0, 0}, {1150, 120}, false},                                 // right is right
             Case{90, c + Vec3{50, 0, 0}, {1100, 70}, false},                                 // heading +X: +X is up
             Case{90, c + Vec3{0, 0, 50}, {1050, 120}, false},     // ...and +Z is to the left
             Case{0, c + Vec3{0, 30, 0}, {1100, 120}, false},      // height does not matter
             Case{0, c + Vec3{0, 0, 400}, {1100, 20}, true},       // far ahead: on the top edge
             Case{0, c + Vec3{-300, 0, -300}, {1000, 220}, true},  // far behind left: the corner
         }) {
        auto p = minimap::project(frameAt(c, k.heading), k.world);
        EXPECT_NEAR(p.point.x, k.expected.x, 0.01f) << k.heading << " " << k.world.x << "," << k.world.z;
        EXPECT_NEAR(p.point.y, k.expected.y, 0.01f) << k.heading << " " << k.world.x << "," << k.world.z;
        EXPECT_EQ(p.pinned, k.pinned);
    }
    // Pinned points keep their direction and stay `inset` inside the edge.
    auto p = minimap::project(frameAt(c, 0), c + Vec3{200, 0, 100}, 10);
    EXPECT_TRUE(p.pinned);
    EXPECT_NEAR(p.point.x, 1190, 0.01f);
    EXPECT_NEAR(p.point.y, 120 - 45, 0.01f);
    EXPECT_NEAR(minimap::iconAngle(frameAt(c, 30), {1, 0, 0}), 60, 1e-3f);
}

class Map : public ::testing::Test {
protected:
    DriveWorld w;
    ui::UiService& ui = w.engine.addService(std::make_unique<ui::UiService>(w.engine));
    GameObject& hud = ui::addCanvas(w.engine, "HUD");
    MinimapView& map = ui::addElement(hud, "Minimap", ui::Place::at(ui::Anchor::TopRight, {-20, 20}, {220, 220}))
                           .addComponent<MinimapView>();
    GameObject& player = w.engine.createObject("player");
    GameObject& near = w.engine.createObject("car1");
    GameObject& far = w.engine.createObject("car2");

    void SetUp() override {
        player.addComponent<MinimapItem>().color = ui::Color::hex(0x2F80ED);
        near.addComponent<MinimapItem>();
        far.addComponent<MinimapItem>();
        near.transform().setPosition({20, 0, 30});
        far.transform().setPosition({-400, 0, 0});
        map.setFollow(&player);
        map.range = 100;
        w.frame();
    }
    const MinimapView::Icon* iconOf(GameObject& o) {
        icons = map.icons();
        for (auto& i : icons)
            if (&i.item->gameObject() == &o) return &i;
        return nullptr;
    }
    std::vector<MinimapView::Icon> icons;
};

TEST_F(Map, CarsOutsideTheMapArePinnedToItsEdgeAtTheirOffScreenSize) {
    const float s = map.canvasScale();
    auto* n = iconOf(near);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->pinned);
    EXPECT_FLOAT_EQ(n->size, 20 * s);
    auto* f = iconOf(far);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->pinned);
    EXPECT_FLOAT_EQ(f->size, 14 * s);
    const ui::Rect r = map.screenRect();
    EXPECT_LT(f->point.x, r.x + 0.2f * r.w) << "pinned on the left edge, the side it lies on";

    // Busted: the game sets its off-screen size to 1, so it all but vanishes from the edge.
    far.getComponent<MinimapItem>()->offScreenSize = 1;
    EXPECT_FLOAT_EQ(iconOf(far)->size, 1 * s);
    // Back in range it is drawn at full size again.
    far.transform().setPosition({-30, 0, 0});
    EXPECT_FALSE(iconOf(far)->pinned);
    EXPECT_FLOAT_EQ(iconOf(far)->size, 20 * s);
}

TEST_F(Map, ItemsThatComeAndGoAreFoundAgain) {
    EXPECT_EQ(map.items().size(), 3u);
    GameObject& late = w.engine.createObject("car3");
    late.addComponent<MinimapItem>();
    w.run(0.6);
    EXPECT_EQ(map.items().size(), 4u);
    late.setActive(false);
    EXPECT_EQ(map.items().size(), 3u);
    w.engine.destroy(near);
    w.frame();
    EXPECT_EQ(map.items().size(), 2u);
    EXPECT_EQ(iconOf(near), nullptr);
}

TEST_F(Map, TheTopDownCameraFillsTheWidgetsCornerAndFollowsTheCar) {
    GameObject* camObject = map.cameraObject();
    ASSERT_NE(camObject, nullptr);
    auto* cam = camObject->getComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->orthographic);
    Vec2 screen = ui.screenSize();
    const ui::Rect r = map.screenRect();
    EXPECT_NEAR(cam->viewport.x, r.x / screen.x, 1e-4f);
    EXPECT_NEAR(cam->viewport.y, 1 - (r.y + r.h) / screen.y, 1e-4f);
    EXPECT_NEAR(cam->viewport.width, r.w / screen.x, 1e-4f);
    EXPECT_GT(cam->viewport.y, 0.6f) << "a top-right widget is a top-right viewport";
    EXPECT_FLOAT_EQ(cam->orthographicSize, map.range);

    player.transform().setPositionAndRotation({50, 0, -20}, Quat::angleAxis(90, Vec3::up()));
    w.frame();
    Transform& t = camObject->transform();
    EXPECT_NEAR(t.position().x, 50, 1e-3f);
    EXPECT_NEAR(t.position().z, -20, 1e-3f);
    EXPECT_NEAR(t.forward().y, -1, 1e-4f);
    // The car's heading (+X) is up on the map.
    EXPECT_NEAR(t.up().x, 1, 1e-4f);

    // Hidden with the HUD, the camera goes too.
    hud.setActive(false);
    EXPECT_EQ(map.cameraObject(), nullptr);
}

TEST_F(Map, TheAutomationViewAndStagingOfAnItem) {
    auto* item = far.getComponent<MinimapItem>();
    nlohmann::json out;
    item->inspect(out);
    EXPECT_FLOAT_EQ(out["offScreenSize"].get<float>(), 14);
    item->stage({{"offScreenSize", 1}});
    EXPECT_FLOAT_EQ(item->offScreenSize, 1);
    w.engine.log().clear();
    item->stage({{"offScreenSize", "big"}});
    EXPECT_FLOAT_EQ(item->offScreenSize, 1);
    EXPECT_TRUE(w.engine.log().contains(LogLevel::Error, "offScreenSize"));
}

}  // namespace
