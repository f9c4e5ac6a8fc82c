// A V8 heard from behind: a train of exhaust pulses, four per revolution, through the pipe's
// resonances and a muffler. On throttle the pulses are sharp and strong with intake roar on
// top; off throttle they are soft and muffled, with the odd crackle of fuel burning late.
// The slightly uneven strength of the eight cylinders gives the burble.

#include "Sounds.h"

namespace sfx {
namespace {

constexpr int kRate = 44100;

struct EngineRecipe {
    const char* name;
    double rpm;
    bool onThrottle;
    double approxSeconds;
    uint64_t seed;
};

Clip engineLoop(const EngineRecipe& r) {
    Rng rng(r.seed);
    double firingHz = r.rpm / 60 * 4;
    // A whole number of firings, a multiple of the eight-cylinder pattern, so the loop is seamless.
    auto firings = static_cast<size_t>(std::max(1.0, std::round(r.approxSeconds * firingHz / 8)) * 8);
    auto n = static_cast<size_t>(std::llround(static_cast<double>(firings) * kRate / firingHz));
    double period = static_cast<double>(n) / static_cast<double>(firings);

    const double pattern[8] = {1.00, 0.78, 0.93, 0.70, 0.97, 0.83, 0.88, 0.74};
    double width = period * (r.onThrottle ? 0.22 : 0.42);
    double noiseLevel = r.onThrottle ? 0.45 : 0.10;

    Buffer pulses(n, 0.0f), roar(n, 0.0f), pops(n, 0.0f);
    Buffer grit = noise(n, rng);
    for (size_t k = 0; k < firings; ++k) {
        double at = static_cast<double>(k) * period + rng.bipolar() * 0.025 * period;
        double amp = pattern[k % 8] * (1 + 0.07 * rng.bipolar());
        // One pressure pulse: a push and a smaller pull behind it.
        auto len = static_cast<size_t>(2 * width) + 2;
        Buffer pulse(len);
        double frac = at - std::floor(at);
        for (size_t i = 0; i < len; ++i) {
            double u = (static_cast<double>(i) - frac) / width;
            double v = 0;
            if (u >= 0 && u < 1)
                v = std::sin(kPi * u);
            else if (u >= 1 && u < 2)
                v = -0.45 * std::sin(kPi * (u - 1));
            pulse[i] = static_cast<float>(amp * v);
        }
        addWrapped(pulses, pulse, static_cast<long>(std::floor(at)));
        // Roar: a burst of turbulence with every firing.
        auto burst = static_cast<size_t>(period * 0.8);
        Buffer b(burst);
        for (size_t i = 0; i < burst; ++i)
            b[i] = static_cast<float>(amp * std::exp(-static_cast<double>(i) / (0.25 * period)));
        Buffer shaped(burst);
        for (size_t i = 0; i < burst; ++i) shaped[i] = b[i] * grit[(static_cast<size_t>(at) + i) % n];
        addWrapped(roar, shaped, static_cast<long>(at));
        // Off throttle, now and then, a late burn pops in the pipe.
        if (!r.onThrottle && rng.chance(r.rpm > 3000 ? 0.035 : 0.02)) {
            Buffer pop(static_cast<size_t>(0.006 * kRate));
            for (size_t i = 0; i < pop.size(); ++i)
                pop[i] = static_cast<float>(rng.bipolar() * std::exp(-static_cast<double>(i) / (0.0015 * kRate)));
            addWrapped(pops, pop, static_cast<long>(at + width), static_cast<float>(rng.range(0.5, 1.0)));
        }
    }

    // The pipe: a low boom, a body resonance and a rasp, then the muffler.
    Buffer body(n, 0.0f);
    add(body, pulses, 0, 0.55f);
    add(body, filtered(pulses, Biquad::bandpass(95, 1.2, kRate), true), 0, 1.1f);
    add(body, filtered(pulses, Biquad::bandpass(330, 2.5, kRate), true), 0, 0.7f);
    add(body, filtered(pulses, Biquad::bandpass(850, 3.0, kRate), true), 0, r.onThrottle ? 0.45f : 0.15f);
    Buffer roarShaped = r.onThrottle ? filtered(roar, Biquad::bandpass(1400, 0.8, kRate), true)
                                     : filtered(roar, Biquad::lowpass(500, 0.7, kRate), true);
    add(body, roarShaped, 0, static_cast<float>(noiseLevel));
    add(body, filtered(pops, Biquad::highpass(700, 0.7, kRate), true), 0, 0.6f);

    body = filtered(body, Biquad::lowpass(r.onThrottle ? 3200 : 1300, 0.7, kRate), true);
    body = filtered(body, Biquad::highpass(35, 0.7, kRate), true);
    normalize(body, -6);
    softClip(body, r.onThrottle ? 2.2f : 1.2f);
    // Off throttle is quieter than on: the game cross-fades them at these relative levels.
    normalize(body, r.onThrottle ? -1 : -9);
    return {r.name, kRate, true, std::move(body)};
}

}  // namespace

std::vector<Clip> engineSounds() {
    const EngineRecipe recipes[] = {
        {"engine_low_on", kEngineLowRpm, true, 1.6, 101},
        {"engine_low_off", kEngineLowRpm, false, 1.6, 102},
        {"engine_high_on", kEngineHighRpm, true, 1.2, 103},
        {"engine_high_off", kEngineHighRpm, false, 1.2, 104},
    };
    std::vector<Clip> out;
    for (auto& r : recipes) out.push_back(engineLoop(r));
    return out;
}

}  // namespace sfx
