#pragma once
// The game's command line.

#include "platform/net/Transport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ic {

struct CommandLine {
    bool headless = false;
    bool drive = false;
    std::string dataDir;  // empty: the user's data folder
    std::string scene;    // empty: the menu
    uint64_t seed = 1;
    std::optional<long> frames;  // run this many frames, then quit
    int width = 1280, height = 720;
    // Where the game asks for network port 7777 the layer uses this one.
    std::optional<uint16_t> port;
    // Seeded loss and delay inside the network layer, for tests.
    LinkConditions netSim;
    // Seconds a silent peer is kept (tests that step processes in turn under the sanitizers).
    double netTimeout = kPeerTimeoutSeconds;
    bool help = false;
    // A dedicated server: the multiplayer town, headless, no local player.
    bool server = false;
    // A computer player that joins this address from the lobby and drives the town, headless.
    std::optional<std::string> bot;
    // How often a dedicated server writes its load line (frame cost, bytes per client) to the log.
    double statsEvery = 10;
    // The 3D view's share of the window: following the frame time, or fixed. None: following
    // on a desktop, full size and unreported in headless runs (which stay deterministic).
    struct RenderScale {
        bool follow = false;
        float value = 1;
    };
    std::optional<RenderScale> renderScale;
    // Test staging (--stage-slow-load SCENE=SECONDS): that scene builds this much slower.
    std::optional<std::pair<std::string, double>> slowLoad;
    bool version = false;  // print the game's version and stop
    // What a dedicated server is called in the LAN server list (a host goes by its player's name).
    std::optional<std::string> serverName;
    // A dedicated server's town by night (a host chooses in the lobby).
    bool night = false;
    // A dedicated server's game in the town: an online pursuit instead of the free drive (a
    // host chooses in the lobby).
    bool pursuit = false;
    // How long a pursuit round's clock runs on a server this process starts (a dedicated one,
    // or a host from the lobby).
    std::optional<double> roundSeconds;
    // The LAN server list's UDP port, and where a lobby looks: the networks this machine is on
    // ("network") or only this machine ("local"); unset, headless runs look only here.
    std::optional<uint16_t> discoveryPort;
    std::optional<bool> discoverOnNetwork;
    // A server's guards: connections taken from one address, and seconds a connection may go
    // without asking for a player (unset: the layer's defaults).
    std::optional<int> connectionsPerAddress;
    std::optional<double> playerRequestDeadline;
    // Announce another version than this build's, to try what a peer of another one meets.
    std::optional<std::string> gameVersion;
};

// Parses argv; on a bad argument returns nothing and sets `error`.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::string& error);
const char* usageText();

}  // namespace ic
