/*
 * Runs the engine sound from one method, update, which measures the distance to the listening
 * point, creates or destroys the sources, then sets their pitch and volume from the car
 * controller's Revs and AccelInput. The source pointers may be used only while m_StartedSound is
 * true, because StopSound clears them together with that flag. In four-channel style revs fade
 * between the low and high clips, and throttle between the accel and decel clips.
 */
#include "vehicle/CarAudio_Unet.h"

#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Fields.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "vehicle/CarController_Unet.h"

namespace ic {

namespace {
float invlerp(float a, float b, float v) { return std::clamp((v - a) / (b - a), 0.0f, 1.0f); }
}  // namespace

bool CarAudio_Unet::cameraPosition(Vec3& out) const {
    if (auto* r = engine().service<Renderer>())
        if (Camera* cam = r->mainCamera()) {
            out = cam->transform().position();
            return true;
        }
    if (auto* a = engine().service<AudioService>())
        if (GameObject* l = a->listener()) {
            out = l->transform().position();
            return true;
        }
    return false;
}

// The source starts silent and without doppler; update sets both later in the same call that
// started the sound.
AudioSource* CarAudio_Unet::SetUpEngineAudioSource(const std::string& clip) {
    AudioSource& source = gameObject().addComponent<AudioSource>();
    source.setClip(clip);
    source.volume = 0;
    source.loop = true;
    source.spatialBlend = 1;
    double length = source.clip() ? source.clip()->length() : 0.0;
    // A random starting point keeps loops of the same clip from running in step. A missing clip
    // has length 0 and starts at 0.
    source.setTime(engine().random().range(0.0f, static_cast<float>(length)));
    source.play();
    source.minDistance = 5;
    source.maxDistance = maxRolloffDistance;
    source.dopplerLevel = 0;
    return &source;
}

// The controller is looked up again at each start; if there is none, update runs with zero revs
// and throttle.
void CarAudio_Unet::StartSound() {
    m_CarController = getComponent<CarController_Unet>();
    m_HighAccel = SetUpEngineAudioSource(highAccelClip);
    if (engineSoundStyle == EngineAudioOptions::FourChannel) {
        m_LowAccel = SetUpEngineAudioSource(lowAccelClip);
        m_LowDecel = SetUpEngineAudioSource(lowDecelClip);
        m_HighDecel = SetUpEngineAudioSource(highDecelClip);
    }
    m_StartedSound = true;
}

void CarAudio_Unet::StopSound() {
    for (AudioSource* s : gameObject().getComponents<AudioSource>()) engine().destroy(*s);
    m_LowAccel = m_LowDecel = m_HighAccel = m_HighDecel = nullptr;
    m_StartedSound = false;
}

void CarAudio_Unet::update() {
    Vec3 cam;
    // Without a camera nobody listens: as if it were infinitely far away.
    bool haveCamera = cameraPosition(cam);
    // This is the squared distance, so it is compared with the squared radius: 500 gives 250000.
    // At exactly that value the sound stays as it was, on or off.
    float camDist = haveCamera ? (cam - transform().position()).lengthSquared()
                               : std::numeric_limits<float>::infinity();
    float r2 = maxRolloffDistance * maxRolloffDistance;
    if (m_StartedSound && camDist > r2) StopSound();
    if (!m_StartedSound && camDist < r2) StartSound();
    if (!m_StartedSound) return;

    float revs = m_CarController ? m_CarController->Revs : 0.0f;
    float accel = m_CarController ? m_CarController->AccelInput : 0.0f;
    float pitch = ULerp(lowPitchMin, lowPitchMax, revs);
    // ULerp does not clamp, so revs above 1 would overshoot without this. With the default limits
    // 1 and 6, revs 0.5 give 3.5, and the high clips play at 3.5 * 0.25 = 0.875.
    pitch = std::min(lowPitchMax, pitch);
    float doppler = useDoppler ? dopplerLevel : 0.0f;

    if (engineSoundStyle == EngineAudioOptions::Simple) {
        m_HighAccel->pitch = pitch * pitchMultiplier * highPitchMultiplier;
        m_HighAccel->dopplerLevel = doppler;
        m_HighAccel->volume = 1;
        // Simple creates only m_HighAccel, so the code below, which uses all four pointers, must
        // not be reached.
        return;
    }

    m_LowAccel->pitch = pitch * pitchMultiplier;
    m_LowDecel->pitch = pitch * pitchMultiplier;
    m_HighAccel->pitch = pitch * highPitchMultiplier * pitchMultiplier;
    m_HighDecel->pitch = pitch * highPitchMultiplier * pitchMultiplier;

    float accFade = std::fabs(accel);
    float decFade = 1 - accFade;
    // Up to 0.2 revs only the low clips sound, from 0.8 only the high ones.
    float highFade = invlerp(0.2f, 0.8f, revs);
    float lowFade = 1 - highFade;
    // Each fade x becomes 1 - (1 - x)², which lifts the middle of a crossfade so that it does not
    // dip. At revs 0.5 both 0.5 fades become 0.75; with full throttle the two accel clips play at
    // 0.75 and the decel clips at 0.
    highFade = 1 - ((1 - highFade) * (1 - highFade));
    lowFade = 1 - ((1 - lowFade) * (1 - lowFade));
    accFade = 1 - ((1 - accFade) * (1 - accFade));
    decFade = 1 - ((1 - decFade) * (1 - decFade));

    m_LowAccel->volume = lowFade * accFade;
    m_LowDecel->volume = lowFade * decFade;
    m_HighAccel->volume = highFade * accFade;
    m_HighDecel->volume = highFade * decFade;

    m_HighAccel->dopplerLevel = doppler;
    m_LowAccel->dopplerLevel = doppler;
    m_HighDecel->dopplerLevel = doppler;
    m_LowDecel->dopplerLevel = doppler;
}

const Fields* CarAudio_Unet::fields() const {
    using C = CarAudio_Unet;
    static const Fields f = Fields::of<C>()
                                .field("engineSoundStyle", &C::engineSoundStyle)
                                .field("m_StartedSound", &C::m_StartedSound)
                                .field("maxRolloffDistance", &C::maxRolloffDistance)
                                .field("useDoppler", &C::useDoppler)
                                .field("dopplerLevel", &C::dopplerLevel)
                                .field("pitchMultiplier", &C::pitchMultiplier)
                                .field("lowPitchMin", &C::lowPitchMin)
                                .field("lowPitchMax", &C::lowPitchMax)
                                .field("highPitchMultiplier", &C::highPitchMultiplier);
    return &f;
}

}  // namespace ic
