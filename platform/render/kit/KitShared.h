#pragma once
// Helpers the kit's builders share. Internal to the kit.

#include "platform/render/kit/Kit.h"

#include <functional>
#include <random>
#include <string>

namespace ic::kit::detail {

// The engine's shared mesh under `key`, made once; made afresh when no renderer exists.
std::shared_ptr<Mesh> cachedMesh(Engine& engine, const std::string& key,
                                 const std::function<std::shared_ptr<Mesh>()>& make);
// Starts making the shared mesh under `key` ahead of its first cachedMesh (see
// Resources::prepareMesh); does nothing when no renderer exists.
void prepareMesh(Engine& engine, const std::string& key, std::function<std::shared_ptr<Mesh>()> make);
std::shared_ptr<Material> plainMaterial(Engine& engine);
std::shared_ptr<Material> paintMaterial(Engine& engine, Color paint);
GameObject& place(Engine& engine, const std::string& name, Vec3 position, float yawDeg, GameObject* parent);
std::string hexKey(Color c);

// The kit's own seeded generator: a layout depends on its seed only, never on game draws.
class Dice {
public:
    explicit Dice(uint32_t seed) : gen_(seed) {}
    float range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
    int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(gen_); }
    bool chance(float p) { return range(0, 1) < p; }

private:
    std::mt19937 gen_;
};

}  // namespace ic::kit::detail
