// Background music: 32 seconds at 120 beats a minute in C major, built to loop. Sixteen bars:
// an opening half on I–V–vi–IV with an arpeggio and a light tune, then a second half that
// climbs through IV–V–iii–vi and turns back on V to the top. Pad, bass, drums, arpeggio, lead;
// every note's tail and every echo wraps round into the start, so the seam cannot be heard.

#include "Sounds.h"

namespace sfx {
namespace {

// Renders one looping track from note tables and small synthesised instruments. musicSounds walks
// the bars, turning each chord into pad, bass and arpeggio notes and adding drum hits, then plays
// the tune from its own table. Each part has a buffer of the full loop length, and at turns bar
// and beat into a sample position in it. Notes are added with wrapping, so they may outlast their
// slot or the loop itself. Echo goes on the arpeggio and tune before the parts are mixed, and the
// mix is then filtered and levelled.
constexpr int kRate = 44100;
constexpr double kBeat = 0.5;
constexpr int kBars = 16;
// Two seconds, or 88200 samples.
constexpr double kBar = 4 * kBeat;

// Pitches are MIDI note numbers. The arpeggio indexes tones 0 to 2, so a chord needs all three.
struct Chord {
    int bass;
    int tones[3];
};
// Close voicings around middle C, so the pad moves by steps.
constexpr Chord kC{36, {60, 64, 67}}, kG{43, {59, 62, 67}}, kAm{45, {60, 64, 69}}, kF{41, {60, 65, 69}},
    kEm{40, {59, 64, 67}};
// One chord a bar, looked up by bar number. A shorter list would still compile, with the missing
// bars filled by zeros, that is, by MIDI note 0.
const Chord kProgression[kBars] = {kC, kG, kAm, kF, kC, kG, kAm, kF, kF, kG, kEm, kAm, kF, kG, kC, kG};

struct Note {
    int bar;
    double beat, length;
    int midi;
};
// The lengths fill each bar from the fifth on exactly, so the tune has no rests once it enters.
const Note kTune[] = {
    // clang-format off
    // bars 5–8
    {4, 0, 0.5, 67}, {4, 0.5, 0.5, 72}, {4, 1, 1, 76}, {4, 2, 0.5, 74}, {4, 2.5, 1.5, 72},
    {5, 0, 1, 71}, {5, 1, 1, 74}, {5, 2, 2, 67},
    {6, 0, 0.5, 69}, {6, 0.5, 0.5, 72}, {6, 1, 1, 76}, {6, 2, 0.5, 74}, {6, 2.5, 0.5, 72}, {6, 3, 1, 71},
    {7, 0, 1.5, 69}, {7, 1.5, 0.5, 67}, {7, 2, 2, 69},
    // bars 9–16
    {8, 0, 1, 69}, {8, 1, 1, 72}, {8, 2, 0.5, 69}, {8, 2.5, 0.5, 67}, {8, 3, 1, 65},
    {9, 0, 1.5, 67}, {9, 1.5, 0.5, 69}, {9, 2, 1, 71}, {9, 3, 1, 74},
    {10, 0, 2, 76}, {10, 2, 1, 74}, {10, 3, 1, 71},
    {11, 0, 1.5, 72}, {11, 1.5, 0.5, 71}, {11, 2, 2, 69},
    {12, 0, 1, 69}, {12, 1, 1, 72}, {12, 2, 1, 77}, {12, 3, 1, 76},
    {13, 0, 1.5, 74}, {13, 1.5, 0.5, 72}, {13, 2, 1, 71}, {13, 3, 1, 67},
    {14, 0, 1, 72}, {14, 1, 1, 76}, {14, 2, 2, 79},
    {15, 0, 1, 77}, {15, 1, 1, 76}, {15, 2, 2, 74},
    // clang-format on
};

// Each position is worked out from the top of the loop and rounded once, so errors do not add up.
// A sixteenth is 5512.5 samples: the first lands on 5513, the second on 11025 exactly.
long at(int bar, double beat) { return static_cast<long>(std::llround((bar * kBar + beat * kBeat) * kRate)); }

// Echo round the loop: two passes, so the echoes of the last bars land on the first.
void echoLoop(Buffer& x, double delaySeconds, float feedback, float wet) {
    // The delay must not be longer than the buffer, or the unsigned index below would wrap below
    // zero.
    size_t n = x.size(), d = samplesFor(delaySeconds, kRate);
    Buffer y(n, 0.0f);
    // In the first pass the opening samples read a y that is still zero; in the second they read
    // the echoes left at the end. The repeats have long died out within one round, so two passes
    // are enough.
    for (size_t pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) y[i] = x[i] + feedback * y[(i + n - d) % n];
    // y - x is the echo alone, so the dry sound keeps its level. With feedback 0.35 and wet 0.5
    // the first echo comes at 0.175 and the next at about 0.06.
    for (size_t i = 0; i < n; ++i) x[i] += wet * (y[i] - x[i]);
}

// Three detuned saws for each tone, nine in all. A two-second chord fills 3.6 s, so its release
// sounds under the next one.
Buffer padChord(const Chord& c, double seconds) {
    const double release = 0.4;
    size_t n = samplesFor(seconds + release * 4, kRate);
    Buffer out(n, 0.0f);
    for (int tone : c.tones) {
        for (double detune : {-0.06, 0.0, 0.07}) {
            double inc = midiHz(tone + detune) / kRate, phase = std::fmod(tone * 0.37 + detune * 5, 1.0);
            if (phase < 0) phase += 1;
            for (size_t i = 0; i < n; ++i) {
                out[i] += sawWave(phase, inc);
                phase += inc;
                phase -= std::floor(phase);
            }
        }
    }
    // Filtering comes before the envelope, so the filter's own start is hidden by the slow attack.
    out = filtered(out, Biquad::lowpass(1400, 0.7, kRate), false);
    for (size_t i = 0; i < n; ++i)
        out[i] *= static_cast<float>(gate(static_cast<double>(i) / kRate, 0.12, seconds - 0.12, release));
    return out;
}

Buffer bassNote(int midi, double seconds) {
    size_t n = samplesFor(seconds + 0.2, kRate);
    Buffer out(n);
    double inc = midiHz(midi) / kRate, phase = 0;
    Biquad lp;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The cutoff falls from 1380 Hz towards 280 Hz, giving each note a bright front. It moves
        // in steps of 32 samples, and z1 and z2 are carried over so that the steps do not click.
        if (i % 32 == 0) {
            Biquad next = Biquad::lowpass(280 + 1100 * std::exp(-t / 0.07), 1.3, kRate);
            next.z1 = lp.z1, next.z2 = lp.z2;
            lp = next;
        }
        float v = 0.6f * sawWave(phase, inc) + 0.8f * sineWave(phase);
        out[i] = lp.process(v) * static_cast<float>(gate(t, 0.004, seconds - 0.02, 0.05));
        phase += inc;
        phase -= std::floor(phase);
    }
    return out;
}

// seconds sets only the length of the buffer; the decay is 0.09 whatever the length.
Buffer pluck(int midi, double seconds) {
    size_t n = samplesFor(seconds, kRate);
    Buffer out(n);
    double inc = midiHz(midi) / kRate, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        out[i] = squareWave(phase, inc, 0.3) *
                 static_cast<float>(attackDecay(static_cast<double>(i) / kRate, 0.002, 0.09));
        phase += inc;
        phase -= std::floor(phase);
    }
    return filtered(out, Biquad::lowpass(2600, 0.7, kRate), false);
}

