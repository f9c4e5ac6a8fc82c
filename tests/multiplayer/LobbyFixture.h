/*
 * Drives lobby scenes by object name: a test opens a scene, types into fields and taps buttons,
 * runs frames at 60 a second, then reads labels and the two managers back. The accessors look
 * their object up afresh, so none holds a pointer into a scene that has since been replaced.
 * Session and AdsManager keep state outside the engine, which is why they are reset on both sides
 * of a test.
 */
#pragma once
// The game's real scenes (menu, lobby, town) on an engine with a fresh store, silent audio,
// the UI service's hit test and the in-process ad networks.

#include "ads/AdsManager.h"
#include "game/Session.h"
#include "multiplayer/ZRK_MenuManager.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/ads/AdService.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/store/PrefStore.h"
#include "platform/ui/Ui.h"
#include "scenes/Scenes.h"
#include "tests/support/ScratchStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ic::test {

class LobbyTest : public ::testing::Test {
protected:
    LobbyTest() {
        Session::reset();
        AdsManager::resetForTests();
        AudioConfig silent;
        silent.forceSilent = true;
        engine.addService(std::make_unique<AudioService>(engine, silent));
        engine.addService(std::make_unique<Input>(engine, InputConfig{false}));
        ui = &engine.addService(std::make_unique<ui::UiService>(engine));
        engine.addService(std::make_unique<ads::AdService>(engine));
        NetworkSettings net;
        // Neighbouring process ids land 7 apart, so neither the game port nor the one after it
        // meets the other process's pair. Process 1000 gets 7017, thus 27017 and 27018; the
        // highest pair is 49999 and 50000.
        net.gamePortOverride = static_cast<uint16_t>(20000 + (::getpid() * 7 + 17) % 30000);  // never the game's 7777
        // Nor the list's 7778: the servers of other tests on this machine stay out of this lobby.
        net.discoveryPort = static_cast<uint16_t>(*net.gamePortOverride + 1);
        engine.addService(std::make_unique<NetworkService>(engine, net));
        registerScenes(engine);
    }
    ~LobbyTest() override {
        // The destructor body runs before the members go, so the engine is still alive during both
        // resets.
        Session::reset();
        AdsManager::resetForTests();
    }

    void open(const char* scene) {
        engine.loadSceneNow(scene);
        run(1.0 / 60);
    }
    void run(double seconds) {
        // Rounds to the nearest frame: 0.2 s is 12 frames. Without the 0.5, a product just under 1
        // would run none.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine.frame(1.0 / 60, false);
    }
    GameObject& object(const std::string& name) {
        GameObject* o = engine.find(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
    // Returns the path of whatever took the click, which need not be the object named; empty when
    // nothing did.
    std::string tap(const std::string& name) {
        GameObject* hit = ui->click(object(name));
        return hit ? hit->path() : "";
    }
    void type(const std::string& field, const std::string& text) { ASSERT_TRUE(ui->type(object(field), text)); }
    std::string label(const std::string& name) { return object(name).getComponent<ui::Label>()->text; }
    std::string field(const std::string& name) { return object(name).getComponent<ui::InputField>()->text(); }
    ZRK_MenuManager& menu() { return *object("ZRK_MenuManager").getComponent<ZRK_MenuManager>(); }
    ZRK_NetworkManager& manager() { return *object("ZRK_NetworkManager").getComponent<ZRK_NetworkManager>(); }
    std::string scene() { return engine.activeScene().name(); }

    // Declared first because prefs is built on it and store comes from prefs; the constructor body
    // adds services after all three exist.
    Engine engine{EngineConfig{"lobby", false, 1}};
    ScratchStore prefs{engine, "lobby"};
    PrefStore* store = prefs.store.get();
    ui::UiService* ui = nullptr;
};

}  // namespace ic::test
