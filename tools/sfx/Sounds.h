#pragma once
// Every clip the game plays, grouped by where they are heard. Each group is independent, so
// the synthesiser builds them side by side.

#include "Synth.h"

#include <string>
#include <vector>

namespace sfx {

// engine_low_on, engine_low_off, engine_high_on, engine_high_off.
std::vector<Clip> engineSounds();
// skid, horn, siren, siren_yelp, explosion.
std::vector<Clip> streetSounds();
// button_click, error, unlock, pickup, countdown_beep, busted, typing.
std::vector<Clip> interfaceSounds();
// radio_1 … radio_4 and radio_chatter, from the speech files in `voiceDir` (radio_N.wav) when
// there are any, else from a synthetic mumble.
std::vector<Clip> radioSounds(const std::string& voiceDir);
// music.
std::vector<Clip> musicSounds();

// The revolutions the engine loops were made at, for the game's pitch = rpm / recorded rpm.
constexpr double kEngineLowRpm = 1800;
constexpr double kEngineHighRpm = 5400;

}  // namespace sfx
