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
#include "multiplayer/BotDriver.h"
#include "multiplayer/CarCensus.h"
#include "multiplayer/ZRK_NetworkManager.h"
#include "platform/core/Scene.h"
#include "platform/net/NetworkWorld.h"
#include "scenes/city/CityLayout.h"
#include "scenes/Scenes.h"
#include "scenes/multiplayer/MultiplayerScenes.h"


#include <algorithm>
#include <chrono>
#include <fstream>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <thread>

namespace ic {

namespace {
// A signal handler may do very little, so it only sets this flag and runPaced looks at it between
// frames. The type and volatile make the write visible to the interrupted code.
volatile std::sig_atomic_t gStopServer = 0;
extern "C" void onServerStopSignal(int) { gStopServer = 1; }
bool stopRequested() { return gStopServer != 0; }

// Resident memory of this process in KiB, from /proc; 0 where that cannot be read.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // For a line such as "VmRSS:   20480 kB", the number is read from behind the six characters of
    // the label; strtol skips the blanks and stops at the unit, giving 20480.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The server's load over one stretch of frames: what a frame cost in wall time, and what went
// over the wire per connected client per second, the payload floor beside it.
class ServerLoad {
public:
    explicit ServerLoad(NetworkWorld& world) : world_(world) { restart(0); }
    void frame(double seconds) { frameCosts_.push_back(seconds); }
    void report(Log& log, double now, size_t sceneObjects) {
        double span = now - since_;
        if (span <= 0 || frameCosts_.empty()) return;
        std::sort(frameCosts_.begin(), frameCosts_.end());
        auto quantile = [&](double q) {
            return frameCosts_[std::min(frameCosts_.size() - 1,
                                        static_cast<size_t>(q * static_cast<double>(frameCosts_.size())))];
        };
        size_t clients = world_.connections().size();
        const CarCensus seen = takeCarCensus(world_.engine());
        // What each connection was sent (the layer's bytes, before compression), to tell one
        // player's share from another's.
        std::string perConnection;
        for (NetworkConnection* c : world_.connections()) {
            auto before = queued_.find(c->connectionId());
            perConnection +=
                fmt::format("{}{}:{:.0f}", perConnection.empty() ? "" : ",", c->connectionId(),
                            static_cast<double>(c->bytesQueued() - (before == queued_.end() ? 0 : before->second)) /
                                span);
        }
        TransportStats wire = world_.serverStats();
        const NetworkWorld::Traffic& t = world_.serverTraffic();
        double perClient = clients ? 1.0 / (span * static_cast<double>(clients)) : 0;
        // compressed: the layer's packets after compression, before ENet's headers; codec: the
        // wall time the compression took, per frame.
        log.info("Server load: clients={} net_objects={} scene_objects={} rss_kib={} frames={} frame_ms_median={:.3f} "
                 "frame_ms_p99={:.3f} frame_ms_max={:.3f} sent_B_per_client_s={:.0f} received_B_per_client_s={:.0f} "
                 "layer_B_per_client_s={:.0f} floor_B_per_client_s={:.0f} compressed_B_per_client_s={:.0f} "
                 "codec_ms_per_frame={:.3f} cars={} cars_impossible={} connection_layer_B_s={}",
                 clients, world_.objects().size(), sceneObjects, residentKiB(), frameCosts_.size(),
                 1000 * quantile(0.5), 1000 * quantile(0.99), 1000 * frameCosts_.back(),
                 static_cast<double>(wire.bytesSent - wire_.bytesSent) * perClient,
                 static_cast<double>(wire.bytesReceived - wire_.bytesReceived) * perClient,
                 static_cast<double>(t.layerBytes - traffic_.layerBytes) * perClient,
                 static_cast<double>(t.floorBytes - traffic_.floorBytes) * perClient,
                 static_cast<double>(wire.payloadSentCompressed - wire_.payloadSentCompressed) * perClient,
                 1000 * (wire.codecSeconds - wire_.codecSeconds) / static_cast<double>(frameCosts_.size()), seen.cars,
                 seen.impossible(), perConnection.empty() ? "-" : perConnection);
        restart(now);
    }

private:
    void restart(double now) {
        since_ = now;
        frameCosts_.clear();
        wire_ = world_.serverStats();
        traffic_ = world_.serverTraffic();
        queued_.clear();
        for (NetworkConnection* c : world_.connections()) queued_[c->connectionId()] = c->bytesQueued();
    }
    NetworkWorld& world_;
    double since_ = 0;
    std::vector<double> frameCosts_;
    TransportStats wire_;
    NetworkWorld::Traffic traffic_;
    std::map<int, uint64_t> queued_;  // each connection's bytes at the start of the stretch
};
}  // namespace

std::filesystem::path Application::defaultDataDir() {
    // A variable that is set but empty counts as missing. With HOME=/home/me and no XDG_DATA_HOME
    // the result is /home/me/.local/share/interceptor; with neither, a folder under the current
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "interceptor";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "interceptor";
    return std::filesystem::current_path() / "interceptor-data";
}

const char* Application::buildVersion() { return IC_GAME_VERSION; }

Application::Application(CommandLine commandLine) : cl_(std::move(commandLine)) {
    engine_ = std::make_unique<Engine>(
        EngineConfig{.logName = "game", .logToStderr = true, .seed = cl_.seed, .presented = !cl_.server});
    std::filesystem::path dataDir = cl_.dataDir.empty() ? defaultDataDir() : std::filesystem::path(cl_.dataDir);
    prefs_ = std::make_unique<PrefStore>(dataDir, engine_->log(),
                                         std::vector<std::string>(std::begin(keys::all), std::end(keys::all)));
    engine_->setPrefs(prefs_.get());
    installServices();
    registerScenes(*engine_);
    if (cl_.slowLoad) engine_->delaySceneBuild(cl_.slowLoad->first, cl_.slowLoad->second);
}

Application::~Application() {
    // The reverse of the start: scenes and services (which may still read the store while they
    // are destroyed), then the store (which may still have to report a save it could not make),
    // and the engine with its log last.
    engine_->shutdown();
    // The engine holds a plain pointer to the store and must let go of it before the store is
    // destroyed.
    engine_->setPrefs(nullptr);
    prefs_.reset();
    engine_.reset();
}

void Application::installServices() {
    Engine& e = *engine_;
    e.addService(std::make_unique<Input>(e, InputConfig{.systemActions = !cl_.headless}));
    // A dedicated server shows nothing to anyone: no window, no GL context.
    if (!cl_.server)
        e.addService(
            std::make_unique<Window>(e,
                                     WindowConfig{.headless = cl_.headless, .width = cl_.width, .height = cl_.height}));
    e.addService(std::make_unique<PhysicsWorld>(e));
    NetworkSettings net;
    net.gamePortOverride = cl_.port;
    net.conditions = cl_.netSim;
    net.conditions.seed = cl_.seed;
    net.peerTimeout = cl_.netTimeout;
    net.gameVersion = cl_.gameVersion.value_or(buildVersion());
    net.serverName = cl_.serverName.value_or("");
    if (cl_.discoveryPort) net.discoveryPort = *cl_.discoveryPort;
    if (cl_.connectionsPerAddress) net.connectionsPerAddress = *cl_.connectionsPerAddress;
    if (cl_.playerRequestDeadline) net.playerRequestDeadline = *cl_.playerRequestDeadline;
    // Tests run headless on shared machines: their lobbies stay off the machine's networks
    // unless a test says otherwise.
    net.discoverOnNetwork = cl_.discoverOnNetwork.value_or(!cl_.headless);
    e.addService(std::make_unique<NetworkService>(e, net));
    AudioConfig audio;
    audio.forceLoopback = cl_.headless;  // headless runs are silent and never open the sound card
    // Clips ship beside the binary; a build tree has them there too.
    std::error_code ec;
    auto exeDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec && std::filesystem::is_directory(exeDir / "assets" / "sounds"))
        audio.soundDir = (exeDir / "assets" / "sounds").string();
    e.addService(std::make_unique<AudioService>(e, audio));
    RendererConfig render;
    // A player's window holds its frame rate; headless runs draw the same pixels every time.
    render.scaleMode = cl_.headless ? RenderScaleMode::Off : RenderScaleMode::Follow;
    if (cl_.renderScale) {
        render.scaleMode = cl_.renderScale->follow ? RenderScaleMode::Follow : RenderScaleMode::Fixed;
        render.renderScale = cl_.renderScale->value;
    }
    e.addService(std::make_unique<Renderer>(e, render));
    e.addService(std::make_unique<ui::UiService>(e));
    auto& adService = e.addService(std::make_unique<ads::AdService>(e));
    adService.setPresenter(std::make_unique<ads::UiAdPresenter>(e, adService));
}

