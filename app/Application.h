#pragma once
// The game process: one engine with its services, the store, the scenes and the frame loop.

#include "app/CommandLine.h"

#include <filesystem>
#include <memory>

namespace ic {

class Engine;
class PrefStore;

class Application {
public:
    explicit Application(CommandLine commandLine);
    ~Application();

    // Runs until the player quits, the frame budget ends or the drive input closes.
    int run();

    Engine& engine() { return *engine_; }
    // One frame of unscaled time in headless and drive runs.
    static constexpr double kFixedFrameTime = 1.0 / 60.0;

    static std::filesystem::path defaultDataDir();
    // This build's version ("MAJOR.MINOR.PATCH").
    static const char* buildVersion();

private:
    void installServices();
    int runLoop();
    int runServer();
    int runBot();
    // Frames paced in real time until a quit, a stop signal or the frame budget; a server
    // writes its load line every `statsEvery` seconds.
    long runPaced(bool serverStats);

    CommandLine cl_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<PrefStore> prefs_;
};

}  // namespace ic
