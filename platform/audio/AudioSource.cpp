/*
 * Turns playback calls on a scene object into requests to the engine's audio service, which runs
 * the voices. The source itself keeps the clip, the id of its main voice and a start offset that
 * stands in for the play position while that voice is stopped. play and playOneShot register the
 * source before they start a voice; stop, pause and the position queries skip the service until
 * the source is registered. Enabling the source registers it, and disabling or destroying it takes
 * it out again.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioService.h"
#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

namespace ic {

AudioService* AudioSource::service() const { return engine().service<AudioService>(); }

AudioService* AudioSource::requireService() const {
    AudioService* s = service();
    // The flag is kept per source, so one that calls play every frame without a service logs a
    // single error.
    if (!s && !warnedNoService_) {
        engine().log().error("AudioSource on '{}': the engine has no audio service", gameObject().name());
        warnedNoService_ = true;
    }
    return s;
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    // Setting the clip already held leaves it playing and keeps its start offset.
    if (clip == clip_) return;
    stop();
    clip_ = std::move(clip);
    pendingTime_ = 0;
}

bool AudioSource::setClip(std::string_view nameOrPath) {
    AudioService* s = requireService();
    std::shared_ptr<AudioClip> found = s ? s->clip(nameOrPath) : nullptr;
    setClip(found);
    return found != nullptr;
}

std::string AudioSource::clipName() const { return clip_ ? clip_->name() : std::string(); }

void AudioSource::play() {
    if (!isActiveAndEnabled()) return;  // a disabled source stays silent, as it would on stop
    AudioService* s = requireService();
    if (!s) return;
    if (!clip_) {
        engine().log().warning("AudioSource on '{}': play without a clip", gameObject().name());
        return;
    }
    s->registerSource(*this);
    // setTime(2.5) on a stopped source makes this play begin at 2.5 s; the offset is then cleared,
    // so the next play begins at 0.
    voice_ = s->startVoice(*this, clip_, false, 1, pendingTime_);
    pendingTime_ = 0;
}

void AudioSource::stop() {
    pendingTime_ = 0;
    if (AudioService* s = registered_ ? service() : nullptr) s->stopSource(*this);
}

void AudioSource::pause() {
    if (AudioService* s = registered_ ? service() : nullptr) s->pauseVoice(voice_, true);
}

void AudioSource::unPause() {
    if (AudioService* s = registered_ ? service() : nullptr) s->pauseVoice(voice_, false);
}

bool AudioSource::isPlaying() const {
    AudioService* s = registered_ ? service() : nullptr;
    return s && s->voiceState(voice_) == AudioService::VoiceState::Playing;
}

bool AudioSource::isPaused() const {
    AudioService* s = registered_ ? service() : nullptr;
    return s && s->voiceState(voice_) == AudioService::VoiceState::Paused;
}

// A paused voice still reports its own position. Once a clip has run out this falls back to the
// offset, which play cleared, so it reads 0 until setTime changes it.
double AudioSource::time() const {
    AudioService* s = registered_ ? service() : nullptr;
    if (s && s->voiceState(voice_) != AudioService::VoiceState::Stopped) return s->voiceTime(voice_);
    return pendingTime_;
}

void AudioSource::setTime(double seconds) {
    if (seconds < 0) seconds = 0;
    AudioService* s = registered_ ? service() : nullptr;
    if (s && s->voiceState(voice_) != AudioService::VoiceState::Stopped)
        s->setVoiceTime(voice_, seconds);
    else
        pendingTime_ = seconds;
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!isActiveAndEnabled()) return;
    AudioService* s = requireService();
    if (!s) return;
    if (!clip) {
        engine().log().warning("AudioSource on '{}': one-shot without a clip", gameObject().name());
        return;
    }
    s->registerSource(*this);
    // The returned id is not kept: pause, time and isPlaying follow the main voice, while stop
    // reaches one-shots through stopSource.
    s->startVoice(*this, std::move(clip), true, volumeScale, 0);
}

void AudioSource::playOneShot(std::string_view nameOrPath, float volumeScale) {
    AudioService* s = requireService();
    if (!s) return;
    // A missing clip was already reported by the lookup; say nothing more.
    if (auto c = s->clip(nameOrPath)) playOneShot(std::move(c), volumeScale);
}

void AudioSource::start() {
    // Set even when nothing plays here, so that a later enable can start the clip from onEnable.
    started_ = true;
    if (playOnAwake && clip_) play();
}

void AudioSource::onEnable() {
    if (AudioService* s = service()) s->registerSource(*this);
    // The first enable plays from start(), once the builder has finished setting fields.
    if (started_ && playOnAwake && clip_) play();
}

void AudioSource::onDisable() {
    if (AudioService* s = service()) s->unregisterSource(*this);
    pendingTime_ = 0;
}

void AudioSource::onDestroy() {
    // The service holds plain pointers to its sources, so this one must be off its list before it
    // is freed.
    if (AudioService* s = service()) s->unregisterSource(*this);
}

void AudioSource::inspect(nlohmann::json& out) const {
    out["audio"] = {{"clip", clipName()},
                    {"volume", volume},
                    {"pitch", pitch},
                    {"loop", loop},
                    {"playing", isPlaying()}};
}

const Operations* AudioSource::operations() const {
    static const Operations ops = Operations::of<AudioSource>({{"play", &AudioSource::play},
                                                               {"stop", &AudioSource::stop},
                                                               {"pause", &AudioSource::pause},
                                                               {"unPause", &AudioSource::unPause}});
    return &ops;
}

}  // namespace ic
