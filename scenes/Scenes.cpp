#include "scenes/Scenes.h"

#include "ads/AdOnOff.h"
#include "ads/InitializeAdsManager.h"
#include "game/Session.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "scenes/SceneLink.h"
#include "scenes/gameplay/GameplayScene.h"
#include "scenes/testdrive/TestDrive.h"
#include "scenes/testbed/TestProbe.h"
#include "scenes/testbed/Testbed.h"

namespace ic {

namespace {
// Until their content lands, the menu and the gameplay scene are empty stages that can still
// be loaded by name and index.
void buildPlaceholder(Engine& e, const char* what) {
    GameObject& root = e.createObject(what);
    root.setTag("Placeholder");
    auto& link = root.addComponent<SceneLink>();
    link.scene = "testdrive";
    GameObject& canvas = ui::addCanvas(e, std::string(what) + "_canvas");
    ui::addLabel(canvas, "title", "INTERCEPTOR", 72, ui::Place::at(ui::Anchor::Center, {0, -80}, {900, 100}));
    ui::addButton(canvas, "menu_button", "Test drive", ui::Place::at(ui::Anchor::Center, {0, 60}, {360, 80}))
        .bind(root, "SceneLink", "load");
}
}  // namespace

void registerScenes(Engine& engine) {
    engine.registerScene(kMenuScene, kMenuSceneIndex, [](Engine& e) {
        buildPlaceholder(e, "menu_stage");
        // The ad start-up lives in the first scene, with the build's identifiers as its settings.
        e.createObject("InitializeAdsManager").addComponent<InitializeAdsManager>();
    });
    engine.registerScene(kGameplayScene, kGameplaySceneIndex, buildGameplayScene);
    engine.registerScene("testdrive", kTestDriveSceneIndex, buildTestDrive);
    engine.registerScene("testbed", kTestbedSceneIndex, buildTestbed);
    // The ad start-up and a panel that carries the top banners while it is shown.
    engine.registerScene("adtest", kAdTestSceneIndex, [](Engine& e) {
        e.createObject("InitializeAdsManager").addComponent<InitializeAdsManager>();
        e.createObject("probe").addComponent<TestProbe>();
        GameObject& canvas = ui::addCanvas(e, "adtest_canvas");
        auto& panel = ui::addPanel(canvas, "ad_panel", ui::Place::at(ui::Anchor::Center, {0, 0}, {500, 300}));
        panel.gameObject().addComponent<AdOnOff>();
        panel.gameObject().setActive(false);
    });
}

}  // namespace ic
