// Police radio: spoken lines squeezed through a narrow, overdriven channel, with hiss,
// crackle, and the squelch burst when the speaker lets go of the key.

#include "Sounds.h"

#include <filesystem>

namespace sfx {
namespace {

constexpr int kRate = 22050;  // the speech synthesiser's rate; a radio needs no more
constexpr int kLines = 4;

// Stands in for a voice when no speech synthesiser was available at build time: syllables of
// voiced buzz through vowel formants, with a falling sentence melody.
Buffer mumble(Rng& rng, double seconds) {
    struct Vowel {
        double f1, f2;
    };
    const Vowel vowels[] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}, {660, 1720}, {490, 1350}};
    size_t n = samplesFor(seconds, kRate);
    Buffer out(n, 0.0f);
    double t = 0.05;
    while (t < seconds - 0.3) {
        int syllables = static_cast<int>(rng.range(1, 4));
        for (int s = 0; s < syllables && t < seconds - 0.3; ++s) {
            double len = rng.range(0.09, 0.2);
            const Vowel& v = vowels[rng.next() % 7];
            size_t m = samplesFor(len, kRate);
            Buffer buzz(m);
            double phase = 0;
            for (size_t i = 0; i < m; ++i) {
                double u = static_cast<double>(i) / kRate;
                double f0 = 125 - 20 * (t / seconds) + 10 * std::sin(kTau * 3 * u);
                buzz[i] = sawWave(phase, f0 / kRate);
                phase += f0 / kRate;
                phase -= std::floor(phase);
            }
            Buffer voiced(m, 0.0f);
            add(voiced, filtered(buzz, Biquad::bandpass(v.f1, 5, kRate), false), 0, 1.0f);
            add(voiced, filtered(buzz, Biquad::bandpass(v.f2, 8, kRate), false), 0, 0.6f);
            add(voiced, filtered(buzz, Biquad::bandpass(2500, 10, kRate), false), 0, 0.2f);
            for (size_t i = 0; i < m; ++i)
                voiced[i] *= static_cast<float>(std::sin(kPi * static_cast<double>(i) / static_cast<double>(m)));
            add(out, voiced, static_cast<long>(t * kRate));
            // A consonant before the next syllable.
            if (rng.chance(0.6)) {
                Buffer hiss = noise(samplesFor(0.03, kRate), rng);
                for (size_t i = 0; i < hiss.size(); ++i)
                    hiss[i] *= static_cast<float>(
                        std::sin(kPi * static_cast<double>(i) / static_cast<double>(hiss.size())));
                add(out, filtered(hiss, Biquad::highpass(3000, 0.7, kRate), false),
                    static_cast<long>((t + len) * kRate), 0.15f);
            }
            t += len + 0.03;
        }
        t += rng.range(0.05, 0.14);  // between words
    }
    return out;
}

Buffer transmission(Buffer voice, Rng& rng) {
    // The channel: a narrow band, overdriven like a handset's compressor.
    for (int pass = 0; pass < 2; ++pass) {
        voice = filtered(voice, Biquad::highpass(420, 0.7, kRate), false);
        voice = filtered(voice, Biquad::lowpass(2700, 0.7, kRate), false);
    }
    normalize(voice, -6);
    softClip(voice, 4.0f);
    voice = filtered(voice, Biquad::peak(1500, 1.0, 4, kRate), false);
    normalize(voice, -3);

    const double open = 0.05, tail = 0.2;
    Buffer out = silence(open + voice.size() / static_cast<double>(kRate) + tail, kRate);
    add(out, voice, samplesFor(open, kRate), 1.0f);
    // Carrier hiss for as long as the key is down, and crackle.
    Buffer hiss = filtered(noise(out.size(), rng), Biquad::bandpass(2000, 0.6, kRate), false);
    add(out, hiss, 0, 0.035f);
    for (double t = 0.02; t < out.size() / static_cast<double>(kRate); t += rng.range(0.03, 0.3)) {
        Buffer pop(samplesFor(0.0015, kRate));
        for (size_t i = 0; i < pop.size(); ++i) pop[i] = static_cast<float>(rng.bipolar());
        add(out, pop, static_cast<long>(t * kRate), static_cast<float>(rng.range(0.04, 0.18)));
    }
    // Squelch: a click as the channel opens, a burst of noise as it closes.
    Buffer openBurst = noise(samplesFor(open, kRate), rng);
    for (size_t i = 0; i < openBurst.size(); ++i)
        openBurst[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.01 * kRate)));
    add(out, openBurst, 0, 0.3f);
    Buffer closeBurst = filtered(noise(samplesFor(tail, kRate), rng), Biquad::highpass(1200, 0.7, kRate), false);
    for (size_t i = 0; i < closeBurst.size(); ++i) {
        double u = static_cast<double>(i) / static_cast<double>(closeBurst.size());
        closeBurst[i] *= static_cast<float>(u < 0.85 ? 1 : (1 - u) / 0.15);
    }
    add(out, closeBurst, static_cast<long>(out.size() - closeBurst.size()), 0.22f);
    normalize(out, -2);
    fadeEdges(out, kRate, 0.0005, 0.005);
    return out;
}

}  // namespace

std::vector<Clip> radioSounds(const std::string& voiceDir) {
    Rng rng(401);
    std::vector<Clip> out;
    Buffer chatter;
    for (int i = 1; i <= kLines; ++i) {
        std::string name = "radio_" + std::to_string(i);
        Buffer voice;
        if (!voiceDir.empty()) {
            int rate = 0;
            std::filesystem::path file = std::filesystem::path(voiceDir) / (name + ".wav");
            voice = readWav(file.string(), rate);
            if (!voice.empty() && rate != kRate) voice.clear();  // not what this channel expects
        }
        if (voice.empty()) voice = mumble(rng, 1.8 + 0.4 * i);
        Buffer line = transmission(std::move(voice), rng);
        chatter.insert(chatter.end(), line.begin(), line.end());
        Buffer gap = silence(0.6 + 0.25 * (i % 3), kRate);
        if (i < kLines) chatter.insert(chatter.end(), gap.begin(), gap.end());
        out.push_back({name, kRate, false, std::move(line)});
    }
    out.push_back({"radio_chatter", kRate, false, std::move(chatter)});
    return out;
}

}  // namespace sfx