Buffer lead(int midi, double seconds) {
    size_t n = samplesFor(seconds + 0.3, kRate);
    Buffer out(n);
    double hz = midiHz(midi), phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // Vibrato of 0.4 percent either way sets in after 0.15 s, so quick notes start straight.
        double vibrato = t > 0.15 ? 1 + 0.004 * std::sin(kTau * 5.2 * t) : 1;
        double inc = hz * vibrato / kRate;
        // The overtone at three times the pitch can share the wrapped phase because the ratio is
        // whole; a fractional one would jump at every wrap.
        double v = std::sin(kTau * phase) + 0.22 * std::sin(3 * kTau * phase) + 0.08 * sawWave(phase, inc);
        out[i] = static_cast<float>(v * gate(t, 0.012, seconds - 0.06, 0.09) * (0.85 + 0.15 * std::exp(-t / 0.2)));
        phase += inc;
        phase -= std::floor(phase);
    }
    return filtered(out, Biquad::lowpass(3200, 0.7, kRate), false);
}

Buffer kick() {
    size_t n = samplesFor(0.45, kRate);
    Buffer out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The second term is not a wave but a brief bump, which gives the beater's click.
        out[i] = static_cast<float>(std::sin(kTau * phase) * attackDecay(t, 0.001, 0.16) + 0.3 * std::exp(-t / 0.002));
        // The pitch drops from 158 Hz towards 48 Hz, most of it within the first tenth of a
        // second.
        phase += (48 + 110 * std::exp(-t / 0.035)) / kRate;
    }
    return out;
}

// A short 185 Hz tone for the drum head and longer noise for the wires. Each call draws new noise,
// so no two snares are quite alike.
Buffer snare(Rng& rng) {
    size_t n = samplesFor(0.3, kRate);
    Buffer rattle = filtered(noise(n, rng), Biquad::bandpass(2200, 0.7, kRate), false);
    Buffer out(n);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        out[i] = static_cast<float>(0.5 * std::sin(kTau * 185 * t) * attackDecay(t, 0.001, 0.045) +
                                    1.2 * rattle[i] * attackDecay(t, 0.001, 0.11));
    }
    return out;
}

