#pragma once
// The look of a bust meter, the same in the single-player pursuits and the online one: small
// glowing stops in a row, the last one red, and a blue marker standing over them.

#include <memory>

namespace ic {

class Engine;
class GameObject;
class Material;
class Mesh;

struct BustMeterLook {
    std::shared_ptr<Mesh> stop, marker;
    std::shared_ptr<Material> stopGlow, lastStopGlow, markerGlow;
};

BustMeterLook bustMeterLook(Engine& engine);
// The renderer of a stop (the last one red) and of the marker on their objects.
void showAsBustStop(GameObject& stop, const BustMeterLook& look, bool last);
void showAsBustMarker(GameObject& marker, const BustMeterLook& look);

}  // namespace ic
