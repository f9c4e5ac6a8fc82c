/*
 * Spawns, moves and retires particles kept in one vector, oldest first. emit and emitAt add
 * particles at once, while update ages the living, removes the expired and then feeds the steady
 * stream through emit. Size and colour are worked out from age on request and never stored.
 * Enabling attaches the system to the renderer service if there is one; disabling detaches and
 * empties it.
 */
#include "platform/render/ParticleSystem.h"

#include "platform/core/Engine.h"
#include "platform/render/Renderer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ic {

void ParticleSystem::emit(int count) { emitAt(transform().position(), count); }

void ParticleSystem::emitAt(Vec3 at, int count) {
    // update passes 0 on frames where no whole particle is due.
    if (count <= 0) return;
    Random& rnd = engine().random();
    const ParticleSettings& s = settings;
    Quat rot = transform().rotation();
    Vec3 axis = (rot * s.direction).normalized();
    // Falls back to world up when the settings give no usable direction.
    if (axis.lengthSquared() < 0.5f) axis = Vec3::up();
    Vec3 u = std::fabs(axis.y) < 0.9f ? cross(axis, Vec3::up()).normalized() : cross(axis, Vec3::right()).normalized();
    Vec3 v = cross(axis, u);
    // At least 1: a cap of 0 would erase from an empty vector, and a negative one would turn into
    // a huge size.
    size_t cap = static_cast<size_t>(std::max(1, s.maxParticles));
    for (int i = 0; i < count; ++i) {
        // A direction inside the cone, uniform over its cap of the sphere.
        float cosMax = std::cos(std::clamp(s.spread, 0.0f, 180.0f) * kDegToRad);
        // Equal steps in height cover equal areas of a sphere, so an even draw of the cosine
        // spreads directions evenly. A spread of 60 draws from 0.5 to 1; 180 draws from -1 to 1,
        // the whole sphere.
        float cz = 1 - rnd.value() * (1 - cosMax);
        float sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
        float phi = rnd.value() * 2 * kPi;
        Vec3 dir = axis * cz + u * (sz * std::cos(phi)) + v * (sz * std::sin(phi));
        Particle p;
        Vec3 off{rnd.range(-1.0f, 1.0f), rnd.range(-1.0f, 1.0f), rnd.range(-1.0f, 1.0f)};
        p.position = at + off * s.emitRadius;
        p.velocity = dir * (s.speed * (1 + rnd.range(-1.0f, 1.0f) * s.speedJitter));
        // The floor keeps the lifetime above zero, since sizeOf and colorOf divide by it.
        p.lifetime = std::max(0.01f, s.lifetime * (1 + rnd.range(-1.0f, 1.0f) * s.lifetimeJitter));
        p.spin = rnd.value();
        // The front is the oldest. A count above the cap leaves only the last ones emitted.
        if (particles_.size() >= cap) particles_.erase(particles_.begin());
        particles_.push_back(p);
    }
}

float ParticleSystem::sizeOf(const Particle& p) const {
    // Tyre smoke halfway through its life is 0.5 + 1.9 × 0.5 = 1.45 across.
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    return settings.startSize + (settings.endSize - settings.startSize) * t;
}

Color ParticleSystem::colorOf(const Particle& p) const {
    float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    return lerp(settings.startColor, settings.endColor, t);
}

void ParticleSystem::update() {
    float dt = engine().time().deltaTime();
    if (dt <= 0) return;
    if (!particles_.empty()) {
        // Drag 2.5 over 0.1 s keeps 0.75 of the velocity. The floor at 0 stops a long frame from
        // reversing it.
        float keep = std::max(0.0f, 1 - settings.drag * dt);
        for (Particle& p : particles_) {
            p.age += dt;
            p.velocity = (p.velocity + settings.gravity * dt) * keep;
            p.position += p.velocity * dt;
        }
        // Runs before the stream emits, so expired particles free their places and new ones start
        // at age 0.
        std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    }
    if (settings.emissionRate > 0) {
        // Carries fractions between frames: at 50 per second and 0.016 s, the first frame reaches
        // 0.8 and emits none, the second reaches 1.6, emits one and keeps 0.6.
        emissionDue_ += settings.emissionRate * dt;
        int n = static_cast<int>(emissionDue_);
        emissionDue_ -= static_cast<float>(n);
        emit(n);
    }
}

