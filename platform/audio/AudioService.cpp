/*
 * Plays the game's sounds through OpenAL, on a sound device, on an offline loopback mixer, or on
 * no mixer at all. Sources register here and start voices; each frame refresh measures how the
 * listener and sources moved, works out what each voice should sound like, and sends the changes
 * to the mixer. A voice's state and position come from the mixer, except when it has no mixer
 * source or a headless run has taken over its clock, and syncVoice hands that clock back before
 * the mixer is used again. Clips are shared through a cache, and their buffers must be detached
 * from voices before they are deleted.
 */
#include "platform/audio/AudioService.h"

#include "platform/audio/AudioSource.h"
#include "platform/audio/ClipDecoder.h"
#include "platform/core/Engine.h"

#include <nlohmann/json.hpp>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#ifndef IC_SOUND_DIR
// Used when the build does not define the folder; being relative, it depends on the working
// directory.
#define IC_SOUND_DIR "assets/sounds"
#endif

namespace ic {
namespace {

namespace fs = std::filesystem;

ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* ctx(void* p) { return static_cast<ALCcontext*>(p); }

// A jump faster than this between two frames is a teleport (a respawn, a scene reset), not
// motion, and must not sound like a jet going by.
constexpr float kTeleportSpeed = 200.0f;
// The mixer's default per-context source count is 256; leave room for other users of it.
constexpr size_t kMaxMixerSources = 224;

}  // namespace

const char* audioBackendName(AudioBackend b) {
    switch (b) {
        case AudioBackend::Device: return "device";
        case AudioBackend::Loopback: return "loopback";
        case AudioBackend::Silent: return "silent";
    }
    return "?";
}

const char* defaultSoundDir() { return IC_SOUND_DIR; }

// ---- clips (AudioClip lives here: its buffer belongs to the service's mixer) ---------------

AudioClip::~AudioClip() {
    // The owner is null once the service has gone, and the service has then already deleted the
    // buffer.
    if (owner_) owner_->releaseClip(*this);
}

// ---- set-up ---------------------------------------------------------------------------------

AudioService::AudioService(Engine& engine, AudioConfig config) : engine_(engine), config_(std::move(config)) {
    // Tries the device, then loopback, and ends up silent if neither opens. Forcing loopback skips
    // the device, and forcing silence skips both.
    bool opened = false;
    if (!config_.forceSilent) {
        if (!config_.forceLoopback) opened = openDevice();
        if (!opened) opened = openLoopback();
    }
    if (opened) {
        makeCurrent();
        // Distance and Doppler are ours (Spatial.h): the mixer must not apply its own as well.
        alDistanceModel(AL_NONE);
        alDopplerFactor(0.0f);
        canUnspatialize_ = alIsExtensionPresent("AL_SOFT_source_spatialize");
        // Clears any error the set-up calls left, so it is not blamed on a later call.
        alGetError();
    } else {
        backend_ = AudioBackend::Silent;
    }
    engine_.log().info("Audio: {} backend{}", audioBackendName(backend_),
                       backend_ == AudioBackend::Loopback ? fmt::format(" at {} Hz", config_.loopbackRate) : "");
}

// Members are set only after both device and context exist, so a failure leaves nothing for
// openLoopback or the destructor to undo.
bool AudioService::openDevice() {
    ALCdevice* d = alcOpenDevice(nullptr);
    if (!d) {
        engine_.log().info("Audio: no sound device opened; falling back to the offline mixer");
        return false;
    }
    ALCcontext* c = alcCreateContext(d, nullptr);
    if (!c) {
        alcCloseDevice(d);
        engine_.log().warning("Audio: the sound device gave no context; falling back to the offline mixer");
        return false;
    }
    device_ = d;
    context_ = c;
    backend_ = AudioBackend::Device;
    return true;
}

bool AudioService::openLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        engine_.log().warning("Audio: the mixer has no loopback device; audio is silent");
        return false;
    }
    // Loopback functions belong to an extension, so they are looked up at run time; all three are
    // needed, and the render function is kept for mixLoopback.
    auto openFn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supportedFn = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openFn || !supportedFn || !renderFn) {
        engine_.log().warning("Audio: loopback entry points missing; audio is silent");
        return false;
    }
    ALCdevice* d = openFn(nullptr);
    if (!d) {
        engine_.log().warning("Audio: the loopback device did not open; audio is silent");
        return false;
    }
    int rate = std::clamp(config_.loopbackRate, 8000, 192000);
    // The clamped rate is written back because frameEnd and renderLoopback turn seconds into
    // frames with it. A configured 4000 becomes 8000 everywhere.
    config_.loopbackRate = rate;
    if (!supportedFn(d, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(d);
        engine_.log().warning("Audio: loopback cannot render stereo float at {} Hz; audio is silent", rate);
        return false;
    }
    // Plain stereo panning: an HRTF would make the test measurements depend on a data set.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            rate,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            0};
    // The attributes fix stereo float output, which is what mixLoopback sizes its buffer for: two
    // floats a frame.
    ALCcontext* c = alcCreateContext(d, attrs);
    if (!c) {
        alcCloseDevice(d);
        engine_.log().warning("Audio: loopback context failed; audio is silent");
        return false;
    }
    device_ = d;
    context_ = c;
    renderSamples_ = reinterpret_cast<void*>(renderFn);
    backend_ = AudioBackend::Loopback;
    return true;
}

