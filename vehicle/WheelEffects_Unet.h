#pragma once
// One per physics wheel, on the wheel's own object: shows that the wheel skids with a puff of
// the car's tyre smoke, the wheel's skid sound and a skid trail laid under the wheel and left
// on the road when the skid ends. The drive model decides when; this only shows it.

#include "platform/core/Component.h"

#include <string>

namespace ic {

class AudioSource;
class ParticleSystem;
class PhysicsWheel;

class WheelEffects_Unet : public Component {
    IC_COMPONENT(WheelEffects_Unet)
public:
    static constexpr const char* kTrailHolderName = "Skid Trails - Detached";

    std::string SkidTrailPrefab;              // template of one trail (carries a SkidTrail_Unet)
    ParticleSystem* skidParticles = nullptr;  // the car's smoke emitter, found at start

    bool skidding() const { return skidding_; }
    bool PlayingAudio() const { return playingAudio_; }
    GameObject* m_SkidTrail() const;
    // The holder of left-behind trails of this world, if one exists.
    static GameObject* skidTrailsDetachedParent(Engine& engine);

    void start() override;

    void EmitTyreSmoke();
    void PlayAudio();
    void StopAudio();
    void EndSkidTrail();

    const Fields* fields() const override;

private:
    Routine StartSkidTrail();

    bool skidding_ = false;
    bool playingAudio_ = false;
    AudioSource* m_AudioSource = nullptr;
    PhysicsWheel* m_WheelCollider = nullptr;
    uint64_t skidTrailId_ = 0;  // object id of m_SkidTrail; 0 for none
};

}  // namespace ic
