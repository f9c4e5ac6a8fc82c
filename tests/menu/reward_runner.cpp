// Makes the game's multi-key saves with its own components and the real store in a folder, one
// for each byte read from standard input, printing each once its save has returned:
//
//   reward_runner <dataDir> win   wins pursuit level after level on the level-complete panel
//                                 (500 coins and the next level, in one save)
//   reward_runner <dataDir> buy   buys the second car again and again in the real menu scene
//                                 (its counter up, its price off the coins, in one save)
//
// Each run goes on from what the store holds, so a crash test can let it save a few times, kill it
// a moment after asking for one more, look, and run it again.

#include "ads/AdsManager.h"
#include "ads/InitializeAdsManager.h"
#include "game/Session.h"
#include "menu/levellock.h"
#include "menu/mainmanu.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Ui.h"
#include "scenes/menu/MenuScene.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace ic;

namespace {

// Enough for a long run of purchases, far from the top of the range.
constexpr int32_t kStartingCoins = 1'000'000'000;

// Blocks until the next save is asked for; false at the end of the input.
bool asked() { return std::fgetc(stdin) != EOF; }

void say(const char* what, int32_t n) {
    std::printf("%s %d\n", what, n);
    std::fflush(stdout);
}

int winLevels(Engine& engine, PrefStore& store) {
    engine.beginBuild();
    GameObject& panel = engine.createObject("p_cmplt_panel");
    panel.setActive(false);
    panel.addComponent<levellock>();
    engine.endBuild();
    Session::formode = 1;
    for (int32_t level = std::max(store.getInt(keys::levels, 1), 1); asked(); ++level) {
        Session::p_levelno = level;
        panel.setActive(true);
        engine.frame(1.0 / 60, false);
        panel.setActive(false);
        engine.frame(1.0 / 60, false);
        say("won", level);
    }
    return 0;
}

int buyCars(Engine& engine, PrefStore& store) {
    AudioConfig silent;
    silent.forceSilent = true;
    engine.addService(std::make_unique<AudioService>(engine, silent));
    engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
    engine.addService(std::make_unique<ui::UiService>(engine));
    engine.addService(std::make_unique<ads::AdService>(engine));
    engine.registerScene(kMenuScene, 0, [](Engine& e) {
        buildMenuScene(e);
        e.createObject("InitializeAdsManager").addComponent<InitializeAdsManager>();
    });
    if (!store.hasKey(keys::coins)) store.setInt(keys::coins, kStartingCoins);
    engine.loadSceneNow(kMenuScene);
    engine.frame(1.0 / 60, false);
    auto* menu = engine.find("mainmanu")->getComponent<mainmanu>();
    while (asked()) {
        menu->invoke("unlockcar1");
        engine.frame(1.0 / 60, false);
        say("bought", store.getInt(keys::cars));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "win") != 0 && std::strcmp(argv[2], "buy") != 0)) {
        std::fprintf(stderr, "usage: %s <dataDir> win|buy\n", argv[0]);
        return 2;
    }
    Session::reset();
    AdsManager::resetForTests();
    Engine engine{EngineConfig{"reward", false, 1}};
    PrefStore store(argv[1], engine.log());
    engine.setPrefs(&store);
    return std::strcmp(argv[2], "win") == 0 ? winLevels(engine, store) : buyCars(engine, store);
}
