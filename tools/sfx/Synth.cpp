/*
 * Builds the sample buffers the clips are made of and carries them to and from WAV files. The
 * filter factories share one coefficient design and return a Biquad with cleared state, which
 * clips run through filtered(). Layers are mixed with add, then levelled with normalize, often
 * around a softClip, before writeWav. No state is kept between calls, so clip groups can run on
 * separate threads as long as each has its own Rng.
 */
#include "Synth.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sfx {

namespace {
struct Coeffs {
    double w, cs, sn, alpha;
};
Coeffs design(double hz, double q, double rate) {
    // Keeps w strictly between 0 and pi, so for positive q alpha stays above 0 and the filter
    // stable. At 44100 the ceiling is 21609 Hz.
    hz = std::clamp(hz, 1.0, rate * 0.49);
    double w = kTau * hz / rate;
    return {w, std::cos(w), std::sin(w), std::sin(w) / (2 * q)};
}
// Divides by a0 because Biquad::process takes the leading feedback coefficient to be 1.
Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
}
}  // namespace

Biquad Biquad::lowpass(double hz, double q, double rate) {
    auto c = design(hz, q, rate);
    return normalised((1 - c.cs) / 2, 1 - c.cs, (1 - c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}
Biquad Biquad::highpass(double hz, double q, double rate) {
    auto c = design(hz, q, rate);
    return normalised((1 + c.cs) / 2, -(1 + c.cs), (1 + c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}
Biquad Biquad::bandpass(double hz, double q, double rate) {
    auto c = design(hz, q, rate);
    return normalised(c.alpha, 0, -c.alpha, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}
Biquad Biquad::peak(double hz, double q, double gainDb, double rate) {
    auto c = design(hz, q, rate);
    // Square root of the linear gain, since it acts in both numerator and denominator: +6 dB gives
    // about 1.41, and 1.41 squared is about 2 at the centre.
    double a = std::pow(10.0, gainDb / 40);
    return normalised(1 + c.alpha * a, -2 * c.cs, 1 - c.alpha * a, 1 + c.alpha / a, -2 * c.cs, 1 - c.alpha / a);
}

// Smooths a jump at phase 0 over one sample either side: -1 at t = 0, fading to 0 at t = inc, and
// near +1 just before the wrap. With inc 0 neither branch is taken, so nothing divides by zero.
double polyBlep(double t, double inc) {
    if (t < inc) {
        t /= inc;
        return t + t - t * t - 1;
    }
    if (t > 1 - inc) {
        t = (t - 1) / inc;
        return t * t + t + t + 1;
    }
    return 0;
}

float sawWave(double phase, double inc) { return static_cast<float>(2 * phase - 1 - polyBlep(phase, inc)); }

float squareWave(double phase, double inc, double width) {
    double v = phase < width ? 1 : -1;
    v += polyBlep(phase, inc);
    // The falling edge sits at width, so the phase is measured from there and wrapped: phase 0.1
    // with width 0.32 gives 0.78.
    double shifted = phase - width;
    if (shifted < 0) shifted += 1;
    v -= polyBlep(shifted, inc);
    return static_cast<float>(v);
}

std::vector<double> phaseTrack(size_t n, int rate, const std::vector<double>& hz, bool wholeCycles) {
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += hz[i] / rate;
    double k = 1;
    // Stretches every step equally so the loop's end meets its start: 100.3 cycles become 100 with
    // k about 0.997. Shorter tracks are left alone, as rounding to 0 cycles would freeze the tone.
    if (wholeCycles && total > 0.5) k = std::round(total) / total;
    std::vector<double> phase(n);
    double p = 0;
    for (size_t i = 0; i < n; ++i) {
        phase[i] = p;
        p += k * hz[i] / rate;
        p -= std::floor(p);
    }
    return phase;
}

// Advances the caller's generator by n draws, so reordering calls changes every later random
// value.
Buffer noise(size_t n, Rng& rng) {
    Buffer out(n);
    for (auto& v : out) v = static_cast<float>(rng.bipolar());
    return out;
}

size_t samplesFor(double seconds, int rate) { return static_cast<size_t>(std::llround(seconds * rate)); }
Buffer silence(double seconds, int rate) { return Buffer(samplesFor(seconds, rate), 0.0f); }

void add(Buffer& dst, const Buffer& src, long at, float gain) {
    for (size_t i = 0; i < src.size(); ++i) {
        // A negative position is allowed: samples landing before the start are skipped and the
        // rest still mixed.
        long j = at + static_cast<long>(i);
        if (j >= 0 && j < static_cast<long>(dst.size())) dst[static_cast<size_t>(j)] += gain * src[i];
    }
}

void addWrapped(Buffer& dst, const Buffer& src, long at, float gain) {
    long n = static_cast<long>(dst.size());
    if (n == 0) return;
    for (size_t i = 0; i < src.size(); ++i) {
        long j = (at + static_cast<long>(i)) % n;
        // The remainder keeps the sign of a negative position: with n = 10, -3 becomes 7.
        if (j < 0) j += n;
        dst[static_cast<size_t>(j)] += gain * src[i];
    }
}

void scale(Buffer& x, float gain) {
    for (auto& v : x) v *= gain;
}

// Output stays within 1 / drive, so drive 2 caps it at 0.5; callers normalise again afterwards to
// regain level.
void softClip(Buffer& x, float drive) {
    for (auto& v : x) v = std::tanh(drive * v) / drive;
}

float peak(const Buffer& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

void normalize(Buffer& x, double peakDb) {
    float p = peak(x);
    // A silent or empty buffer is left alone, since there is no peak to divide by.
    if (p > 0) scale(x, static_cast<float>(std::pow(10.0, peakDb / 20) / p));
}

// Both ramps reach exactly 0 at the outermost sample. On a clip shorter than the two fades
// together they overlap and multiply.
void fadeEdges(Buffer& x, int rate, double inSeconds, double outSeconds) {
    size_t in = std::min(x.size(), samplesFor(inSeconds, rate));
    size_t out = std::min(x.size(), samplesFor(outSeconds, rate));
    for (size_t i = 0; i < in; ++i) x[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < out; ++i) x[x.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

namespace {
void put16(std::ofstream& f, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
void put32(std::ofstream& f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v & 0xffff));
    put16(f, static_cast<uint16_t>(v >> 16));
}
// The top byte is widened first, because shifting it as an int could run into the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool writeWav(const std::string& path, const Buffer& samples, int rate) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // Counts everything after this field: 4 for WAVE, 24 for the format chunk and 8 for the data
    // header, then the samples.
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, static_cast<uint32_t>(rate));
    put32(f, static_cast<uint32_t>(rate * 2));
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (float v : samples) {
        // Clamping first stops loud samples wrapping round to the opposite sign; full scale maps
        // to 32767 and -32767.
        long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    return static_cast<bool>(f);
}

// Walks the chunks until 16-bit data follows a PCM format chunk. The rate is set only once that
// format chunk is found, so check for an empty result before using it.
Buffer readWav(const std::string& path, int& rate) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Buffer out;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return out;
    int channels = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t size = get32(b.data() + pos + 4);
        // A data chunk cut short by the end of the file still yields the whole frames present.
        size_t body = std::min<size_t>(size, b.size() - pos - 8);
        const uint8_t* p = b.data() + pos + 8;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && body >= 16) {
            if (get16(p) != 1) return out;
            channels = get16(p + 2);
            rate = static_cast<int>(get32(p + 4));
            bits = get16(p + 14);
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0 && channels > 0 && bits == 16) {
            size_t frames = body / (2u * static_cast<size_t>(channels));
            out.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                float s = 0;
                for (int c = 0; c < channels; ++c)
                    s += static_cast<int16_t>(
                        get16(p + 2 * (i * static_cast<size_t>(channels) + static_cast<size_t>(c))));
                // Averages the channels: a stereo frame of 16384 and 0 gives 0.25.
                out[i] = s / (32768.0f * static_cast<float>(channels));
            }
            return out;
        }
        if (size > b.size() - pos - 8) break;
        // Chunks are padded to an even length, so one of size 5 moves on by 14 bytes.
        pos += 8 + size + (size & 1u);
    }
    return out;
}

}  // namespace sfx
