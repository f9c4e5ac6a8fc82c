#pragma once
// Payloads of the physics events that the engine hands to components.

#include "platform/core/Math.h"

namespace ic {

class GameObject;

// Begin of a solid contact between this object's body and another.
struct Collision {
    GameObject* other = nullptr;  // the object that carries the other body
    Vec3 point{};                 // a contact point in world space
    Vec3 normal{};                // contact normal, pointing from the other body to this one
    Vec3 relativeVelocity{};      // velocity of the other body relative to this one, m/s
};

}  // namespace ic
