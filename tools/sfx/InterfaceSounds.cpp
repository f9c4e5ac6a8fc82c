// Menus and game events: clicks, chimes, beeps, the busted sting and a keyboard.

#include "Sounds.h"

namespace sfx {
namespace {

// Builds short menu and event sounds by arithmetic alone, with no recorded samples. Each clip
// function layers oscillators, noise bursts or both into a buffer, sets its level and returns it
// under a name; interfaceSounds collects the results. bell and brass are helper instruments whose
// unlevelled buffers their callers mix. The one-shot clips finish with normalize and then
// fadeEdges, while typing is the one loop and wraps its strokes round the end instead. Clips share
// no state, as those that need noise seed an Rng of their own.
constexpr int kRate = 44100;

// A bell-like note: a few partials that die away, the upper ones faster.
Buffer bell(double hz, double seconds, double decay, double brightness = 1) {
    size_t n = samplesFor(seconds, kRate);
    Buffer out(n);
    // Each row holds a frequency ratio, a level and a share of the decay. With decay 0.32 the
    // fundamental gets 0.32 s and the top partial 0.064 s; its ratio of 4.2 is not whole, which
    // gives the metallic edge.
    const double partials[][3] = {{1, 1.0, 1.0}, {2, 0.45, 0.5}, {3, 0.22, 0.33}, {4.2, 0.12, 0.2}};
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (auto& p : partials) {
            // Partials above 19845 Hz are left out, since beyond half the sample rate they would
            // fold back as false tones.
            if (hz * p[0] > kRate * 0.45) continue;
            v += p[1] * (p[0] > 1 ? brightness : 1) * std::sin(kTau * hz * p[0] * t) *
                 attackDecay(t, 0.002, decay * p[2]);
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

// A filtered noise tick over two short tones. unlock reuses it, and the seed set inside gives both
// the same tick.
Clip buttonClick() {
    Rng rng(301);
    size_t n = samplesFor(0.06, kRate);
    Buffer tick = noise(n, rng);
    // The decay constant is in samples: 0.0025 * 44100 is about 110, so the noise is nearly gone
    // after 10 ms.
    for (size_t i = 0; i < n; ++i) tick[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.0025 * kRate)));
    Buffer out = filtered(tick, Biquad::bandpass(3500, 1.2, kRate), false);
    scale(out, 0.6f);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        out[i] += static_cast<float>(0.5 * std::sin(kTau * 1800 * t) * std::exp(-t / 0.010) +
                                     0.3 * std::sin(kTau * 900 * t) * std::exp(-t / 0.018));
    }
    normalize(out, -3);
    fadeEdges(out, kRate, 0.0003, 0.01);
    return {"button_click", kRate, false, std::move(out)};
}

// Two low buzzes, the second lower: "no".
Clip error() {
    // The second buzz starts at 0.2 s and lasts 0.16 s, so both fit with a little silence after
    // them.
    Buffer out = silence(0.42, kRate);
    double start = 0;
    for (double hz : {311.1, 233.1}) {
        size_t n = samplesFor(0.16, kRate);
        Buffer buzz(n);
        // phase counts cycles, not radians: 311.1 Hz moves it about 0.007 a sample, and taking off
        // the floor keeps it from 0 up to 1.
        double phase = 0, inc = hz / kRate;
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            buzz[i] = static_cast<float>((0.6 * squareWave(phase, inc) + 0.4 * sawWave(phase, inc)) *
                                         gate(t, 0.004, 0.13, 0.01));
            phase += inc;
            phase -= std::floor(phase);
        }
        add(out, filtered(buzz, Biquad::lowpass(2200, 0.7, kRate), false), static_cast<long>(start * kRate));
        start += 0.2;
    }
    normalize(out, -3);
    fadeEdges(out, kRate, 0.001, 0.02);
    return {"error", kRate, false, std::move(out)};
}

