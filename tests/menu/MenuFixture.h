#pragma once
// The real menu scene on an engine with the real store (a fresh file per test), the silent
// audio backend, input with system actions off, the UI service's hit test and the in-process
// ad networks. "gameplay" is a bare stand-in, so a level choice has somewhere to go.

#include "ads/AdsManager.h"
#include "ads/InitializeAdsManager.h"
#include "game/Session.h"
#include "menu/mainmanu.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/store/PrefStore.h"
#include "tests/support/ScratchStore.h"
#include "platform/ui/Ui.h"
#include "scenes/menu/MenuScene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ic::test {

class MenuTest : public ::testing::Test {
protected:
    MenuTest() {
        Session::reset();
        AdsManager::resetForTests();
        AudioConfig silent;
        silent.forceSilent = true;
        engine.addService(std::make_unique<AudioService>(engine, silent));
        input = &engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        ui = &engine.addService(std::make_unique<ui::UiService>(engine));
        adService = &engine.addService(std::make_unique<ads::AdService>(engine));
        // As the game registers it: the scene and the ad start-up with it.
        engine.registerScene(kMenuScene, 0, [](Engine& e) {
            buildMenuScene(e);
            e.createObject("InitializeAdsManager").addComponent<InitializeAdsManager>();
        });
        engine.registerScene(kGameplayScene, 1, [](Engine& e) { e.createObject("stand_in_level"); });
    }
    ~MenuTest() override {
        Session::reset();
        AdsManager::resetForTests();
    }

    void openMenu() {
        engine.loadSceneNow(kMenuScene);
        run(1.0 / 60);
    }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60, false);
    }

    mainmanu& menu() { return *engine.find("mainmanu")->getComponent<mainmanu>(); }
    void press(const char* operation) { ASSERT_TRUE(menu().invoke(operation)) << operation; }
    GameObject& object(const std::string& name) {
        GameObject* o = engine.find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    bool shown(const std::string& name) { return object(name).activeInHierarchy(); }
    bool on(const std::string& name) { return object(name).activeSelf(); }
    // A tap at the centre of the named element, through the real hit test; the path of what took it.
    std::string tap(const std::string& name) {
        GameObject* hit = ui->click(object(name));
        return hit ? hit->path() : "";
    }
    bool playing(AudioSource* s) { return s->isPlaying(); }
    nlohmann::json adState() const { return adService->stateJson(); }
    std::string scene() { return engine.activeScene().name(); }

    Engine engine{EngineConfig{"menu", false, 1}};
    ScratchStore prefs{engine, "menu"};
    PrefStore* store = prefs.store.get();
    Input* input = nullptr;
    ui::UiService* ui = nullptr;
    ads::AdService* adService = nullptr;
};

}  // namespace ic::test
