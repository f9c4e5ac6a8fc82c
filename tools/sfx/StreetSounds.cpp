// Out on the road: tyres, horn, siren, and things blowing up.

#include "Sounds.h"

#include <algorithm>

namespace sfx {
namespace {

constexpr int kRate = 44100;

// Tyres sliding: rubber squeal (a wobbling tone riding on narrow-band noise) over road roar.
Clip skid() {
    Rng rng(201);
    size_t n = samplesFor(2.0, kRate);
    double seconds = 2.0;
    // Wobbles with a whole number of cycles in the loop.
    auto wobble = [&](double t, double hz, double phase) {
        return std::sin(kTau * std::round(hz * seconds) / seconds * t + phase);
    };
    std::vector<double> hz(n);
    Buffer am(n);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        hz[i] = 1050 + 45 * wobble(t, 2.5, 0) + 22 * wobble(t, 7, 1.3);
        am[i] = static_cast<float>(0.72 + 0.18 * wobble(t, 3, 0.4) + 0.10 * wobble(t, 11, 2.0));
    }
    auto phase = phaseTrack(n, kRate, hz, true);
    Buffer squeal(n);
    for (size_t i = 0; i < n; ++i) {
        double p = phase[i];
        squeal[i] = am[i] * static_cast<float>(std::sin(kTau * p) + 0.35 * std::sin(2 * kTau * p) +
                                               0.12 * std::sin(3 * kTau * p));
    }
    Buffer hiss = noise(n, rng);
    Buffer out(n, 0.0f);
    add(out, squeal, 0, 0.45f);
    Buffer band = filtered(hiss, Biquad::bandpass(1100, 5, kRate), true);
    for (size_t i = 0; i < n; ++i) band[i] *= am[i];
    add(out, band, 0, 1.6f);
    add(out, filtered(hiss, Biquad::bandpass(2400, 7, kRate), true), 0, 0.6f);
    add(out, filtered(noise(n, rng), Biquad::lowpass(250, 0.7, kRate), true), 0, 0.5f);
    out = filtered(out, Biquad::highpass(120, 0.7, kRate), true);
    normalize(out, -3);
    return {"skid", kRate, true, std::move(out)};
}

// A two-tone car horn: two buzzing diaphragms a major third apart through a small bell.
Clip horn() {
    size_t n = samplesFor(0.7, kRate);
    Buffer tones(n, 0.0f);
    for (double base : {410.0, 515.0}) {
        double phase = 0;
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / kRate;
            double hz = base * (1 + 0.02 * std::exp(-t / 0.02));  // the diaphragm settles
            double inc = hz / kRate;
            tones[i] += 0.6f * squareWave(phase, inc, 0.32) + 0.4f * sawWave(phase, inc);
            phase += inc;
            phase -= std::floor(phase);
        }
    }
    Buffer out(n, 0.0f);
    add(out, filtered(tones, Biquad::lowpass(3500, 0.7, kRate), false), 0, 0.6f);
    add(out, filtered(tones, Biquad::bandpass(2200, 2, kRate), false), 0, 0.9f);
    for (size_t i = 0; i < n; ++i)
        out[i] *= static_cast<float>(gate(static_cast<double>(i) / kRate, 0.012, 0.58, 0.03));
    normalize(out, -6);
    softClip(out, 2.5f);
    normalize(out, -1);
    fadeEdges(out, kRate, 0.001, 0.01);
    return {"horn", kRate, false, std::move(out)};
}

// A siren's tone through its horn speaker, following a pitch curve.
Buffer sirenTone(const std::vector<double>& hz) {
    size_t n = hz.size();
    auto phase = phaseTrack(n, kRate, hz, true);
    Buffer out(n);
    for (size_t i = 0; i < n; ++i) {
        double p = phase[i], inc = hz[i] / kRate;
        out[i] = 0.55f * sineWave(p) + 0.15f * sineWave(3 * p - std::floor(3 * p)) + 0.3f * squareWave(p, inc, 0.5);
    }
    Buffer mixed(n, 0.0f);
    add(mixed, filtered(out, Biquad::lowpass(4000, 0.7, kRate), true), 0, 0.7f);
    add(mixed, filtered(out, Biquad::bandpass(1700, 0.9, kRate), true), 0, 0.6f);
    normalize(mixed, -4);
    softClip(mixed, 1.8f);
    normalize(mixed, -1);
    return mixed;
}