// Tears down in dependency order: voices, then clip buffers, then the context, then the device.
// OpenAL refuses to delete a buffer that a source still holds, and a device must lose its contexts
// before it closes.
AudioService::~AudioService() {
    makeCurrent();
    for (auto* s : sources_) {
        // Source components may outlive the service; with the flag cleared, a later
        // unregisterSource returns at once and touches no voice.
        s->registered_ = false;
        s->voice_ = -1;
    }
    sources_.clear();
    for (auto& v : voices_) {
        if (v.al) {
            alSourceStop(v.al);
            alSourcei(v.al, AL_BUFFER, 0);
            alDeleteSources(1, &v.al);
        }
        // Drops the voice's hold on its clip, which may destroy the clip and delete its buffer, so
        // the buffer was detached first.
        v = Voice{};
    }
    if (!spareAl_.empty()) alDeleteSources(static_cast<ALsizei>(spareAl_.size()), spareAl_.data());
    // Clips held only by the cache are destroyed here and remove themselves from liveClips_
    // through releaseClip, so the loop below sees only those somebody else still holds.
    cache_.clear();
    // Clips still held elsewhere outlive the mixer: take their buffers now.
    for (auto* c : liveClips_) {
        if (c->buffer_ && context_) alDeleteBuffers(1, &c->buffer_);
        c->buffer_ = 0;
        c->owner_ = nullptr;
    }
    liveClips_.clear();
    if (context_) {
        // A context must not be current when it is destroyed, but another engine's context is left
        // in place.
        if (alcGetCurrentContext() == ctx(context_)) alcMakeContextCurrent(nullptr);
        alcDestroyContext(ctx(context_));
    }
    if (device_) alcCloseDevice(dev(device_));
}

void AudioService::makeCurrent() const {
    // Several engines (server and clients in one test) each own a mixer context.
    if (context_ && alcGetCurrentContext() != ctx(context_)) alcMakeContextCurrent(ctx(context_));
}

// ---- clips ----------------------------------------------------------------------------------

std::shared_ptr<AudioClip> AudioService::upload(std::string name, std::string path, PcmData pcm) {
    // The constructor is private, so make_shared cannot reach it.
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->path_ = std::move(path);
    clip->channels_ = pcm.channels;
    clip->sampleRate_ = pcm.sampleRate;
    clip->frames_ = pcm.frames();
    clip->owner_ = this;
    // The set holds raw pointers and keeps no clip alive; the destructor uses it to find clips
    // that outlast the service.
    liveClips_.insert(clip.get());
    if (context_) {
        makeCurrent();
        // Empties the error state so that the check below reports only this upload.
        alGetError();
        alGenBuffers(1, &clip->buffer_);
        ALenum format = pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(clip->buffer_, format, pcm.samples.data(),
                     static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)), pcm.sampleRate);
        if (ALenum err = alGetError(); err != AL_NO_ERROR) {
            engine_.log().error("Audio clip '{}': the mixer refused its samples (error 0x{:x})", clip->name_, err);
            if (clip->buffer_) alDeleteBuffers(1, &clip->buffer_);
            // The clip is still returned, with its name and length but no buffer; startVoice marks
            // a voice with a mixer source as stopped when given such a clip.
            clip->buffer_ = 0;
        }
    }
    return clip;
}

