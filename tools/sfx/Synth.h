#pragma once
// Building blocks of the sound synthesiser: seeded noise, oscillators, filters, envelopes,
// mixing, and WAV files in and out. Everything is deterministic: the same build writes the
// same bytes.
//
// Loops are made seamless by construction: events that run past the end wrap round to the
// start (addWrapped), and filters run twice round a loop (filterLoop) so the state they start
// with is the state the end leaves behind.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;

using Buffer = std::vector<float>;

// A finished clip, ready to be written.
struct Clip {
    std::string name;
    int rate = 44100;
    bool loop = false;
    Buffer samples;
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// splitmix64: small, fast, and the same on every compiler (unlike std::uniform_*_distribution).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double bipolar() { return 2 * uniform() - 1; }                                               // [-1, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t state_;
};

// Second-order filter (the usual cookbook designs), transposed direct form II.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Biquad lowpass(double hz, double q, double rate);
    static Biquad highpass(double hz, double q, double rate);
    static Biquad bandpass(double hz, double q, double rate);  // 0 dB at the centre
    static Biquad peak(double hz, double q, double gainDb, double rate);
    float process(float x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }
};

// Runs a filter over a one-shot sound.
template <class F> void filter(Buffer& x, F f) {
    for (auto& v : x) v = f.process(v);
}
// Runs a filter round a loop: a first pass to settle, then the pass that is kept.
template <class F> void filterLoop(Buffer& x, F f) {
    for (float v : x) f.process(v);
    for (auto& v : x) v = f.process(v);
}
template <class F> Buffer filtered(Buffer x, F f, bool loop) {
    if (loop)
        filterLoop(x, f);
    else
        filter(x, f);
    return x;
}

// Band-limited (polyBLEP) oscillators. `phase` in cycles [0, 1), `inc` = cycles per sample.
double polyBlep(double t, double inc);
float sawWave(double phase, double inc);
float squareWave(double phase, double inc, double width = 0.5);
inline float sineWave(double phase) { return static_cast<float>(std::sin(kTau * phase)); }

// A tone whose frequency follows `hz(t)`, with the phase of each sample; for loops the rate is
// nudged so that a whole number of cycles fits the loop.
std::vector<double> phaseTrack(size_t n, int rate, const std::vector<double>& hz, bool wholeCycles);

Buffer noise(size_t n, Rng& rng);
Buffer silence(double seconds, int rate);
size_t samplesFor(double seconds, int rate);

// Mixing: `src` added into `dst` from sample `at` on, scaled by `gain`. addWrapped wraps what
// runs past the end of `dst` round to its start; add drops it.
void add(Buffer& dst, const Buffer& src, long at, float gain = 1);
void addWrapped(Buffer& dst, const Buffer& src, long at, float gain = 1);
void scale(Buffer& x, float gain);
void softClip(Buffer& x, float drive);  // tanh, scaled to leave quiet signals as they are
float peak(const Buffer& x);
// Scales to the given peak level in dBFS.
void normalize(Buffer& x, double peakDb);
// Short linear fades at both ends of a one-shot, so it starts and ends on silence.
void fadeEdges(Buffer& x, int rate, double inSeconds, double outSeconds);

// Envelopes, t in seconds.
inline double attackDecay(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}
// Attack, hold at 1, then an exponential release.
inline double gate(double t, double attack, double hold, double release) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    if (t < attack + hold) return 1;
    return std::exp(-(t - attack - hold) / release);
}

double midiHz(double note);

// 16-bit mono PCM WAV.
bool writeWav(const std::string& path, const Buffer& samples, int rate);
// Reads a 16-bit PCM WAV (the speech synthesiser's output), mixing to mono. Empty on failure.
Buffer readWav(const std::string& path, int& rate);

}  // namespace sfx
