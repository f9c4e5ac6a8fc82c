#pragma once
// Measuring rendered audio: a loopback fixture, tones to play, and the sums that tell what
// came out (frequency, loudness, balance).

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <span>
#include <vector>

namespace ic::test {

constexpr int kRate = 44100;

// One channel of interleaved stereo.
inline std::vector<float> channel(const std::vector<float>& stereo, int which) {
    std::vector<float> out;
    out.reserve(stereo.size() / 2);
    for (size_t i = static_cast<size_t>(which); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

inline double rms(std::span<const float> x) {
    if (x.empty()) return 0;
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(x.size()));
}

// Frequency of a steady tone from its rising zero crossings, interpolated between samples.
inline double toneFrequency(std::span<const float> x, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / ((last - first) / rate);
}

// A sine of whole cycles, so that it loops without a click.
inline std::vector<float> sineCycles(double freq, double seconds, int rate = kRate, float amplitude = 0.5f) {
    auto n = static_cast<size_t>(std::llround(seconds * rate));
    double cycles = std::round(freq * n / rate);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = amplitude *
                 static_cast<float>(std::sin(2 * M_PI * cycles * static_cast<double>(i) / static_cast<double>(n)));
    return out;
}

// An engine with a loopback mixer, as the tests and headless runs use.
class LoopbackTest : public ::testing::Test {
protected:
    static EngineConfig quiet() {
        EngineConfig c;
        c.logName = "audio-test";
        c.logToStderr = false;
        return c;
    }
    static AudioConfig loopbackConfig() {
        AudioConfig c;
        c.forceLoopback = true;
        c.loopbackRate = kRate;
        return c;
    }

    Engine engine{quiet()};
    AudioService& audio = engine.addService(std::make_unique<AudioService>(engine, loopbackConfig()));
    std::shared_ptr<AudioClip> tone = audio.createClip("tone440", sineCycles(440, 1.0), kRate);

    // Runs frames of 1/60 s and returns what the mixer rendered during them.
    std::vector<float> runFrames(int frames) {
        audio.setCapture(true);
        for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
        audio.setCapture(false);
        return audio.takeCapture();
    }

    AudioSource& makeSource(const char* name, Vec3 position = {}, bool looping = true) {
        auto& o = engine.createObject(name);
        o.transform().setPosition(position);
        auto& s = o.addComponent<AudioSource>();
        s.setClip(tone);
        s.loop = looping;
        return s;
    }
};

}  // namespace ic::test
