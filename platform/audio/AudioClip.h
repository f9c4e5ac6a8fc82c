#pragma once
// A sound loaded into the mixer: decoded once, shared by every source that plays it.

#include <cstdint>
#include <string>

namespace ic {

class AudioService;

class AudioClip {
public:
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // The name sources and the automation interface know it by (a file's name without its folder
    // and extension, or the name given to a clip made in memory).
    const std::string& name() const { return name_; }
    // The file it came from; empty for a clip made in memory.
    const std::string& path() const { return path_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    size_t frames() const { return frames_; }
    double length() const { return sampleRate_ ? static_cast<double>(frames_) / sampleRate_ : 0.0; }

private:
    friend class AudioService;
    AudioClip() = default;

    std::string name_, path_;
    int channels_ = 0, sampleRate_ = 0;
    size_t frames_ = 0;
    unsigned int buffer_ = 0;        // the mixer's buffer; 0 on the silent backend
    AudioService* owner_ = nullptr;  // cleared when the service goes first
};

}  // namespace ic
