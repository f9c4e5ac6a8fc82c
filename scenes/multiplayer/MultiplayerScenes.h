#pragma once
// The multiplayer mode's scenes and what they share:
//   "lobby"  the network manager's offline scene: name, vehicle choice with its preview, host,
//            join, quit and the way back to "mainmanu";
//   "town"   the online scene: the game's city by day or by night, the start positions on its
//            roads, the scene camera and the in-game UI root.
// Both make sure the one long-lived "ZRK_NetworkManager" exists, so a dedicated server that
// starts straight in the town has it too.

#include "common/Names.h"

#include <array>
#include <string>

namespace ic {

class Engine;
class GameObject;
class ZRK_NetworkManager;


// One multiplayer vehicle: the networked template players drive and its display copy for the
// lobby. Entry i of the network manager's templates and of the lobby's previews is entry i here.
struct MultiplayerVehicle {
    const char* caption;
    const char* playerTemplate;
    const char* previewTemplate;
};
const std::array<MultiplayerVehicle, 4>& multiplayerVehicles();
// The line the lobby shows for vehicle `index`: its drive, top speed and 0-100 km/h time.
std::string vehicleFiguresText(size_t index);

// Registers the vehicles' templates (player and preview) once per engine.
void registerMultiplayerTemplates(Engine& engine);

// The network manager, created and set up on first use and kept across scene loads.
ZRK_NetworkManager& ensureNetworkManager(Engine& engine);

void buildLobbyScene(Engine& engine);
void buildTownScene(Engine& engine);

// The town's start positions: on the boulevard's eastbound lanes, nose to tail.
inline constexpr int kTownStartPositions = 20;

}  // namespace ic
