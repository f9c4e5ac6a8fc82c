#pragma once
// The engine's sound: a mixer (a sound card when one opens, otherwise an offline loopback
// mixer that renders each frame's worth of audio, otherwise nothing), a clip cache, the
// listener and the global volume.
//
// Every source is mixed relative to the listener: this service works out the direction, the
// loudness over distance and the Doppler pitch itself (Spatial.h) and the mixer only pans, so
// all backends behave alike and headless runs report what a player would hear.

#include "platform/audio/AudioClip.h"
#include "platform/core/Math.h"
#include "platform/core/Service.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ic {

class AudioSource;
struct PcmData;

enum class AudioBackend {
    Device,    // a sound card, mixed in real time by the library's own thread
    Loopback,  // mixed offline when asked (a capture, renderLoopback); play positions follow
               // unscaled time frame by frame
    Silent,    // no mixer: play positions are counted, nothing is heard
};
const char* audioBackendName(AudioBackend b);

// Where the build puts the generated sounds.
const char* defaultSoundDir();

struct AudioConfig {
    bool forceLoopback = false;                // headless runs and tests: never try the sound card
    bool forceSilent = false;                  // no mixer at all
    int loopbackRate = 44100;                  // loopback output: stereo float at this rate
    std::string soundDir = defaultSoundDir();  // where clip names are looked up
};

// One entry of the automation interface's `audio` answer.
struct PlayingSource {
    std::string object;
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
};

class AudioService : public Service {
public:
    AudioService(Engine& engine, AudioConfig config = {});
    ~AudioService() override;
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    AudioBackend backend() const { return backend_; }
    const AudioConfig& config() const { return config_; }

    // ---- clips ----------------------------------------------------------------------------
    // A cached clip by name ("siren": <soundDir>/siren.wav or .ogg) or by file path. nullptr,
    // with an error in the log (once per name), when it is missing or unreadable.
    std::shared_ptr<AudioClip> clip(std::string_view nameOrPath);
    // A clip from samples in memory; it replaces any cached clip of that name.
    std::shared_ptr<AudioClip> createClip(std::string name, PcmData pcm);
    // Mono float samples in -1..1.
    std::shared_ptr<AudioClip> createClip(std::string name, std::span<const float> mono, int sampleRate);
    bool hasCachedClip(std::string_view nameOrPath) const;

    // ---- listener -------------------------------------------------------------------------
    // The object whose ears the mix is for (the active camera). nullptr, or an object that has
    // been destroyed, puts the listener at the origin looking along +Z.
    void setListener(GameObject* object);
    GameObject* listener() const;

    // ---- automation -----------------------------------------------------------------------
    float globalVolume() const;
    // Sources that are playing now (paused ones are not), in the order they were enabled.
    std::vector<PlayingSource> playing() const;
    // The `audio` answer: {"volume": ..., "playing": [{object, clip, volume, pitch, loop}]}.
    nlohmann::json describe() const;
    // The sources the mix follows.
    size_t sourceCount() const { return sources_.size(); }

    // ---- loopback -------------------------------------------------------------------------
    // Renders `seconds` of loopback audio now and returns it (interleaved stereo floats at
    // loopbackRate); empty on the other backends. Play positions advance by that much.
    std::vector<float> renderLoopback(double seconds);
    // While on, the audio rendered in frameEnd is kept for takeCapture (tests).
    void setCapture(bool on) { capture_ = on; }
    std::vector<float> takeCapture() { return std::exchange(captured_, {}); }
    int outputRate() const { return backend_ == AudioBackend::Loopback ? config_.loopbackRate : 0; }

    // ---- frame ----------------------------------------------------------------------------
    int order() const override { return 100; }  // after the renderer has placed the camera
    void frameEnd() override;

private:
    friend class AudioSource;
    friend class AudioClip;
    enum class VoiceState { Stopped, Playing, Paused };
    struct Voice {
        bool used = false;
        AudioSource* owner = nullptr;
        std::shared_ptr<AudioClip> clip;
        bool oneShot = false;
        float volumeScale = 1;
        uint64_t seq = 0;
        unsigned int al = 0;  // mixer source; 0 when none (silent backend, or none left)
        // The silent backend's own account of the play position; on the loopback it is also the
        // account while frames go unmixed (accounted), and the mixer catches up before it mixes.
        VoiceState state = VoiceState::Stopped;
        double clock = 0;
        bool accounted = false;
        // What the mixer source was last given, so that unchanged values are not sent again.
        struct Applied {
            float gain = -1, pitch = -1;
            int looping = -1, spatialize = -1;
            Vec3 position{1e30f, 0, 0};
        } applied;
    };
    // How a source is heard this frame.
    struct Hearing {
        float gain = 1;
        float pitch = 1;
        bool positional = false;
        Vec3 direction{0, 0, -1};  // in the mixer's frame (right-handed, -Z ahead)
    };

    bool openDevice();
    bool openLoopback();
    void makeCurrent() const;
    std::shared_ptr<AudioClip> upload(std::string name, std::string path, PcmData pcm);
    void releaseClip(AudioClip& clip);

    // Called by AudioSource.
    void registerSource(AudioSource& s);
    void unregisterSource(AudioSource& s);
    int startVoice(AudioSource& s, std::shared_ptr<AudioClip> clip, bool oneShot, float volumeScale, double offset);
    void stopVoice(int id);
    void releaseVoice(int id);
    void stopSource(AudioSource& s);  // the main voice and every one-shot
    void pauseVoice(int id, bool paused);
    VoiceState voiceState(int id) const;
    double voiceTime(int id) const;
    void setVoiceTime(int id, double seconds);

    void refresh(double dt);
    void trackListener(double dt);
    void trackSource(AudioSource& s, double dt);
    Hearing hear(const AudioSource& s) const;
    void apply(Voice& v, const Hearing& h);
    void mixLoopback(size_t frames, bool keep, std::vector<float>* out);
    // The loopback's play positions moved on by dt without mixing.
    void advanceUnheard(double dt);
    // Hands an unmixed voice's account back to its mixer source.
    void syncVoice(Voice& v);

    Engine& engine_;
    AudioConfig config_;
    AudioBackend backend_ = AudioBackend::Silent;
    void* device_ = nullptr;         // ALCdevice
    void* context_ = nullptr;        // ALCcontext
    void* renderSamples_ = nullptr;  // the loopback render entry point
    bool canUnspatialize_ = false;
    bool warnedNoVoices_ = false;

    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> cache_;
    std::set<std::string, std::less<>> missing_;
    std::unordered_set<AudioClip*> liveClips_;

    std::vector<Voice> voices_;
    std::vector<int> freeVoices_;
    std::vector<unsigned int> spareAl_;
    uint64_t voiceSeq_ = 0;

    std::vector<AudioSource*> sources_;
    uint64_t sourceSeq_ = 0;

    uint64_t listenerId_ = 0;
    Vec3 listenerPos_{};
    Quat listenerRot_{};
    Vec3 listenerVel_{};
    bool haveListenerPos_ = false;

    double pendingFrames_ = 0;
    bool capture_ = false;
    std::vector<float> captured_;
    std::vector<float> scratch_;
};

}  // namespace ic