// Runs from the clip's destructor. A playing voice shares ownership of its clip, so this is
// reached only after the voices have let go.
void AudioService::releaseClip(AudioClip& clip) {
    liveClips_.erase(&clip);
    if (clip.buffer_ && context_) {
        makeCurrent();
        alDeleteBuffers(1, &clip.buffer_);
    }
    clip.buffer_ = 0;
}

// Looks a clip up by name or path, loading it on first use. A success is cached under both the
// requested text and the resolved path; a failure is remembered, so a missing sound is searched
// for and logged once, not at every play. Returns null on failure.
std::shared_ptr<AudioClip> AudioService::clip(std::string_view nameOrPath) {
    if (nameOrPath.empty()) {
        engine_.log().error("Audio clip: empty name");
        return nullptr;
    }
    if (auto it = cache_.find(nameOrPath); it != cache_.end()) return it->second;
    if (missing_.count(nameOrPath)) return nullptr;

    std::string key(nameOrPath);
    fs::path given(key);
    std::vector<fs::path> candidates;
    if (given.has_extension()) {
        candidates.push_back(given);
        if (given.is_relative()) candidates.push_back(fs::path(config_.soundDir) / given);
    } else {
        // With the sound folder assets/sounds, "ui/click" tries assets/sounds/ui/click.wav,
        // ui/click.wav, assets/sounds/ui/click.ogg and ui/click.ogg, in that order. A bare name is
        // tried only in the sound folder.
        for (const char* ext : {".wav", ".ogg"}) {
            candidates.push_back(fs::path(config_.soundDir) / (key + ext));
            if (given.has_parent_path()) candidates.push_back(fs::path(key + ext));
        }
    }
    for (auto& path : candidates) {
        // With an error code, an unreadable path counts as absent instead of throwing.
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        std::string resolved = path.lexically_normal().string();
        // Another spelling may have loaded this file already; the new key then shares that clip
        // and nothing is decoded twice.
        if (auto it = cache_.find(resolved); it != cache_.end()) {
            cache_[key] = it->second;
            return it->second;
        }
        DecodeResult r = decodeSoundFile(resolved);
        // The first file that exists settles the search: if it cannot be decoded, later candidates
        // are not tried.
        if (!r.ok) {
            engine_.log().error("Audio clip '{}' could not be read from {}: {}", key, resolved, r.error);
            missing_.insert(key);
            return nullptr;
        }
        auto c = upload(path.stem().string(), resolved, std::move(r.pcm));
        cache_[key] = c;
        cache_[resolved] = c;
        return c;
    }
    engine_.log().error("Audio clip '{}' not found (looked in {})", key,
                        given.has_extension() ? given.string() : config_.soundDir);
    missing_.insert(key);
    return nullptr;
}

std::shared_ptr<AudioClip> AudioService::createClip(std::string name, PcmData pcm) {
    // Only mono and stereo have a buffer format in upload, and a clip without frames has no length
    // to play.
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.sampleRate <= 0 || pcm.frames() == 0) {
        engine_.log().error("Audio clip '{}': {} channels at {} Hz with {} frames cannot be played", name, pcm.channels,
                            pcm.sampleRate, pcm.frames());
        return nullptr;
    }
    auto c = upload(name, "", std::move(pcm));
    // A lookup that failed earlier must not hide the new clip. An older clip cached under the name
    // is replaced, but whoever holds it keeps it.
    missing_.erase(name);
    cache_[name] = c;
    return c;
}

std::shared_ptr<AudioClip> AudioService::createClip(std::string name, std::span<const float> mono, int sampleRate) {
    PcmData pcm;
    pcm.channels = 1;
    pcm.sampleRate = sampleRate;
    pcm.samples.reserve(mono.size());
    // Samples are clamped before scaling, so loud input flattens instead of wrapping: 0.5 becomes
    // 16384, and both 1.0 and 1.7 become 32767. An empty span is turned down by the other
    // overload.
    for (float v : mono)
        pcm.samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    return createClip(std::move(name), std::move(pcm));
}

