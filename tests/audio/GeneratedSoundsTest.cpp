// The clips the build synthesises: all there, the right length, seamless where they loop,
// reproducible, and sounding at the pitches they are made at.

#include "AudioTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ic::test {
namespace {

namespace fs = std::filesystem;

// Reads the file straight from the sound directory, without the audio service, and scales it to -1
// up to just under 1. A failed decode is recorded without stopping the caller. The rate is written
// only when a pointer is given.
std::vector<float> monoSamples(const std::string& name, int* rate = nullptr) {
    DecodeResult r = decodeSoundFile((fs::path(defaultSoundDir()) / (name + ".wav")).string());
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    std::vector<float> out;
    for (int16_t s : r.pcm.samples) out.push_back(s / 32768.0f);
    if (rate) *rate = r.pcm.sampleRate;
    return out;
}

// Level of one frequency (Goertzel), as an amplitude.
double levelAt(std::span<const float> x, int rate, double hz) {
    // The recurrence acts as a resonator tuned to hz, with s1 and s2 holding its last two outputs.
    // The span must not be empty, because the result is divided by its length.
    double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (float v : x) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Scaling by 2 / N makes a steady sine of amplitude 0.5 read about 0.5, whatever the length.
    // Frequencies closer than about rate / N are not told apart: 0.1 s resolves roughly 10 Hz.
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) * 2 / static_cast<double>(x.size());
}

// Tries both ends and every step between, so the answer is no finer than the step. The lower
// frequency wins a tie, and each try runs over the whole span.
double strongestBetween(std::span<const float> x, int rate, double lo, double hi, double step = 1) {
    double best = lo, bestLevel = -1;
    for (double f = lo; f <= hi; f += step)
        if (double l = levelAt(x, rate, f); l > bestLevel) bestLevel = l, best = f;
    return best;
}

struct ClipCase {
    const char* name;
    bool loop;
    double minSeconds, maxSeconds;
    bool steady = false;  // a loop with no rhythm: its level must not change at the seam
};
// Three tests walk this table: loading, loop seams and reproducibility. A clip left out of it is
// checked by none of them. The rhythmic loops, typing and music, stay unsteady because their level
// may rightly differ at the two ends.
const ClipCase kClips[] = {
    // clang-format off
    {"engine_low_on", true, 1, 3, true},     {"engine_low_off", true, 1, 3, true},  {"engine_high_on", true, 0.5, 3, true},
    {"engine_high_off", true, 0.5, 3, true}, {"skid", true, 1, 4, true},            {"horn", false, 0.3, 1.5},
    {"siren", true, 3, 8, true},             {"siren_yelp", true, 1, 4, true},      {"explosion", false, 1.5, 5},
    {"button_click", false, 0.02, 0.2}, {"error", false, 0.2, 1},       {"unlock", false, 0.4, 2},
    {"pickup", false, 0.2, 1.5},       {"countdown_beep", false, 0.1, 0.5}, {"busted", false, 1, 4},
    {"typing", true, 1, 5},            {"radio_1", false, 1, 8},        {"radio_2", false, 1, 8},
    {"radio_3", false, 1, 8},          {"radio_4", false, 1, 8},        {"radio_chatter", false, 5, 30},
    {"music", true, 20, 40},
    // clang-format on
};

using GeneratedSounds = LoopbackTest;

