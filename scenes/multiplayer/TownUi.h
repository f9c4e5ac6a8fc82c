#pragma once
// The town's in-game UI on the "Client_UI" canvas: the camera stance's name, the "Center" and
// "TopCenter" message labels (the notices share the latter), the HUD ("TownHud": speed and
// health) and the minimap ("TownMinimap"), the player list ("PlayerListPanel", opened by Tab and
// "TogglePlayerList"), the pause panel with its respawn, disconnect and resume buttons, and the
// on-screen controls of a touch screen (steering, pedals, handbrake, headlights, a horn held
// while pressed, the siren, camera, reset and pause).

#include <string>
#include <utility>
#include <vector>

namespace ic {

class GameObject;

// `carCaptions`: each vehicle template's caption for the player list (template, caption).
void buildClientUi(GameObject& clientUiCanvas,
                   const std::vector<std::pair<std::string, std::string>>& carCaptions = {});

}  // namespace ic
