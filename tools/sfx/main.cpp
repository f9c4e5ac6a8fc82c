// The sound synthesiser the build runs: writes every clip the game plays as a WAV file.
//
//   sfx_synth --out DIR [--voice DIR] [--list]
//
// --voice names a folder of spoken radio lines (radio_1.wav …) made by a speech synthesiser;
// without it the radio speaks in a synthetic mumble.

#include "Sounds.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>

int main(int argc, char** argv) {
    std::string outDir, voiceDir;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--list")
            list = true;
        else if (arg == "--out" && i + 1 < argc)
            outDir = argv[++i];
        else if (arg == "--voice" && i + 1 < argc)
            voiceDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s --out DIR [--voice DIR] [--list]\n", argv[0]);
            return 2;
        }
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "sfx_synth: --out is required\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);

    // The groups share nothing, so they are made side by side; the output does not depend on it.
    std::vector<std::function<std::vector<sfx::Clip>()>> groups = {sfx::engineSounds, sfx::streetSounds,
                                                                   sfx::interfaceSounds,
                                                                   [&] { return sfx::radioSounds(voiceDir); },
                                                                   sfx::musicSounds};
    std::vector<std::future<std::vector<sfx::Clip>>> running;
    for (auto& g : groups) running.push_back(std::async(std::launch::async, g));

    int failures = 0, clips = 0;
    double seconds = 0;
    for (auto& f : running) {
        for (const sfx::Clip& clip : f.get()) {
            auto path = (std::filesystem::path(outDir) / (clip.name + ".wav")).string();
            if (!sfx::writeWav(path, clip.samples, clip.rate)) {
                std::fprintf(stderr, "sfx_synth: cannot write %s\n", path.c_str());
                ++failures;
                continue;
            }
            ++clips;
            seconds += clip.seconds();
            if (list) std::printf("%-16s %6.2f s %s\n", clip.name.c_str(), clip.seconds(), clip.loop ? "loop" : "once");
        }
    }
    std::printf("sfx_synth: %d clips, %.1f s of sound, in %s\n", clips, seconds, outDir.c_str());
    return failures ? 1 : 0;
}
