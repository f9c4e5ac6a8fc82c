#pragma once
// The town's in-game UI on the "Client_UI" canvas: the camera stance's name, the "Center" and
// "TopCenter" message labels, the pause panel with its respawn, disconnect and resume
// buttons, and the on-screen controls of a touch screen (steering, pedals, handbrake,
// headlights, a horn held while pressed, camera and pause).

namespace ic {

class GameObject;

void buildClientUi(GameObject& clientUiCanvas);

}  // namespace ic
