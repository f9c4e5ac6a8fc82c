#include "app/Application.h"

#include "app/Automation.h"
#include "game/Session.h"
#include "platform/ads/AdService.h"
#include "platform/ads/UiAdPresenter.h"
#include "platform/audio/Audio.h"
#include "platform/ui/Ui.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/net/Network.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/store/PrefStore.h"
#include "platform/window/Window.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "scenes/Scenes.h"
#include "scenes/multiplayer/MultiplayerScenes.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include <thread>

namespace ic {

namespace {
volatile std::sig_atomic_t gStopServer = 0;
extern "C" void onServerStopSignal(int) { gStopServer = 1; }
bool stopRequested() { return gStopServer != 0; }
}  // namespace

std::filesystem::path Application::defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "interceptor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "interceptor";
    return std::filesystem::current_path() / "interceptor-data";
}

Application::Application(CommandLine commandLine) : cl_(std::move(commandLine)) {
    engine_ = std::make_unique<Engine>(EngineConfig{"game", true, cl_.seed});
    std::filesystem::path dataDir = cl_.dataDir.empty() ? defaultDataDir() : std::filesystem::path(cl_.dataDir);
    prefs_ = std::make_unique<PrefStore>(dataDir, engine_->log(),
                                         std::vector<std::string>(std::begin(keys::all), std::end(keys::all)));
    engine_->setPrefs(prefs_.get());
    installServices();
    registerScenes(*engine_);
}

Application::~Application() {
    // The reverse of the start: scenes and services (which may still read the store while they
    // are destroyed), then the store (which may still have to report a save it could not make),
    // and the engine with its log last.
    engine_->shutdown();
    engine_->setPrefs(nullptr);
    prefs_.reset();
    engine_.reset();
}

void Application::installServices() {
    Engine& e = *engine_;
    e.addService(std::make_unique<Input>(e, InputConfig{.systemActions = !cl_.headless}));
    e.addService(std::make_unique<Window>(e, WindowConfig{.headless = cl_.headless, .width = cl_.width, .height = cl_.height}));
    e.addService(std::make_unique<PhysicsWorld>(e));
    NetworkSettings net;
    net.gamePortOverride = cl_.port;
    net.conditions = cl_.netSim;
    net.conditions.seed = cl_.seed;
    e.addService(std::make_unique<NetworkService>(e, net));
    AudioConfig audio;
    audio.forceLoopback = cl_.headless;  // headless runs are silent and never open the sound card
    // Clips ship beside the binary; a build tree has them there too.
    std::error_code ec;
    auto exeDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec && std::filesystem::is_directory(exeDir / "assets" / "sounds")) audio.soundDir = (exeDir / "assets" / "sounds").string();
    e.addService(std::make_unique<AudioService>(e, audio));
    e.addService(std::make_unique<Renderer>(e));
    e.addService(std::make_unique<ui::UiService>(e));
    auto& adService = e.addService(std::make_unique<ads::AdService>(e));
    adService.setPresenter(std::make_unique<ads::UiAdPresenter>(e, adService));
}

int Application::run() {
    Engine& e = *engine_;
    if (cl_.server) return runServer();
    std::string first = cl_.scene.empty() ? kMenuScene : cl_.scene;
    if (!e.hasScene(first)) {
        std::cerr << "interceptor: no scene named '" << first << "'\n";
        return 2;
    }
    if (first == kGameplayScene && modeFromLevelNumbers() == Mode::None) {
        // Straight into the game, past the menu that would choose: the first pursuit, car 1.
        Session::forcars = 1;
        Session::formode = 1;
        Session::p_levelno = 1;
    }
    e.loadSceneNow(first);
    if (cl_.drive) {
        Automation automation(e, kFixedFrameTime);
        return automation.serve(std::cin, std::cout);
    }
    return runLoop();
}

int Application::runServer() {
    Engine& e = *engine_;
    // The manager loads the town on itself when the server starts, and orders it on every client.
    ZRK_NetworkManager& manager = ensureNetworkManager(e);
    e.loadSceneNow(kTownScene);
    if (!manager.startServer()) {
        std::cerr << "interceptor: could not start the server on port " << manager.effectivePort() << "\n";
        return 1;
    }
    e.log().info("Dedicated server on port {}", manager.effectivePort());
    // A terminated server says goodbye to its clients instead of vanishing.
    std::signal(SIGTERM, onServerStopSignal);
    std::signal(SIGINT, onServerStopSignal);
    if (cl_.drive) {
        Automation automation(e, kFixedFrameTime);
        return automation.serve(std::cin, std::cout);
    }
    // Paced in real time: clients drive in real time, and the game's clock must keep up with theirs.
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    long frames = 0;
    while (!e.quitRequested() && !stopRequested()) {
        if (cl_.frames && frames >= *cl_.frames) break;
        auto due = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kFixedFrameTime));
        std::this_thread::sleep_until(due);
        auto now = clock::now();
        double dt = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
        last = now;
        e.frame(dt, false);
        ++frames;
    }
    e.log().info("Server stopped after {} frames", frames);
    manager.stopServer();
    return 0;
}

int Application::runLoop() {
    Engine& e = *engine_;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    long frames = 0;
    while (!e.quitRequested()) {
        if (cl_.frames && frames >= *cl_.frames) break;
        double dt = kFixedFrameTime;
        if (!cl_.headless) {
            auto now = clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            last = now;
            dt = std::min(dt, 0.1);  // a stall (window drag, breakpoint) must not fling the cars
        }
        e.frame(dt);
        ++frames;
    }
    e.log().info("Quit after {} frames", frames);
    return 0;
}

}  // namespace ic