bool AudioService::hasCachedClip(std::string_view nameOrPath) const { return cache_.find(nameOrPath) != cache_.end(); }

// ---- listener -------------------------------------------------------------------------------

void AudioService::setListener(GameObject* object) {
    // The id is kept, not the pointer, so an object that has since gone is found missing by
    // listener.
    uint64_t id = object ? object->id() : 0;
    if (id != listenerId_) haveListenerPos_ = false;  // a new camera is a cut, not a fast move
    listenerId_ = id;
}

GameObject* AudioService::listener() const {
    if (!listenerId_) return nullptr;
    GameObject* o = engine_.findById(listenerId_);
    return o && !o->destroyed() ? o : nullptr;
}

// Works out the listener's velocity from its movement since the last call. Without a listener,
// hearing happens at the origin with no rotation. A zero dt updates the position but leaves the
// velocity as it was.
void AudioService::trackListener(double dt) {
    GameObject* o = listener();
    Vec3 pos = o ? o->transform().position() : Vec3{};
    listenerRot_ = o ? o->transform().rotation() : Quat{};
    if (dt > 0) {
        Vec3 v = haveListenerPos_ ? (pos - listenerPos_) / static_cast<float>(dt) : Vec3{};
        // With a dt of 0.02 s, any move longer than 4 units counts as a teleport and gives no
        // Doppler shift.
        listenerVel_ = v.length() > kTeleportSpeed ? Vec3{} : v;
    }
    listenerPos_ = pos;
    haveListenerPos_ = true;
}

// ---- automation -----------------------------------------------------------------------------

float AudioService::globalVolume() const { return engine_.globalVolume(); }

std::vector<PlayingSource> AudioService::playing() const {
    // Lists what is playing in a stable order: by source registration, then a source's main voice
    // before its one-shots, then by start. Volume is the source's own times the voice's scale,
    // before distance and global volume.
    std::vector<const Voice*> live;
    for (int i = 0; i < static_cast<int>(voices_.size()); ++i)
        if (voices_[i].used && voices_[i].owner && voiceState(i) == VoiceState::Playing) live.push_back(&voices_[i]);
    std::sort(live.begin(), live.end(), [](const Voice* a, const Voice* b) {
        if (a->owner->registrationSeq_ != b->owner->registrationSeq_)
            return a->owner->registrationSeq_ < b->owner->registrationSeq_;
        if (a->oneShot != b->oneShot) return !a->oneShot;
        return a->seq < b->seq;
    });
    std::vector<PlayingSource> out;
    for (const Voice* v : live) {
        const AudioSource& s = *v->owner;
        out.push_back({s.gameObject().name(), v->clip ? v->clip->name() : std::string(),
                       std::clamp(s.volume, 0.0f, 1.0f) * v->volumeScale, s.pitch, !v->oneShot && s.loop});
    }
    return out;
}

nlohmann::json AudioService::describe() const {
    nlohmann::json list = nlohmann::json::array();
    for (auto& p : playing())
        list.push_back(
            {{"object", p.object}, {"clip", p.clip}, {"volume", p.volume}, {"pitch", p.pitch}, {"loop", p.loop}});
    return {{"volume", globalVolume()}, {"playing", std::move(list)}};
}

// ---- sources and voices ---------------------------------------------------------------------

void AudioService::registerSource(AudioSource& s) {
    if (s.registered_) return;
    s.registered_ = true;
    // Registering again gives a new, higher number, so the source moves to the end of the playing
    // list, and its motion is measured afresh.
    s.registrationSeq_ = ++sourceSeq_;
    s.havePosition_ = false;
    s.velocity_ = {};
    sources_.push_back(&s);
}

void AudioService::unregisterSource(AudioSource& s) {
    if (!s.registered_) return;
    // One-shots are released by stopSource, but the main voice is only stopped, so it has to be
    // released separately.
    stopSource(s);
    if (s.voice_ >= 0) releaseVoice(s.voice_);
    s.voice_ = -1;
    s.registered_ = false;
    std::erase(sources_, &s);
}

