#pragma once
// The single-player scene "gameplay": the three player cars with their controllers, the level
// objects of every mode, the spawn points, the cameras, the lights and skies, the game screen,
// the pause panel and the ad wait panel.

namespace ic {
class Engine;
void buildGameplayScene(Engine& engine);
}  // namespace ic