int Application::run() {
    Engine& e = *engine_;
    if (cl_.server) return runServer();
    if (cl_.bot) return runBot();
    std::string first = cl_.scene.empty() ? kMenuScene : cl_.scene;
    if (!e.hasScene(first)) {
        std::cerr << "interceptor: no scene named '" << first << "'\n";
        return 2;
    }
    // A host started from the lobby runs its pursuit rounds this long.
    if (cl_.roundSeconds) ensureNetworkManager(e).RoundSeconds = static_cast<float>(*cl_.roundSeconds);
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
    // Starting the server orders its online scene (the town), here and on every client: it is
    // built once, now, before the first client can ask for it.
    ZRK_NetworkManager& manager = ensureNetworkManager(e);
    manager.night = cl_.night;
    manager.Mode = cl_.pursuit ? TownMode::Pursuit : TownMode::FreeDrive;
    if (cl_.roundSeconds) manager.RoundSeconds = static_cast<float>(*cl_.roundSeconds);
    if (!manager.startServer()) {
        std::cerr << "interceptor: could not start the server on port " << manager.effectivePort() << "\n";
        return 1;
    }
    e.loadSceneNow(manager.onlineScene);
    e.log().info("Dedicated server on port {}: {}", manager.effectivePort(), townModeName(manager.Mode));
    // A terminated server says goodbye to its clients instead of vanishing.
    std::signal(SIGTERM, onServerStopSignal);
    std::signal(SIGINT, onServerStopSignal);
    if (cl_.drive) {
        Automation automation(e, kFixedFrameTime);
        return automation.serve(std::cin, std::cout);
    }
    long frames = runPaced(true);
    e.log().info("Server stopped after {} frames", frames);
    manager.stopServer();
    return 0;
}