int AudioService::startVoice(AudioSource& s, std::shared_ptr<AudioClip> clip, bool oneShot, float volumeScale,
                             double offset) {
    // Starts a clip and returns the voice's id, an index into voices_. A source's main voice is
    // reused, which cuts off what it was playing, while a one-shot takes another slot and so
    // overlaps.
    int id;
    if (!oneShot && s.voice_ >= 0) {
        id = s.voice_;
    } else if (!freeVoices_.empty()) {
        id = freeVoices_.back();
        freeVoices_.pop_back();
    } else {
        id = static_cast<int>(voices_.size());
        voices_.emplace_back();
    }
    // The reference is taken after the vector has grown, since growth can move the voices.
    Voice& v = voices_[id];
    // A main voice being restarted skips this and keeps what it first got, be it a mixer source or
    // none.
    if (!v.used) {
        v.used = true;
        if (context_) {
            makeCurrent();
            if (!spareAl_.empty()) {
                v.al = spareAl_.back();
                spareAl_.pop_back();
            } else {
                // The spare pool is empty at this point, so the voices hold all the mixer sources
                // in use. At the limit v.al stays 0, and refresh runs that voice on its clock.
                size_t inUse = 0;
                for (auto& other : voices_) inUse += other.al != 0;
                alGetError();
                if (inUse < kMaxMixerSources) alGenSources(1, &v.al);
                if (alGetError() != AL_NO_ERROR) v.al = 0;
                if (!v.al && !warnedNoVoices_) {
                    engine_.log().warning("Audio: out of mixer voices; further sounds are counted but not heard");
                    warnedNoVoices_ = true;
                }
            }
            if (v.al) {
                // Every source is placed relative to the listener; see the header.
                alSourcei(v.al, AL_SOURCE_RELATIVE, AL_TRUE);
                alSourcef(v.al, AL_ROLLOFF_FACTOR, 0.0f);
            }
        }
    }
    v.owner = &s;
    v.oneShot = oneShot;
    v.volumeScale = std::max(volumeScale, 0.0f);
    v.seq = ++voiceSeq_;
    // Whatever play position a headless run kept is void for the new sound.
    v.accounted = false;
    if (v.al) {
        alSourceStop(v.al);
        // The old buffer has to come off before the clip is replaced below, since that may destroy
        // the old clip and delete its buffer.
        alSourcei(v.al, AL_BUFFER, 0);
    }
    v.clip = std::move(clip);
    double length = v.clip->length();
    offset = length > 0 ? std::clamp(offset, 0.0, length) : 0.0;
    // An offset at or past the end starts nothing: 2 s into a 1.5 s clip is clamped to 1.5 and the
    // voice is Stopped.
    v.state = offset < length ? VoiceState::Playing : VoiceState::Stopped;
    v.clock = offset;
    // Gain, pitch and direction are set before playback, so the first samples are not heard with
    // old settings.
    apply(v, hear(s));
    if (v.al && v.clip->buffer_ && v.state == VoiceState::Playing) {
        alSourcei(v.al, AL_BUFFER, static_cast<ALint>(v.clip->buffer_));
        alSourcePlay(v.al);
        if (offset > 0) alSourcef(v.al, AL_SEC_OFFSET, static_cast<float>(offset));
    } else if (v.al) {
        v.state = VoiceState::Stopped;  // a clip the mixer refused is not heard, so not playing
    }
    return id;
}

// Stops and rewinds but keeps the slot and its mixer source for the next play. An id of -1, a
// source without a main voice, does nothing.
void AudioService::stopVoice(int id) {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return;
    Voice& v = voices_[id];
    v.accounted = false;
    if (v.al) {
        makeCurrent();
        alSourceStop(v.al);
    }
    v.state = VoiceState::Stopped;
    v.clock = 0;
}

void AudioService::releaseVoice(int id) {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return;
    Voice& v = voices_[id];
    if (v.al) {
        makeCurrent();
        alSourceStop(v.al);
        // Detached before the reset below lets go of the clip, and so that a spare source keeps no
        // buffer in use.
        alSourcei(v.al, AL_BUFFER, 0);
        spareAl_.push_back(v.al);
    }
    v = Voice{};
    // The slot stays in voices_, because other ids are indices into it.
    freeVoices_.push_back(id);
}

