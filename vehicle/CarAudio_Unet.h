#pragma once
// Engine sound of a multiplayer car, on every copy: one or four looping positional sounds whose
// pitch follows the drive model's revs and whose mix follows revs and throttle. The sources
// exist only while the car is within hearing distance of the main camera.

#include "platform/core/Component.h"

#include <string>

namespace ic {

class AudioSource;
class CarController_Unet;

enum class EngineAudioOptions { Simple = 0, FourChannel = 1 };

class CarAudio_Unet : public Component {
    IC_COMPONENT(CarAudio_Unet)
public:
    EngineAudioOptions engineSoundStyle = EngineAudioOptions::FourChannel;
    std::string lowAccelClip;
    std::string lowDecelClip;
    std::string highAccelClip;  // the only clip of Simple
    std::string highDecelClip;
    float pitchMultiplier = 1;
    float lowPitchMin = 1;
    float lowPitchMax = 6;
    float highPitchMultiplier = 0.25f;
    float maxRolloffDistance = 500;
    float dopplerLevel = 1;
    bool useDoppler = true;

    AudioSource* m_LowAccel = nullptr;
    AudioSource* m_LowDecel = nullptr;
    AudioSource* m_HighAccel = nullptr;
    AudioSource* m_HighDecel = nullptr;
    bool m_StartedSound = false;
    CarController_Unet* m_CarController = nullptr;

    static float ULerp(float from, float to, float value) { return (1.0f - value) * from + value * to; }

    // Removes every audio source of this object, the engine's and any other.
    void StopSound();

    void update() override;
    const Fields* fields() const override;

private:
    void StartSound();
    AudioSource* SetUpEngineAudioSource(const std::string& clip);
    // The listening point: the main camera, else the audio listener; false when there is none.
    bool cameraPosition(Vec3& out) const;
};

}  // namespace ic
