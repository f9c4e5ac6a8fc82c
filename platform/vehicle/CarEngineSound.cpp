/*
 * Plays an engine as looping recordings that all run at once and are mixed by revs and load. The
 * constructor creates one source per entry of kLayers on a child object of the car, and update()
 * then sets each source's volume and pitch. Sources and layers are paired by index, so their order
 * must match.
 */
#include "platform/vehicle/CarEngineSound.h"

#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"

#include <algorithm>
#include <cmath>

namespace ic {

CarEngineSound::CarEngineSound(GameObject& car) : engine_(&car.engine()) {
    if (!engine_->service<AudioService>()) return;
    GameObject& holder = engine_->createObject("EngineSound", &car);
    holderId_ = holder.id();
    for (const Layer& layer : kLayers) {
        auto& s = holder.addComponent<AudioSource>();
        s.loop = true;
        s.spatialBlend = 1;
        s.minDistance = 6;
        s.maxDistance = 180;
        s.volume = 0;
        // A clip that fails to load still leaves its source in place, which keeps the later
        // indices aligned.
        if (s.setClip(layer.clip)) s.play();
    }
}

// Looks the holder up by id each time, so a destroyed holder yields null entries instead of
// dangling pointers.
std::array<AudioSource*, 4> CarEngineSound::sources() const {
    std::array<AudioSource*, 4> out{};
    if (!holderId_) return out;
    GameObject* holder = engine_->findById(holderId_);
    if (!holder) return out;
    auto found = holder->getComponents<AudioSource>();
    for (size_t i = 0; i < out.size() && i < found.size(); ++i) out[i] = found[i];
    return out;
}

bool CarEngineSound::active() const { return sources()[0] != nullptr; }

void CarEngineSound::update(float rpm, float load, float idleRpm, float maxRpm, const EngineSoundLevels& lv, float dt) {
    load = std::clamp(load, 0.0f, 1.0f);
    // About a tenth of a second from one load to the other.
    float k = dt > 0 ? std::min(1.0f, dt * 10.0f) : 1.0f;
    // At dt 0.02, k is 0.2: a load going from 0 to 1 reads 0.2, then 0.36.
    load_ += (load - load_) * k;

    float span = std::max(1.0f, maxRpm - idleRpm);
    float revs = std::clamp((rpm - idleRpm) / span, 0.0f, 1.0f);
    float high = std::clamp((rpm - kBlendFrom) / (kBlendTo - kBlendFrom), 0.0f, 1.0f);
    // Smoothstep: 0.25 becomes about 0.16 and 0.5 stays 0.5, so the blend starts and ends gently.
    high = high * high * (3 - 2 * high);
    float loVol = std::min(lv.minVolume, lv.maxVolume), hiVol = std::max(lv.minVolume, lv.maxVolume);
    float loPitch = std::min(lv.minPitch, lv.maxPitch), hiPitch = std::max(lv.minPitch, lv.maxPitch);
    // Revs and load count half each: volumes 0.45 to 0.5 with revs 0.5 and load 1 give 0.4875.
    float master = loVol + (hiVol - loVol) * (0.5f * revs + 0.5f * load_);

    auto srcs = sources();
    for (size_t i = 0; i < kLayers.size(); ++i) {
        const Layer& layer = kLayers[i];
        float byRevs = layer.recordedRpm < kBlendTo ? 1 - high : high;
        float byLoad = layer.onLoad ? load_ : 1 - load_;
        // Equal-power cross-fades keep the loudness even through the hand-overs.
        volumes_[i] = master * std::sqrt(byRevs * byLoad);
        // The pitch is 1 at the speed the layer was recorded at.
        pitches_[i] = std::clamp(rpm / layer.recordedRpm, loPitch, hiPitch);
        if (AudioSource* s = srcs[i]) {
            s->volume = volumes_[i];
            // A silenced engine may have a pitch bound of 0, which no mixer plays.
            s->pitch = std::clamp(pitches_[i], 0.05f, 4.0f);
        }
    }
}

// update() does not call play() again after this.
void CarEngineSound::stop() {
    for (auto* s : sources())
        if (s) s->stop();
}

// Sums the volumes last computed by update(), which are filled in even without sources.
float CarEngineSound::totalVolume() const {
    float sum = 0;
    for (float v : volumes_) sum += v;
    return sum;
}

}  // namespace ic