void AudioService::stopSource(AudioSource& s) {
    // The main voice is kept for reuse; one-shots are given back, which leaves the vector's size
    // alone, so the loop can go on.
    stopVoice(s.voice_);
    for (int i = 0; i < static_cast<int>(voices_.size()); ++i)
        if (voices_[i].used && voices_[i].oneShot && voices_[i].owner == &s) releaseVoice(i);
}

void AudioService::pauseVoice(int id, bool paused) {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return;
    Voice& v = voices_[id];
    // The mixer must have the true position before it pauses or resumes, or a headless run would
    // carry on from an outdated one.
    syncVoice(v);
    VoiceState now = voiceState(id);
    if (paused && now == VoiceState::Playing) {
        if (v.al) {
            makeCurrent();
            alSourcePause(v.al);
        }
        v.state = VoiceState::Paused;
    } else if (!paused && now == VoiceState::Paused) {
        if (v.al) {
            makeCurrent();
            alSourcePlay(v.al);
        }
        v.state = VoiceState::Playing;
    }
}

// Answers from v.state when the voice has no mixer source or its clock is being kept here;
// otherwise the mixer is asked, since it alone knows when a sound has ended.
AudioService::VoiceState AudioService::voiceState(int id) const {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return VoiceState::Stopped;
    const Voice& v = voices_[id];
    if (!v.al || v.accounted) return v.state;
    makeCurrent();
    ALint st = AL_STOPPED;
    alGetSourcei(v.al, AL_SOURCE_STATE, &st);
    return st == AL_PLAYING ? VoiceState::Playing : st == AL_PAUSED ? VoiceState::Paused : VoiceState::Stopped;
}

double AudioService::voiceTime(int id) const {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return 0;
    const Voice& v = voices_[id];
    if (!v.al || v.accounted) return v.clock;
    makeCurrent();
    ALfloat t = 0;
    alGetSourcef(v.al, AL_SEC_OFFSET, &t);
    return t;
}

void AudioService::setVoiceTime(int id, double seconds) {
    if (id < 0 || id >= static_cast<int>(voices_.size()) || !voices_[id].used) return;
    Voice& v = voices_[id];
    syncVoice(v);
    double length = v.clip ? v.clip->length() : 0;
    // Held a microsecond short of the end, so seeking to 2.0 in a 2 s clip lands on its last
    // moment and not past it.
    v.clock = std::clamp(seconds, 0.0, std::max(length - 1e-6, 0.0));
    if (v.al) {
        makeCurrent();
        alSourcef(v.al, AL_SEC_OFFSET, static_cast<float>(v.clock));
    }
}

// ---- per frame ------------------------------------------------------------------------------

void AudioService::trackSource(AudioSource& s, double dt) {
    Vec3 pos = s.transform().position();
    if (dt > 0) {
        Vec3 v = s.havePosition_ ? (pos - s.lastPosition_) / static_cast<float>(dt) : Vec3{};
        s.velocity_ = v.length() > kTeleportSpeed ? Vec3{} : v;
    }
    s.lastPosition_ = pos;
    s.havePosition_ = true;
}

