/*
 * Turns skid calls into smoke, sound and a trail that outlives the skid. EmitTyreSmoke puffs the
 * shared car emitter at the wheel's contact point and, when no skid is running, starts the routine
 * that hangs a new trail under the wheel. EndSkidTrail moves that trail to a top-level holder
 * shared by the wheels of one world and schedules its removal. start must run first, since it
 * looks up the emitter, wheel and audio source; sound has its own flag, independent of the skid.
 */
#include "vehicle/WheelEffects_Unet.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/physics/PhysicsWheel.h"
#include "platform/render/ParticleSystem.h"

#include <map>

namespace ic {

namespace {

// One trail holder for every wheel of every car. Several worlds can share a process (a host
// and its clients in one test), so each world keeps its own; an entry whose object went with
// its scene is made again on demand.
std::map<const Engine*, uint64_t>& holders() {
    static std::map<const Engine*, uint64_t> h;
    return h;
}

}  // namespace

GameObject* WheelEffects_Unet::skidTrailsDetachedParent(Engine& engine) {
    auto it = holders().find(&engine);
    if (it == holders().end()) return nullptr;
    GameObject* o = engine.findById(it->second);
    // The holder must have no parent, because SkidTrail_Unet begins its countdown only when the
    // trail's parent is top-level.
    if (!o || o->destroyed() || o->parent() || o->name() != kTrailHolderName) return nullptr;
    return o;
}

GameObject* WheelEffects_Unet::m_SkidTrail() const {
    if (!skidTrailId_) return nullptr;
    GameObject* o = engine().findById(skidTrailId_);
    // Looking the trail up by id at each call gives null once it is destroyed, where a stored
    // pointer would dangle.
    return o && !o->destroyed() ? o : nullptr;
}

void WheelEffects_Unet::start() {
    GameObject* root = &gameObject();
    while (root->parent()) root = root->parent();
    skidParticles = root->getComponentInChildren<ParticleSystem>();
    if (!skidParticles) {
        engine().log().warning("{} no particle system found on car to generate smoke particles", gameObject().path());
    } else {
        // The emitter only ever puffs on request from here on.
        skidParticles->clear();
    }
    m_WheelCollider = getComponent<PhysicsWheel>();
    m_AudioSource = getComponent<AudioSource>();
    playingAudio_ = false;
    // The first wheel to start makes the holder; later wheels in the same world find it.
    if (!skidTrailsDetachedParent(engine())) {
        GameObject& holder = engine().createObject(kTrailHolderName);
        holders()[&engine()] = holder.id();
    }
}

void WheelEffects_Unet::EmitTyreSmoke() {
    if (skidParticles && m_WheelCollider) {
        // Drops one radius along the wheel object's own up axis: upright, a centre at height 0.5
        // with radius 0.3 gives 0.2.
        Vec3 contact = m_WheelCollider->worldPosition() - transform().up() * m_WheelCollider->radius;
        skidParticles->transform().setPosition(contact);
        skidParticles->emit(1);
    }
    // Repeated calls during one skid add smoke but no second trail, until EndSkidTrail clears the
    // flag.
    if (!skidding_) startRoutine(StartSkidTrail());
}

Routine WheelEffects_Unet::StartSkidTrail() {
    skidding_ = true;
    GameObject* trail = engine().instantiate(SkidTrailPrefab);
    skidTrailId_ = trail ? trail->id() : 0;
    while (!m_SkidTrail()) co_await NextFrame{};
    trail = m_SkidTrail();
    trail->setParent(&gameObject(), false);
    float radius = m_WheelCollider ? m_WheelCollider->radius : 0;
    trail->transform().setLocalPosition({0, -radius, 0});
    trail->transform().setLocalRotation(Quat::identity());
}

void WheelEffects_Unet::EndSkidTrail() {
    if (!skidding_) return;
    skidding_ = false;
    GameObject* trail = m_SkidTrail();
    if (!trail) return;
    GameObject* holder = skidTrailsDetachedParent(engine());
    if (!holder) {
        holder = &engine().createObject(kTrailHolderName);
        holders()[&engine()] = holder->id();
    }
    trail->setParent(holder, true);
    // An upper limit beside the trail's own m_PersistTime, as the earliest request wins: 4 there
    // removes it after about 4 seconds, 30 after 10.
    engine().destroy(*trail, 10);
}

void WheelEffects_Unet::PlayAudio() {
    if (m_AudioSource) m_AudioSource->play();
    // Records the request, not the source's state, so it stays true until StopAudio even if the
    // sound has ended.
    playingAudio_ = true;
}

void WheelEffects_Unet::StopAudio() {
    if (m_AudioSource) m_AudioSource->stop();
    playingAudio_ = false;
}

const Fields* WheelEffects_Unet::fields() const {
    static const Fields f = Fields::of<WheelEffects_Unet>()
                                .computed("skidding", [](const WheelEffects_Unet& w) { return w.skidding(); })
                                .computed("PlayingAudio", [](const WheelEffects_Unet& w) { return w.PlayingAudio(); })
                                .computed("m_SkidTrail",
                                          [](const WheelEffects_Unet& w) {
                                              GameObject* t = w.m_SkidTrail();
                                              return t ? t->path() : std::string();
                                          })
                                .field("SkidTrailPrefab", &WheelEffects_Unet::SkidTrailPrefab);
    return &f;
}

}  // namespace ic
