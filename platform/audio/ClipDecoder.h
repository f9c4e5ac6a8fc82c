#pragma once
// Turns sound files into 16-bit PCM that the mixer can take: WAV (integer or float PCM,
// plain or extensible header) and Ogg Vorbis. Errors come back as text for the log; the
// decoder itself never logs, so a tool or a test can use it without an engine.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ic {

struct PcmData {
    int channels = 0;              // 1 or 2
    int sampleRate = 0;            // frames per second
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

struct DecodeResult {
    bool ok = false;
    PcmData pcm;
    std::string error;  // why it failed, when !ok
};

DecodeResult decodeWav(std::span<const uint8_t> bytes);
DecodeResult decodeOgg(std::span<const uint8_t> bytes);
// Picks the decoder from the file's first bytes, not its name, so a mislabelled file still loads.
DecodeResult decodeSoundFile(const std::string& path);

}  // namespace ic