Buffer hat(Rng& rng, double decay) {
    // Six decay times: 0.15 s for the closed hat and 0.84 s for the open one.
    size_t n = samplesFor(decay * 6, kRate);
    Buffer out = filtered(noise(n, rng), Biquad::highpass(7000, 0.7, kRate), false);
    for (size_t i = 0; i < n; ++i)
        out[i] *= static_cast<float>(attackDecay(static_cast<double>(i) / kRate, 0.0005, decay));
    return out;
}

}  // namespace

std::vector<Clip> musicSounds() {
    Rng rng(501);
    size_t n = samplesFor(kBars * kBar, kRate);
    Buffer pad(n, 0.0f), bass(n, 0.0f), drums(n, 0.0f), arp(n, 0.0f), tune(n, 0.0f);

    Buffer kickHit = kick();
    // Several versions of each hit are rendered once and picked at random, so that repeats do not
    // sound mechanical. The sizes must match the % 4 and % 6 below.
    Buffer snares[4], hats[6];
    for (auto& s : snares) s = snare(rng);
    for (auto& h : hats) h = hat(rng, 0.025);
    Buffer openHat = hat(rng, 0.14);

    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& c = kProgression[bar];
        addWrapped(pad, padChord(c, kBar), at(bar, 0), 1.0f);
        // Bass: root on the beat, octave and fifth pushing in between.
        const struct {
            double beat;
            int interval;
        } bassline[] = {{0, 0}, {1, 0}, {1.5, 12}, {2.5, 0}, {3, 7}};
        // Notes last 0.42 s but can be 0.25 s apart, as on beats 1 and 1.5, so neighbours overlap
        // a little.
        for (auto& b : bassline) addWrapped(bass, bassNote(c.bass + b.interval, 0.42), at(bar, b.beat));
        // Drums.
        for (double beat : {0.0, 2.0}) addWrapped(drums, kickHit, at(bar, beat), 1.0f);
        // Every second bar gets a softer extra kick half a beat after the one on beat 2.
        if (bar % 2 == 1) addWrapped(drums, kickHit, at(bar, 2.5), 0.7f);
        for (double beat : {1.0, 3.0}) addWrapped(drums, snares[rng.next() % 4], at(bar, beat), 0.55f);
        for (int e = 0; e < 8; ++e) {
            // The open hat marks the end of each half, on the last eighth of bars 8 and 16.
            bool open = (bar == 7 || bar == 15) && e == 7;
            // Odd eighths, the off-beats, are the louder ones.
            addWrapped(drums, open ? openHat : hats[rng.next() % 6], at(bar, e * 0.5),
                       (e % 2 ? 0.22f : 0.14f) * static_cast<float>(rng.range(0.85, 1.0)));
        }
        if (bar == 15)  // a fill into the top
            for (double beat : {3.25, 3.5, 3.75}) addWrapped(drums, snares[rng.next() % 4], at(bar, beat), 0.35f);
        // Arpeggio in sixteenths over the chord, an octave up.
        const int order[] = {0, 1, 2, 1};
        // For a C chord the pattern is 72, 76, 79, 76, four times a bar, with the first of each
        // four accented.
        for (int s = 0; s < 16; ++s) {
            int midi = c.tones[order[s % 4]] + 12;
            addWrapped(arp, pluck(midi, 0.3), at(bar, s * 0.25), s % 4 == 0 ? 1.0f : 0.7f);
        }
    }
    // The last note ends exactly with the loop, so its tail sounds over the opening bar.
    for (const Note& note : kTune) addWrapped(tune, lead(note.midi, note.length * kBeat), at(note.bar, note.beat));

    // Three sixteenths, so the echoes fall on the grid between the beats.
    echoLoop(arp, 0.75 * kBeat, 0.35f, 0.5f);
    echoLoop(tune, 0.75 * kBeat, 0.3f, 0.35f);

    Buffer mix(n, 0.0f);
    // The pad sums nine saws at full strength, which is why its factor is so small.
    add(mix, pad, 0, 0.035f);
    add(mix, bass, 0, 0.32f);
    add(mix, drums, 0, 0.55f);
    add(mix, arp, 0, 0.07f);
    add(mix, tune, 0, 0.2f);
    mix = filtered(mix, Biquad::highpass(30, 0.7, kRate), true);
    // Sets how far softClip rounds off the peaks; the level is set again afterwards. As in other
    // loops, the edges are not faded.
    normalize(mix, -3);
    softClip(mix, 1.3f);
    normalize(mix, -1);
    return {{"music", kRate, true, std::move(mix)}};
}

}  // namespace sfx