// Turns a source's settings and place into gain, pitch and a direction from the listener. A fully
// 2D source leaves early with just its volume and pitch. It relies on the positions and velocities
// that refresh has recorded.
AudioService::Hearing AudioService::hear(const AudioSource& s) const {
    Hearing h;
    float volume = std::clamp(s.volume, 0.0f, 1.0f);
    float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    h.pitch = std::max(s.pitch, 0.0f);
    h.gain = volume;
    if (blend <= 0) return h;

    // A source not yet tracked, such as one played in the frame it was created, uses its current
    // transform.
    Vec3 pos = s.havePosition_ ? s.lastPosition_ : s.transform().position();
    Vec3 offset = pos - listenerPos_;
    float d = offset.length();
    float near = distanceGain(d, s.minDistance, s.maxDistance, s.rolloff);
    // Blends between full volume and the distance gain: at blend 0.5 with a distance gain of 0.2,
    // a volume of 1 becomes 0.6.
    h.gain = volume * (1 - blend + blend * near);
    h.pitch *= dopplerRatio(listenerPos_ - pos, s.velocity_, listenerVel_, s.dopplerLevel * blend);
    // A source on top of the listener has no direction, and dividing by d would blow up. At full
    // blend, an offset of (3, 0, 4) from an unrotated listener has d = 5 and is passed on as (0.6,
    // 0, -0.8).
    if (d > 1e-4f) {
        // Partly 2D sources lean towards straight ahead, which pans to the middle.
        Vec3 local = listenerRot_.inverse() * (offset / d);
        Vec3 dir = lerp(Vec3::forward(), local, blend);
        // A source straight behind at blend 0.5 cancels out against straight ahead; it then counts
        // as having no direction.
        if (dir.length() > 1e-3f) {
            dir = dir.normalized();
            h.positional = true;
            h.direction = {dir.x, dir.y, -dir.z};  // our +Z ahead is the mixer's -Z
        }
    }
    return h;
}

void AudioService::apply(Voice& v, const Hearing& h) {
    float gain = std::clamp(h.gain * v.volumeScale, 0.0f, 1.0f);
    // The mixer needs a pitch above zero, so a source at pitch 0 creeps along at a hundredth of
    // its speed.
    float pitch = std::clamp(h.pitch, 0.01f, 16.0f);
    if (!v.al) return;
    makeCurrent();
    bool mono = v.clip && v.clip->channels() == 1;
    // Only mono clips are panned; a stereo clip keeps its own channels and gets just the distance
    // gain and Doppler pitch.
    bool positional = h.positional && mono;
    // Each change costs the mixer an update, so only changes are sent.
    Voice::Applied& a = v.applied;
    if (a.gain != gain) alSourcef(v.al, AL_GAIN, a.gain = gain);
    if (a.pitch != pitch) alSourcef(v.al, AL_PITCH, a.pitch = pitch);
    int looping = !v.oneShot && v.owner && v.owner->loop ? AL_TRUE : AL_FALSE;
    if (a.looping != looping) alSourcei(v.al, AL_LOOPING, a.looping = looping);
    // Straight ahead pans to the middle, which also serves mixers that cannot switch
    // spatialization off.
    Vec3 p = positional ? h.direction : Vec3{0, 0, -1};
    if (a.position.x != p.x || a.position.y != p.y || a.position.z != p.z) {
        a.position = p;
        alSource3f(v.al, AL_POSITION, p.x, p.y, p.z);
    }
    int spatialize = positional ? AL_TRUE : AL_FALSE;
    if (canUnspatialize_ && a.spatialize != spatialize)
        alSourcei(v.al, AL_SOURCE_SPATIALIZE_SOFT, a.spatialize = spatialize);
}

// Listener and sources are tracked before any voice is handled, because hear uses both. A dt of
// zero applies changed settings without moving any clock.
void AudioService::refresh(double dt) {
    makeCurrent();
    trackListener(dt);
    if (context_) alListenerf(AL_GAIN, std::clamp(engine_.globalVolume(), 0.0f, 1.0f));
    for (auto* s : sources_) trackSource(*s, dt);
    for (int i = 0; i < static_cast<int>(voices_.size()); ++i) {
        Voice& v = voices_[i];
        if (!v.used || !v.owner) continue;
        Hearing h = hear(*v.owner);
        apply(v, h);
        // Voices without a mixer source are timed here, at the pitch they would be heard at, so
        // they still end or loop when they should.
        if (!v.al && v.state == VoiceState::Playing && dt > 0) {
            v.clock += dt * std::clamp(h.pitch, 0.01f, 16.0f);
            double length = v.clip ? v.clip->length() : 0;
            if (v.clock >= length) {
                bool loops = !v.oneShot && v.owner->loop && length > 0;
                v.clock = loops ? std::fmod(v.clock, length) : 0;
                if (!loops) v.state = VoiceState::Stopped;
            }
        }
        // A finished one-shot gives its slot back; a main voice stays with its source. Releasing
        // does not resize the vector, so the loop goes on.
        if (v.oneShot && voiceState(i) == VoiceState::Stopped) releaseVoice(i);
    }
}