TEST_F(GeneratedSounds, EveryClipLoadsByNameAtItsLengthAndIsAudibleWithoutClipping) {
    for (const ClipCase& c : kClips) {
        auto clip = audio.clip(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_EQ(clip->channels(), 1) << c.name;
        EXPECT_TRUE(clip->sampleRate() == 44100 || clip->sampleRate() == 22050) << c.name;
        EXPECT_GE(clip->length(), c.minSeconds) << c.name;
        EXPECT_LE(clip->length(), c.maxSeconds) << c.name;
        auto x = monoSamples(c.name);
        float top = 0;
        for (float v : x) top = std::max(top, std::fabs(v));
        EXPECT_GT(top, 0.3f) << c.name << " is too quiet";
        // A sample at full scale, 32767 / 32768, is above this limit, so a clip that touches the
        // ceiling fails.
        EXPECT_LT(top, 0.999f) << c.name << " clips";
        // A clip played once starts from silence and returns to it, so its ends must lie near
        // zero. A loop may begin in mid-wave; its join is tested separately.
        if (!c.loop) {
            EXPECT_LT(std::fabs(x.front()), 0.01f) << c.name << " starts with a click";
            EXPECT_LT(std::fabs(x.back()), 0.01f) << c.name << " ends with a click";
        }
    }
    EXPECT_FALSE(engine.log().contains(LogLevel::Error, "")) << "no clip failed to load";
}

TEST(GeneratedLoops, LoopsJoinWithoutAClickOrAChangeOfLevel) {
    for (const ClipCase& c : kClips) {
        if (!c.loop) continue;
        int rate = 0;
        auto x = monoSamples(c.name, &rate);
        ASSERT_GT(x.size(), 1000u);
        // The step across the seam, against the steps inside: the seam must not stand out.
        auto curvature = [&](size_t i) {  // i-1, i, i+1 taken round the loop
            size_t n = x.size();
            // The second difference is zero on a straight line and large at a jump or a kink.
            // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at i
            // = 0.
            return std::fabs(x[(i + n - 1) % n] - 2 * x[i] + x[(i + 1) % n]);
        };
        std::vector<float> inside;
        for (size_t i = 1; i + 1 < x.size(); ++i) inside.push_back(curvature(i));
        std::sort(inside.begin(), inside.end());
        // The 99.9th percentile stands for the sharpest bends the sound normally has, without
        // letting a few extreme ones set the limit. In one second at 44100 Hz about 44 values lie
        // above it.
        float typicalLarge = inside[inside.size() * 999 / 1000];
        // Both samples that touch the seam are tested. The added 1e-4, about three 16-bit steps,
        // keeps rounding from failing a very smooth loop.
        EXPECT_LE(std::max(curvature(0), curvature(x.size() - 1)), typicalLarge * 1.5f + 1e-4f) << c.name;

        if (!c.steady) continue;
        auto window = static_cast<size_t>(0.05 * rate);
        double head = rms(std::span(x).first(window)), tail = rms(std::span(x).last(window));
        // Larger over smaller catches a jump in either direction; 2.5 is about 8 dB between the
        // first and last 50 ms.
        EXPECT_LT(std::max(head, tail) / std::min(head, tail), 2.5) << c.name << ": level jumps at the seam";
    }
}

TEST(GeneratedPitch, TonesSoundAtTheFrequenciesTheyAreMadeAt) {
    int rate = 0;
    auto beep = monoSamples("countdown_beep", &rate);
    // Only the first tenth of a second is measured, the shortest length the table allows this
    // clip.
    EXPECT_NEAR(strongestBetween(std::span(beep).first(rate / 10), rate, 200, 4000, 2), 1000, 4);

    auto horn = monoSamples("horn", &rate);
    // A quarter of a second, starting 0.1 s in to pass the attack, resolves about 4 Hz, enough to
    // keep the two tones apart.
    auto body = std::span(horn).subspan(rate / 10, rate / 4);
    double low = strongestBetween(body, rate, 380, 460), high = strongestBetween(body, rate, 480, 560);
    EXPECT_NEAR(low, 410, 4);
    EXPECT_NEAR(high, 515, 4);
    // 462 Hz lies midway between the two tones, where a band of noise would be about as strong as
    // at the tones.
    EXPECT_GT(levelAt(body, rate, low), 5 * levelAt(body, rate, 462)) << "two tones, not a noise band";

    // The wail sweeps its whole range and back within one loop.
    auto wail = monoSamples("siren", &rate);
    double lowest = 1e9, highest = 0;
    // A 50 ms window every 100 ms is short enough for the pitch to hold nearly still inside it.
    // The condition keeps the last window within the clip. Such a window resolves only about 20
    // Hz, hence the wide tolerances below.
    for (size_t at = 0; at + rate / 20 < wail.size(); at += rate / 10) {
        double f = strongestBetween(std::span(wail).subspan(at, rate / 20), rate, 500, 1700, 10);
        lowest = std::min(lowest, f), highest = std::max(highest, f);
    }
    EXPECT_NEAR(lowest, 640, 40);
    EXPECT_NEAR(highest, 1480, 40);
}

TEST(GeneratedPitch, EngineLoopsFireAtTheirRevsAndThrottleChangesTheTone) {
    struct EnginePair {
        const char* on;
        const char* off;
        double rpm;
    };
    for (const EnginePair& e :
         {EnginePair{"engine_low_on", "engine_low_off", 1800}, EnginePair{"engine_high_on", "engine_high_off", 5400}}) {
        // 1800 rpm is 30 turns a second and gives 120 Hz; 5400 rpm gives 360 Hz.
        double firing = e.rpm / 60 * 4;  // a V8 fires four times a revolution
        int rate = 0;
        auto on = monoSamples(e.on, &rate);
        // No rate is read here: the off clip is measured with the on clip's rate, so the two must
        // share one.
        auto off = monoSamples(e.off);
        for (auto* x : {&on, &off}) {
            // One and a half times the firing rate falls halfway between the note and its second
            // harmonic, 180 Hz for a note of 120, where a clean engine tone has little.
            double f = levelAt(*x, rate, firing), between = levelAt(*x, rate, firing * 1.5);
            EXPECT_GT(f, 3 * between) << e.on << ": the firing rate is the engine's note";
        }
        EXPECT_GT(rms(on), 1.5 * rms(off)) << e.on << ": on throttle is the louder";
        auto brightness = [&](const std::vector<float>& x) {
            return levelAt(x, rate, firing * 6) + levelAt(x, rate, firing * 8) + levelAt(x, rate, firing * 10);
        };
        // Dividing by the rms takes out the loudness difference tested above, so this compares
        // only the share of upper harmonics.
        EXPECT_GT(brightness(on) / rms(on), 2 * brightness(off) / rms(off)) << e.on << ": off throttle is muffled";
    }
}

TEST(GeneratedRadio, ChatterComesThroughANarrowBand) {
    int rate = 0;
    auto x = monoSamples("radio_chatter", &rate);
    double band = 0, outside = 0;
    // Five frequencies on each side keep the two sums comparable. The highest, 9000 Hz, is still
    // below half of 22050, the lower rate a clip may have.
    for (double f : {600.0, 900.0, 1300.0, 1800.0, 2200.0}) band += levelAt(x, rate, f);
    for (double f : {80.0, 120.0, 160.0, 7000.0, 9000.0}) outside += levelAt(x, rate, f);
    EXPECT_GT(band, 5 * outside);
}

// A file that cannot be opened gives an empty string, so callers must check for that before they
// compare.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedReproducibility, TheSynthesiserWritesTheSameBytesAsTheBuildDid) {
    fs::path dir = fs::temp_directory_path() / ("ic_sfx_" + std::to_string(::getpid()));
    // The quotes keep paths with spaces whole when the shell splits the command.
    std::string cmd = std::string("\"") + IC_SFX_SYNTH + "\" --out \"" + dir.string() + "\"";
    if (std::string_view(IC_SFX_VOICE).size()) cmd += std::string(" --voice \"") + IC_SFX_VOICE + "\"";
    // Only standard output is discarded, so the synthesiser's error messages still reach the test
    // log.
    ASSERT_EQ(std::system((cmd + " > /dev/null").c_str()), 0) << cmd;
    for (const ClipCase& c : kClips) {
        std::string file = std::string(c.name) + ".wav";
        std::string again = slurp(dir / file);
        // Without this check, a clip absent from both directories would compare equal as two empty
        // strings.
        ASSERT_FALSE(again.empty()) << file;
        EXPECT_EQ(again, slurp(fs::path(defaultSoundDir()) / file)) << file;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ic::test