int Application::runBot() {
    Engine& e = *engine_;
    ensureNetworkManager(e);
    e.loadSceneNow(kLobbyScene);
    GameObject& o = e.createObject(BotDriver::kObjectName);
    // Keeps the driver alive when the bot leaves the lobby for another scene.
    o.dontDestroyOnLoad();
    auto& bot = o.addComponent<BotDriver>();
    bot.ServerAddress = *cl_.bot;
    bot.ReportEvery = static_cast<float>(cl_.statsEvery);
    // The name comes from the seed, so bots started with different seeds can be told apart in the
    // logs.
    bot.BotName = "Bot" + std::to_string(cl_.seed);
    bot.ChosenVehicle = e.random().range(0, static_cast<int>(ensureNetworkManager(e).PlayerPrefabs.size()));
    for (const auto& route : city::defaultCityLayout().routes) bot.Routes.push_back(route.waypoints);
    e.log().info("Bot {} for {}", bot.BotName, bot.ServerAddress);
    std::signal(SIGTERM, onServerStopSignal);
    std::signal(SIGINT, onServerStopSignal);
    if (cl_.drive) {
        Automation automation(e, kFixedFrameTime);
        return automation.serve(std::cin, std::cout);
    }
    long frames = runPaced(false);
    e.log().info("Bot stopped after {} frames", frames);
    return 0;
}

long Application::runPaced(bool serverStats) {
    Engine& e = *engine_;
    std::unique_ptr<ServerLoad> load;
    // Only a server gets the load meter; for a bot the pointer stays null and the loop skips all
    // measuring.
    if (serverStats) load = std::make_unique<ServerLoad>(NetworkService::of(e).world());
    // Paced in real time: clients drive in real time, and the game's clock must keep up with theirs.
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last = start;
    double nextReport = cl_.statsEvery;
    long frames = 0;
    while (!e.quitRequested() && !stopRequested()) {
        // Tested before the frame, so a budget of 3 runs exactly three frames and a budget of 0
        // runs none.
        if (cl_.frames && frames >= *cl_.frames) break;
        // The next frame is due one sixtieth of a second after the last one began. If a frame took
        // longer, that moment has passed and the sleep returns at once.
        auto due = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kFixedFrameTime));
        std::this_thread::sleep_until(due);
        auto now = clock::now();
        // The measured time is used, not the planned one, so a late wake-up does not slow the game
        // clock. After a 0.5 s stall the game moves on by only 0.1 s.
        double dt = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
        last = now;
        e.frame(dt, false);
        ++frames;
        if (load) {
            auto end = clock::now();
            // Counts from the wake-up to the end of the frame, so the sleep is not part of the
            // cost.
            load->frame(std::chrono::duration<double>(end - now).count());
            double elapsed = std::chrono::duration<double>(end - start).count();
            if (elapsed >= nextReport) {
                load->report(e.log(), elapsed, e.activeScene().objectCount());
                // Counted from this report and not from the planned time, so a delay does not lead
                // to several reports in a row.
                nextReport = elapsed + cl_.statsEvery;
            }
        }
    }
    return frames;
}

int Application::runLoop() {
    Engine& e = *engine_;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    long frames = 0;
    while (!e.quitRequested()) {
        if (cl_.frames && frames >= *cl_.frames) break;
        // Without a window each frame is exactly 1/60 s of game time and nothing sleeps, so the
        // run goes as fast as the machine allows and does not depend on the clock.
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