void AudioService::mixLoopback(size_t frames, bool keep, std::vector<float>* out) {
    if (backend_ != AudioBackend::Loopback || frames == 0) return;
    makeCurrent();
    // Positions moved on by advanceUnheard go to the mixer first, so the sound starts where the
    // clocks stand.
    for (Voice& v : voices_) syncVoice(v);
    auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderSamples_);
    constexpr size_t kChunk = 4096;
    while (frames > 0) {
        // Works in pieces to keep the scratch buffer small: 10000 frames are mixed as 4096, 4096
        // and 1808.
        size_t n = std::min(frames, kChunk);
        scratch_.resize(n * 2);
        renderFn(dev(device_), scratch_.data(), static_cast<ALCsizei>(n));
        if (keep && out) out->insert(out->end(), scratch_.begin(), scratch_.end());
        frames -= n;
    }
}

void AudioService::frameEnd() {
    // Unscaled time, so slowing or stopping game time does not slow the sound.
    double dt = engine_.time().unscaledDeltaTime();
    refresh(dt);
    if (backend_ == AudioBackend::Loopback && dt > 0) {
        if (!capture_) {
            // Nobody hears a headless run: move every play position on as the mix would, and
            // mix only when something asks for the sound (a capture, renderLoopback).
            advanceUnheard(dt);
            return;
        }
        pendingFrames_ += dt * config_.loopbackRate;
        auto frames = static_cast<size_t>(pendingFrames_);
        // The fraction carries over, so the capture does not drift from the clock: 0.0167 s at
        // 44100 Hz is 736.47 frames, of which 736 are mixed and 0.47 waits.
        pendingFrames_ -= static_cast<double>(frames);
        mixLoopback(frames, capture_, &captured_);
    }
}

void AudioService::advanceUnheard(double dt) {
    for (Voice& v : voices_) {
        if (!v.used || !v.al) continue;
        // On the first unheard frame, state and position are read from the mixer; from then on the
        // voice's own fields count, until syncVoice or a new start ends that.
        if (!v.accounted) {
            v.state = voiceState(static_cast<int>(&v - voices_.data()));
            v.clock = voiceTime(static_cast<int>(&v - voices_.data()));
            v.accounted = true;
        }
        if (v.state != VoiceState::Playing) continue;
        // As the mixer would: at the pitch it was given, a loop wraps, anything else ends.
        v.clock += dt * v.applied.pitch;
        double length = v.clip ? v.clip->length() : 0;
        // In a 2 s clip at pitch 1.5, a 0.1 s frame takes 1.9 to 2.05: a loop goes on at 0.05,
        // anything else rewinds and stops.
        if (v.clock >= length) {
            bool loops = v.applied.looping == AL_TRUE && length > 0;
            v.clock = loops ? std::fmod(v.clock, length) : 0;
            if (!loops) v.state = VoiceState::Stopped;
        }
    }
}

// Gives a voice kept by advanceUnheard back to the mixer. The flag is cleared first, so later
// queries ask the mixer again; a voice that ended meanwhile is stopped there too.
void AudioService::syncVoice(Voice& v) {
    if (!v.accounted) return;
    v.accounted = false;
    if (!v.al) return;
    makeCurrent();
    if (v.state == VoiceState::Stopped)
        alSourceStop(v.al);
    else
        alSourcef(v.al, AL_SEC_OFFSET, static_cast<ALfloat>(v.clock));
}

std::vector<float> AudioService::renderLoopback(double seconds) {
    std::vector<float> out;
    if (backend_ != AudioBackend::Loopback || seconds <= 0) return out;
    // Picks up volumes, positions and settings changed since the last frame without advancing
    // time.
    refresh(0);
    auto frames = static_cast<size_t>(std::llround(seconds * config_.loopbackRate));
    out.reserve(frames * 2);
    // Goes to the caller's buffer and not to captured_, though the mixer itself moves on by this
    // much. Half a second at 44100 Hz gives 22050 frames, or 44100 floats.
    mixLoopback(frames, true, &out);
    return out;
}

}  // namespace ic
