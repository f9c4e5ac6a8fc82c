#pragma once
// Camera-facing particles simulated on the CPU in game time: emit(n) on request (a puff of
// tyre smoke, an explosion), and a steady stream while the system is active when its settings
// give an emission rate (smoke and flames from a damaged car). Particles live in world space,
// so they stay behind a moving car; a system switched off loses its particles.

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Color.h"

#include <vector>

namespace ic {

enum class ParticleBlend { Alpha, Additive };

struct ParticleSettings {
    float lifetime = 1.5f;         // seconds
    float lifetimeJitter = 0.25f;  // ± fraction of the lifetime
    float startSize = 0.4f, endSize = 1.6f;
    Color startColor = Color(0.85f, 0.85f, 0.85f, 0.7f);
    Color endColor = Color(0.9f, 0.9f, 0.9f, 0);
    float speed = 1.5f;           // initial speed along the emit direction, m/s
    float speedJitter = 0.5f;     // ± fraction
    Vec3 direction = Vec3::up();  // in the object's space
    float spread = 35;            // cone half-angle, degrees
    float emitRadius = 0.1f;      // particles start within this sphere
    Vec3 gravity = {0, 0.4f, 0};  // world acceleration (smoke rises a little)
    float drag = 1.2f;            // velocity lost per second, as a fraction
    int maxParticles = 400;
    ParticleBlend blend = ParticleBlend::Alpha;
    int burstCount = 12;     // what the `burst` operation emits
    float emissionRate = 0;  // particles per second of game time while active; 0: on request only
};

struct Particle {
    Vec3 position, velocity;
    float age = 0, lifetime = 1;
    float spin = 0;  // a per-particle constant so neighbours do not look alike
};

class ParticleSystem : public Component {
    IC_COMPONENT(ParticleSystem)
public:
    ParticleSettings settings;

    // Emits `count` particles at the object's position (oldest are replaced beyond the cap).
    void emit(int count);
    void emitAt(Vec3 worldPosition, int count);
    void burst() { emit(settings.burstCount); }
    void clear() { particles_.clear(); }
    size_t aliveCount() const { return particles_.size(); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Size and colour of a particle at its age.
    float sizeOf(const Particle& p) const;
    Color colorOf(const Particle& p) const;

    // Common looks.
    static ParticleSettings tyreSmoke();
    static ParticleSettings explosion();
    static ParticleSettings sparks();
    static ParticleSettings fire();

    void update() override;
    void onEnable() override;
    void onDisable() override;
    const Operations* operations() const override;
    void inspect(nlohmann::json& out) const override;

private:
    std::vector<Particle> particles_;
    float emissionDue_ = 0;  // the stream's share of a particle not emitted yet
};

}  // namespace ic
