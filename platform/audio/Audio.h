#pragma once
// Sound for the game: the audio service (mixer, clip cache, listener, global volume), clips and
// the AudioSource component.
//
//   auto& audio = engine.addService(std::make_unique<ic::AudioService>(engine, config));
//   audio.setListener(&camera);
//   auto& siren = car.addComponent<ic::AudioSource>();
//   siren.setClip("siren"); siren.loop = true; siren.spatialBlend = 1; siren.play();

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ClipDecoder.h"
#include "platform/audio/Spatial.h"
