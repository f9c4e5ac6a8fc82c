#pragma once
// Registers every scene of the game with its build index.

namespace ic {

class Engine;

void registerScenes(Engine& engine);

// Build indices, as the game loads them.
inline constexpr int kMenuSceneIndex = 0;
inline constexpr int kGameplaySceneIndex = 1;
inline constexpr int kLobbySceneIndex = 2;
inline constexpr int kTownSceneIndex = 3;
inline constexpr int kTestDriveSceneIndex = 80;
inline constexpr int kTestbedSceneIndex = 90;
inline constexpr int kAdTestSceneIndex = 91;

}  // namespace ic