void ParticleSystem::onEnable() {
    if (auto* r = engine().service<Renderer>()) r->attach(this);
}

void ParticleSystem::onDisable() {
    if (auto* r = engine().service<Renderer>()) r->detach(this);
    // Hidden is gone: particles kept while nothing draws or ages them would come back stale.
    particles_.clear();
    // Otherwise the next enabling would start with a leftover fraction.
    emissionDue_ = 0;
}

const Operations* ParticleSystem::operations() const {
    // Built once and shared by all instances, so the returned pointer stays valid.
    static const Operations ops = Operations::of<ParticleSystem>(
        {{"burst", &ParticleSystem::burst}, {"clear", &ParticleSystem::clear}});
    return &ops;
}

void ParticleSystem::inspect(nlohmann::json& out) const {
    out["alive"] = particles_.size();
    out["maxParticles"] = settings.maxParticles;
    out["emissionRate"] = settings.emissionRate;
}

ParticleSettings ParticleSystem::tyreSmoke() {
    ParticleSettings s;
    s.lifetime = 1.8f;
    s.startSize = 0.5f;
    s.endSize = 2.4f;
    s.startColor = Color(0.82f, 0.82f, 0.84f, 0.55f);
    // Fading to zero alpha hides the moment a particle is removed.
    s.endColor = Color(0.9f, 0.9f, 0.92f, 0);
    s.speed = 1.2f;
    s.spread = 50;
    s.gravity = {0, 0.6f, 0};
    s.burstCount = 6;
    return s;
}

ParticleSettings ParticleSystem::explosion() {
    ParticleSettings s;
    s.lifetime = 1.1f;
    s.lifetimeJitter = 0.35f;
    s.startSize = 1.2f;
    s.endSize = 4.5f;
    s.startColor = Color(1.0f, 0.75f, 0.25f, 1);
    s.endColor = Color(0.25f, 0.2f, 0.18f, 0);
    s.speed = 7;
    // A half-angle of 180 throws particles in every direction.
    s.spread = 180;
    s.emitRadius = 0.6f;
    s.gravity = {0, 1.5f, 0};
    s.drag = 2.5f;
    s.blend = ParticleBlend::Additive;
    s.burstCount = 60;
    return s;
}

ParticleSettings ParticleSystem::sparks() {
    ParticleSettings s;
    s.lifetime = 0.5f;
    s.startSize = 0.12f;
    s.endSize = 0.05f;
    s.startColor = Color(1.0f, 0.9f, 0.5f, 1);
    s.endColor = Color(1.0f, 0.4f, 0.1f, 0);
    s.speed = 6;
    s.spread = 70;
    s.gravity = {0, -9.8f, 0};
    s.drag = 0.5f;
    s.blend = ParticleBlend::Additive;
    s.burstCount = 20;
    return s;
}

ParticleSettings ParticleSystem::fire() {
    ParticleSettings s;
    s.lifetime = 0.7f;
    s.lifetimeJitter = 0.3f;
    s.startSize = 0.7f;
    s.endSize = 0.25f;  // tongues of flame thin out as they rise
    s.startColor = Color(1.0f, 0.62f, 0.18f, 0.95f);
    s.endColor = Color(0.85f, 0.18f, 0.04f, 0);
    s.speed = 1.6f;
    s.spread = 18;
    s.emitRadius = 0.35f;
    s.gravity = {0, 3.0f, 0};
    s.drag = 1.0f;
    s.blend = ParticleBlend::Additive;
    s.burstCount = 20;
    // About 35 particles are alive at once (50 × 0.7), well below the default cap of 400.
    s.emissionRate = 50;
    return s;
}

}  // namespace ic