// A latch clicks open and a bright arpeggio rises: something new is available.
Clip unlock() {
    Buffer out = silence(1.1, kRate);
    Clip click = buttonClick();
    add(out, click.samples, 0, 0.5f);
    const double notes[] = {72, 76, 79, 84};  // C E G C
    for (int i = 0; i < 4; ++i)
        add(out, bell(midiHz(notes[i]), 0.9, 0.32), static_cast<long>((0.04 + 0.07 * i) * kRate), 0.5f);
    // Enters 0.09 s after the last arpeggio note. Brightness 0.5 halves its upper partials but
    // leaves the fundamental alone.
    add(out, bell(midiHz(96), 0.6, 0.2, 0.5), static_cast<long>(0.34 * kRate), 0.15f);
    normalize(out, -2);
    // The last arpeggio note starts at 0.25 s and is 0.9 s long, more than the clip has left, so a
    // long closing fade takes it down.
    fadeEdges(out, kRate, 0.0005, 0.15);
    return {"unlock", kRate, false, std::move(out)};
}

// Two quick high notes a fourth apart with a metallic shimmer.
Clip pickup() {
    Buffer out = silence(0.7, kRate);
    const double notes[] = {83, 88};  // B5, E6
    for (int k = 0; k < 2; ++k) {
        double hz = midiHz(notes[k]);
        size_t n = samplesFor(0.6, kRate);
        Buffer chime(n);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            double index = 1.6 * std::exp(-t / 0.08);  // the metallic part fades first
            // Frequency modulation: a sine at 3.5 times the pitch pushes the note's phase back and
            // forth. After 0.08 s index has dropped from 1.6 to about 0.59, and the tone nears a
            // plain sine.
            chime[i] = static_cast<float>(std::sin(kTau * hz * t + index * std::sin(kTau * hz * 3.5 * t)) *
                                          attackDecay(t, 0.002, 0.22));
        }
        add(out, chime, static_cast<long>(0.085 * k * kRate), k ? 0.8f : 0.6f);
    }
    normalize(out, -2);
    fadeEdges(out, kRate, 0.0005, 0.1);
    return {"pickup", kRate, false, std::move(out)};
}

// The tick of the last seconds of a countdown.
Clip countdownBeep() {
    size_t n = samplesFor(0.2, kRate);
    Buffer out(n);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The two overtones are whole multiples of 1000 Hz, so the ear hears one pitch with an
        // edge, not three tones.
        double v = std::sin(kTau * 1000 * t) + 0.18 * std::sin(kTau * 3000 * t) + 0.08 * std::sin(kTau * 2000 * t);
        out[i] = static_cast<float>(v * gate(t, 0.003, 0.13, 0.015));
    }
    normalize(out, -2);
    fadeEdges(out, kRate, 0.0005, 0.01);
    return {"countdown_beep", kRate, false, std::move(out)};
}

// A brass stab: detuned saws with a swelling filter.
Buffer brass(const std::vector<double>& notes, double seconds, double release) {
    // Leaves four release times for the tail: 0.9 s with a release of 0.35 takes 2.3 s.
    size_t n = samplesFor(seconds + release * 4, kRate);
    Buffer out(n, 0.0f);
    for (double note : notes) {
        // In fractions of a semitone. The three saws of a note drift against each other, which
        // thickens it.
        for (double detune : {-0.08, 0.0, 0.09}) {
            // Spreads the starting phases so that the saws do not all jump on the same sample:
            // note 48 at -0.08 gives 5.656, hence phase 0.656.
            double hz = midiHz(note + detune), phase = std::fmod(detune * 7.3 + note * 0.13, 1.0), inc = hz / kRate;
            // fmod keeps the sign of its argument, so a negative sum has to be lifted into the
            // range the oscillator runs in.
            if (phase < 0) phase += 1;
            for (size_t i = 0; i < n; ++i) {
                out[i] += 0.3f * sawWave(phase, inc);
                phase += inc;
                phase -= std::floor(phase);
            }
        }
    }
    Biquad lp;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = gate(t, 0.02, seconds, release);
        // The filter is redesigned only every 32 samples, about 0.7 ms, to save work. Sample 0
        // counts too, so lp is set up before its first use.
        if (i % 32 == 0) {
            // The cutoff follows the envelope: 400 Hz when env is 0, and 2320 Hz with env at 1
            // once the extra opening of the attack has died away.
            Biquad next = Biquad::lowpass(400 + 3200 * env * (0.6 + 0.4 * std::exp(-t / 0.15)), 1.1, kRate);
            // The running state moves to the new filter; starting from an empty one would click at
            // every redesign.
            next.z1 = lp.z1, next.z2 = lp.z2;
            lp = next;
        }
        out[i] = lp.process(out[i]) * static_cast<float>(env);
    }
    return out;
}