// Police wail: a slow sweep up and a slower sweep down.
Clip siren() {
    const double rise = 1.9, fall = 2.5, lo = 640, hi = 1480;
    size_t n = samplesFor(rise + fall, kRate);
    std::vector<double> hz(n);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double s = t < rise ? 0.5 - 0.5 * std::cos(kPi * t / rise) : 0.5 + 0.5 * std::cos(kPi * (t - rise) / fall);
        hz[i] = lo + (hi - lo) * s;
    }
    return {"siren", kRate, true, sirenTone(hz)};
}

// The fast "yelp" a driver switches to in traffic.
Clip sirenYelp() {
    const double cycle = 0.32, lo = 700, hi = 1600;
    size_t perCycle = samplesFor(cycle, kRate);
    size_t n = perCycle * 8;
    std::vector<double> hz(n);
    for (size_t i = 0; i < n; ++i) {
        double u = static_cast<double>(i % perCycle) / static_cast<double>(perCycle);
        double s = u < 0.5 ? u * 2 : 2 - u * 2;
        hz[i] = lo + (hi - lo) * (0.5 - 0.5 * std::cos(kPi * s));
    }
    return {"siren_yelp", kRate, true, sirenTone(hz)};
}

// A car going up: a sharp crack, a falling boom, a roar that darkens and debris settling.
Clip explosion() {
    Rng rng(205);
    const double seconds = 3.0;
    size_t n = samplesFor(seconds, kRate);
    Buffer out(n, 0.0f);

    Buffer white = noise(n, rng);
    // Roar: noise through a low-pass that closes as the fireball cools.
    Buffer roar(n);
    Biquad lp;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        if (i % 32 == 0) {
            Biquad next = Biquad::lowpass(140 + 3800 * std::exp(-t / 0.3), 0.8, kRate);
            next.z1 = lp.z1, next.z2 = lp.z2;
            lp = next;
        }
        roar[i] = lp.process(white[i]) * static_cast<float>(attackDecay(t, 0.004, 0.75));
    }
    add(out, roar, 0, 1.0f);
    // Crack.
    for (size_t i = 0; i < samplesFor(0.05, kRate); ++i)
        out[i] += 0.9f * white[(i * 7919) % n] *
                  static_cast<float>(std::exp(-static_cast<double>(i) / (0.008 * kRate)));
    // Boom: a low sine sweeping down.
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 32 + 55 * std::exp(-t / 0.25);
        out[i] += static_cast<float>(1.1 * std::sin(kTau * phase) * attackDecay(t, 0.003, 0.55));
        phase += hz / kRate;
    }
    // Rumble: brown noise, long tail.
    Buffer brown(n);
    double acc = 0;
    for (size_t i = 0; i < n; ++i) {
        acc = 0.995 * acc + 0.05 * rng.bipolar();
        brown[i] = static_cast<float>(acc * attackDecay(static_cast<double>(i) / kRate, 0.05, 1.2));
    }
    add(out, filtered(brown, Biquad::lowpass(160, 0.7, kRate), false), 0, 1.4f);
    // Debris: small crackles, thinning out.
    Buffer debris(n, 0.0f);
    for (double t = 0.12; t < 2.6; t += rng.range(0.005, 0.06) * (1 + t * 1.5)) {
        Buffer tick(samplesFor(0.004, kRate));
        for (size_t i = 0; i < tick.size(); ++i)
            tick[i] = static_cast<float>(rng.bipolar() * std::exp(-static_cast<double>(i) / (0.0008 * kRate)));
        add(debris, tick, static_cast<long>(t * kRate), static_cast<float>(rng.range(0.3, 1.0) * std::exp(-t / 1.1)));
    }
    add(out, filtered(debris, Biquad::bandpass(2600, 1.2, kRate), false), 0, 0.5f);

    normalize(out, -3);
    softClip(out, 2.0f);
    normalize(out, -0.5);
    fadeEdges(out, kRate, 0.0005, 0.4);
    return {"explosion", kRate, false, std::move(out)};
}

}  // namespace

std::vector<Clip> streetSounds() { return {skid(), horn(), siren(), sirenYelp(), explosion()}; }

}  // namespace sfx
