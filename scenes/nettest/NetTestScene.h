#pragma once
// The network test scenes: "nettest" holds the network manager (the offline scene), and
// "nettest_arena" (the online scene) holds four start positions. Every player gets a NetProbe.

namespace ic {

class Engine;

inline constexpr const char* kNetTestScene = "nettest";
inline constexpr const char* kNetTestArena = "nettest_arena";
inline constexpr const char* kNetProbeTemplate = "NetProbe";
inline constexpr int kNetTestSceneIndex = 93;
inline constexpr int kNetTestArenaIndex = 94;

// Registers both scenes and the NetProbe template.
void registerNetTestScenes(Engine& engine);

}  // namespace ic
