#pragma once
// The menu scene "mainmanu": a night-time police showroom with the three cars on turntables,
// and the menu's panels over it (main, showroom, modes, the three level panels, loading, exit).

namespace ic {

class Engine;

void buildMenuScene(Engine& engine);

}  // namespace ic
