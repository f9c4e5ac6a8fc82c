/*
 * Decodes WAV and Ogg Vorbis sounds into interleaved 16-bit samples, mono or stereo.
 * decodeSoundFile reads the whole file into memory and picks a decoder by the first four bytes, so
 * the file's extension plays no part. The WAV path walks the chunks to find the format and the
 * data, checks that the format is one it can convert, then converts; the Ogg path leaves the
 * decoding to stb_vorbis and copies its buffer. Failures come back as a result carrying an error
 * text.
 */
#include "platform/audio/ClipDecoder.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace ic {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: p[3] << 24 as an int would overflow for bytes of 128 and
// up.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

DecodeResult fail(std::string why) {
    DecodeResult r;
    r.error = std::move(why);
    return r;
}

// 1.0 becomes 32767 and -1.0 becomes -32767. Clamping does not remove a NaN, so the caller
// replaces non-finite values first.
int16_t toInt16(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

}  // namespace

DecodeResult decodeWav(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");

    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;

    size_t pos = 12;
    // Needing a full 8-byte chunk header here keeps bodyStart within the buffer, so the
    // subtraction for available cannot wrap.
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        uint32_t size = u32(chunk + 4);
        size_t bodyStart = pos + 8;
        // Streaming writers leave the size at its maximum; what is on disk is what there is.
        size_t available = bytes.size() - bodyStart;
        size_t body = std::min<size_t>(size, available);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body < 16) return fail("fmt chunk too short");
            const uint8_t* f = chunk + 8;
            format = u16(f);
            channels = u16(f + 2);
            rate = u32(f + 4);
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            if (format == kFormatExtensible) {
                if (body < 40) return fail("extensible fmt chunk too short");
                format = u16(f + 24);  // the first two bytes of the sub-format GUID
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = body;
            // A data chunk met before fmt is remembered and the walk goes on, since the samples
            // cannot be read without the format.
            if (haveFmt) break;
        }
        // A chunk cut short by the end of the file has nothing after it.
        if (size > available) break;
        pos = bodyStart + size + (size & 1u);  // chunks are padded to even length
    }

    if (!haveFmt) return fail("no fmt chunk");
    if (!data) return fail("no data chunk");
    if (channels < 1 || channels > 2) return fail("unsupported channel count " + std::to_string(channels));
    if (rate < 1000 || rate > 384000) return fail("implausible sample rate " + std::to_string(rate));
    bool intPcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool floatPcm = format == kFormatFloat && bits == 32;
    if (!intPcm && !floatPcm)
        return fail("unsupported sample format (tag " + std::to_string(format) + ", " + std::to_string(bits) +
                    " bits)");
    // bits is at least 8 after the checks above, so this is never 0 and the division below is
    // valid.
    size_t bytesPerSample = bits / 8u;
    if (blockAlign != bytesPerSample * channels) return fail("inconsistent block alignment");

    size_t count = dataSize / bytesPerSample;
    // Stereo 16-bit data of 10 bytes holds 5 samples, cut to 4 here.
    count -= count % channels;  // a torn last frame is dropped, not read past the end
    if (count == 0) return fail("data chunk holds no samples");

    DecodeResult r;
    r.ok = true;
    r.pcm.channels = channels;
    r.pcm.sampleRate = static_cast<int>(rate);
    r.pcm.samples.resize(count);
    if (intPcm && bits == 16 && std::endian::native == std::endian::little) {
        std::memcpy(r.pcm.samples.data(), data, count * sizeof(int16_t));  // already the mixer's form
        return r;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = data + i * bytesPerSample;
        int16_t v = 0;
        if (floatPcm) {
            float f;
            // The sample may sit at an address not aligned for a float, hence the copy.
            std::memcpy(&f, s, 4);
            v = toInt16(std::isfinite(f) ? f : 0.0f);
        } else if (bits == 8) {
            // 8-bit WAV is unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            v = static_cast<int16_t>((static_cast<int>(s[0]) - 128) << 8);
        } else if (bits == 16) {
            v = static_cast<int16_t>(u16(s));
        } else if (bits == 24) {
            // Samples are little-endian, so skipping s[0] drops the lowest byte: 56 34 12 in hex
            // becomes 0x1234.
            v = static_cast<int16_t>(u16(s + 1));  // keep the top 16 bits
        } else {
            v = static_cast<int16_t>(u16(s + 2));
        }
        r.pcm.samples[i] = v;
    }
    return r;
}

DecodeResult decodeOgg(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) return fail("not an Ogg file");
    int channels = 0, rate = 0;
    short* out = nullptr;
    // The result counts frames, not samples, and is negative on failure. The buffer comes from
    // malloc, so each exit below frees it.
    int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &out);
    if (frames <= 0 || !out) {
        std::free(out);
        return fail("not a readable Ogg Vorbis stream");
    }
    if (channels < 1 || channels > 2) {
        std::free(out);
        return fail("unsupported channel count " + std::to_string(channels));
    }
    DecodeResult r;
    r.ok = true;
    r.pcm.channels = channels;
    r.pcm.sampleRate = rate;
    r.pcm.samples.assign(out, out + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::free(out);
    return r;
}

DecodeResult decodeSoundFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return fail("cannot open file");
    // In one read: byte by byte through a stream iterator costs more than the decoding itself.
    const std::streamoff size = in.tellg();
    constexpr std::streamoff kLargest = std::streamoff{1} << 30;  // far past any game sound
    // tellg gives -1 when it fails, which the first test catches.
    if (size < 0 || size > kLargest) return fail("cannot read file");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail("cannot read file");
    // A file shorter than four bytes fails both size tests and gets the last error.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return decodeOgg(bytes);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return decodeWav(bytes);
    return fail("neither a WAV nor an Ogg Vorbis file");
}

}  // namespace ic