// Caught: "dun, dun, DUNNN" in C minor over a timpani hit and a crash.
Clip busted() {
    Rng rng(306);
    Buffer out = silence(2.6, kRate);
    const std::vector<double> minor = {48, 55, 60, 63, 67};  // C3 G3 C4 Eb4 G4
    add(out, brass(minor, 0.09, 0.05), 0, 0.5f);
    add(out, brass(minor, 0.09, 0.05), static_cast<long>(0.22 * kRate), 0.5f);
    // Each note lies a semitone under the chord of the first two stabs, and the final chord
    // follows 0.08 s later.
    add(out, brass({47, 54, 59, 62, 66}, 0.05, 0.03), static_cast<long>(0.40 * kRate), 0.3f);  // a lean-in from below
    add(out, brass({48, 55, 60, 63, 67, 72}, 0.9, 0.35), static_cast<long>(0.48 * kRate), 0.6f);
    for (double at : {0.0, 0.22, 0.48}) {
        size_t n = samplesFor(1.2, kRate);
        Buffer drum(n);
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            // The stroke at 0.48 s, under the long chord, rings longer than the first two.
            drum[i] = static_cast<float>(std::sin(kTau * phase) * attackDecay(t, 0.002, at > 0.4 ? 0.45 : 0.18));
            // The pitch falls from 105 Hz towards 65 Hz. Summing the phase step by step keeps the
            // wave unbroken while the frequency moves.
            phase += (65 + 40 * std::exp(-t / 0.03)) / kRate;
        }
        add(out, drum, static_cast<long>(at * kRate), 0.8f);
    }
    Buffer crash = noise(samplesFor(2.0, kRate), rng);
    for (size_t i = 0; i < crash.size(); ++i)
        crash[i] *= static_cast<float>(attackDecay(static_cast<double>(i) / kRate, 0.003, 0.6));
    add(out, filtered(crash, Biquad::highpass(5000, 0.7, kRate), false), static_cast<long>(0.48 * kRate), 0.35f);
    // The level set here decides how hard softClip is driven; the second normalize then sets the
    // final level.
    normalize(out, -3);
    softClip(out, 1.5f);
    normalize(out, -1);
    fadeEdges(out, kRate, 0.0005, 0.3);
    return {"busted", kRate, false, std::move(out)};
}

// Someone typing steadily: key-down clacks, softer key-up clicks, now and then the space bar
// and a short pause to think.
Clip typing() {
    Rng rng(307);
    const double seconds = 3.0;
    Buffer out = silence(seconds, kRate);
    // One stroke: a noise click of about 2 ms and a longer tone at thock Hz. The noise comes from
    // the same rng as the timing, so adding a stroke or changing its length alters all that
    // follows.
    auto key = [&](double at, double level, double thock) {
        size_t n = samplesFor(0.05, kRate);
        Buffer k = noise(n, rng);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            k[i] = static_cast<float>(k[i] * std::exp(-t / 0.0018) * 0.7 +
                                      std::sin(kTau * thock * t) * std::exp(-t / 0.012) * 0.5);
        }
        Buffer clack = filtered(k, Biquad::peak(4200, 1.5, 8, kRate), false);
        // A key pressed at 2.94 s and released 0.07 s later lands at 3.01 s, past the end, so it
        // is wrapped to 0.01 s.
        addWrapped(out, clack, static_cast<long>(at * kRate), static_cast<float>(level));
    };
    double t = 0.03;
    while (t < seconds - 0.05) {
        bool space = rng.chance(0.14);
        double level = rng.range(0.55, 1.0);
        key(t, level, space ? 150 : rng.range(210, 290));
        // At most 0.075 s later, the shortest gap to the next key, so a key is never released
        // after the next one is struck.
        key(t + rng.range(0.045, 0.075), level * 0.35, 320);  // the key coming back up
        t += rng.range(0.075, 0.17) + (rng.chance(0.08) ? rng.range(0.15, 0.3) : 0);
    }
    out = filtered(out, Biquad::highpass(90, 0.7, kRate), true);
    // There is no fadeEdges here, because a fade would be heard as a dip on every round of the
    // loop.
    normalize(out, -3);
    return {"typing", kRate, true, std::move(out)};
}

}  // namespace

// Every call renders all the clips afresh.
std::vector<Clip> interfaceSounds() {
    return {buttonClick(), error(), unlock(), pickup(), countdownBeep(), busted(), typing()};
}

}  // namespace sfx
