#include "scenes/Scenes.h"

#include "ads/AdOnOff.h"
#include "ads/InitializeAdsManager.h"
#include "game/Session.h"
#include "platform/core/Engine.h"
#include "platform/ui/Ui.h"
#include "scenes/gameplay/GameplayScene.h"
#include "scenes/menu/MenuScene.h"
#include "scenes/multiplayer/CarTestScene.h"
#include "scenes/multiplayer/MultiplayerScenes.h"
#include "scenes/multiplayer/VehicleTemplates.h"
#include "scenes/nettest/NetTestScene.h"
#include "scenes/testdrive/TestDrive.h"
#include "scenes/testbed/TestProbe.h"
#include "scenes/testbed/Testbed.h"

namespace ic {

void registerScenes(Engine& engine) {
    // The network layer makes every process's copy of a vehicle from the same name.
    registerVehicleTemplates(engine);
    engine.registerScene(kMenuScene, kMenuSceneIndex, [](Engine& e) {
        buildMenuScene(e);
        // The ad start-up lives in the first scene, with the build's identifiers as its settings.
        e.createObject("InitializeAdsManager").addComponent<InitializeAdsManager>();
    });
    engine.registerScene(kGameplayScene, kGameplaySceneIndex, buildGameplayScene);
    engine.registerScene(kLobbyScene, kLobbySceneIndex, buildLobbyScene);
    engine.registerScene(kTownScene, kTownSceneIndex, buildTownScene);
    engine.registerScene("testdrive", kTestDriveSceneIndex, buildTestDrive);
    engine.registerScene("testbed", kTestbedSceneIndex, buildTestbed);
    registerNetTestScenes(engine);
    registerCarTestScenes(engine);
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
