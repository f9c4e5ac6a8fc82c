#pragma once
// A networked test drive for the multiplayer cars, until the lobby and the player-vehicle
// state exist: "mpcar" holds the network manager (the offline scene; operations startHost,
// startClient, ...), and the server loads "mpcar_track" (the physics test track with four
// start positions) on itself and every client. Each player gets the first vehicle template;
// a stand-in seat hands the local player's car its input reader and keeps a camera behind it.

namespace ic {

class Engine;

inline constexpr const char* kCarTestScene = "mpcar";
inline constexpr const char* kCarTestTrack = "mpcar_track";
inline constexpr int kCarTestSceneIndex = 95;
inline constexpr int kCarTestTrackIndex = 96;

void registerCarTestScenes(Engine& engine);

}  // namespace ic
