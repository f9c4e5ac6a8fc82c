#pragma once
// A sound emitter on a scene object: one clip at a time (plus fire-and-forget one-shots), 2D or
// 3D, following its object's position. Settings are plain fields; the audio service reads them
// every frame, so a change is heard within the frame.

#include "platform/audio/Spatial.h"
#include "platform/core/Component.h"

#include <memory>
#include <string>
#include <string_view>

namespace ic {

class AudioClip;
class AudioService;

class AudioSource : public Component {
    IC_COMPONENT(AudioSource)
public:
    float volume = 1;  // 0..1
    float pitch = 1;   // playback rate; 2 is an octave up
    bool loop = false;
    float spatialBlend = 0;   // 0: heard the same everywhere (UI, music); 1: fully 3D
    float minDistance = 1;    // metres: full volume inside
    float maxDistance = 500;  // metres: silent beyond
    Rolloff rolloff = Rolloff::Inverse;
    float dopplerLevel = 1;    // 0 turns the pitch shift from motion off
    bool playOnAwake = false;  // starts the clip when the object starts or is enabled again

    // Changing the clip stops what is playing.
    void setClip(std::shared_ptr<AudioClip> clip);
    // Looks the clip up through the service (see AudioService::clip); false, with an error in the
    // log, when it cannot be found or read. The source then has no clip and stays silent.
    bool setClip(std::string_view nameOrPath);
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    std::string clipName() const;

    // Plays the clip from the start (or from a time set while stopped).
    void play();
    void stop();  // also stops one-shots
    void pause();
    void unPause();
    bool isPlaying() const;
    bool isPaused() const;
    // Play position in seconds within the clip.
    double time() const;
    void setTime(double seconds);

    // Plays `clip` once over whatever this source plays, with the source's place, pitch and
    // distance settings and volume × `volumeScale`. Nothing to keep or stop afterwards.
    void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
    void playOneShot(std::string_view nameOrPath, float volumeScale = 1);

    // World-space velocity the service measured from the object's motion (for Doppler).
    Vec3 velocity() const { return velocity_; }

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void inspect(nlohmann::json& out) const override;
    const Operations* operations() const override;

private:
    friend class AudioService;
    AudioService* service() const;
    AudioService* requireService() const;  // logs once when the engine has none

    std::shared_ptr<AudioClip> clip_;
    int voice_ = -1;          // the service's voice for the main clip, kept between plays
    double pendingTime_ = 0;  // start offset of the next play
    bool started_ = false;
    mutable bool warnedNoService_ = false;

    // Tracked by the service while registered.
    bool registered_ = false;
    uint64_t registrationSeq_ = 0;
    bool havePosition_ = false;
    Vec3 lastPosition_{};
    Vec3 velocity_{};
};

}  // namespace ic
