#pragma once
// What an online pursuit adds to the town on every process with a screen: its HUD pieces and
// the round-end panel on the "Client_UI" canvas, and the bust meter that rides over the
// getaway's car. All of it stays hidden in a free drive.

namespace ic {

class Client_Vehicle_UI;
class Engine;
class GameObject;

void buildPursuitUi(GameObject& clientUiCanvas, Client_Vehicle_UI& clientUi);
void buildPursuitMeter(Engine& engine);

}  // namespace ic
