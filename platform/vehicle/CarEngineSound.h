#pragma once
// The engine's voice: four looping clips (low and high revolutions, each on and off throttle)
// on a child of the car, cross-faded by engine speed and load. Each loop plays at the pitch
// that puts its recording at the engine's speed, kept within the car's minimum and maximum
// pitch; the volume runs from the minimum (idle, no load) to the maximum (high revs, full
// load). The game silences an engine by setting all four bounds to 0.

#include <array>
#include <cstdint>
#include <string>

namespace ic {

class AudioSource;
class Engine;
class GameObject;

struct EngineSoundLevels {
    float minVolume = 0, maxVolume = 0, minPitch = 0, maxPitch = 0;
};

class CarEngineSound {
public:
    struct Layer {
        const char* clip;
        float recordedRpm;
        bool onLoad;
    };
    // The generated loops and the engine speeds they were recorded at.
    static constexpr std::array<Layer, 4> kLayers{{{"engine_low_on", 1800, true},
                                                   {"engine_low_off", 1800, false},
                                                   {"engine_high_on", 5400, true},
                                                   {"engine_high_off", 5400, false}}};
    // Engine speeds between which the low loops hand over to the high ones.
    static constexpr float kBlendFrom = 2400, kBlendTo = 4600;

    // Makes the sources when the engine has an audio service; without one the sound is a no-op.
    explicit CarEngineSound(GameObject& car);

    // Once a frame: engine speed, load 0..1 (throttle), the engine's speed range and the car's
    // four bounds. `dt` smooths the load so that lifting off does not click.
    void update(float rpm, float load, float idleRpm, float maxRpm, const EngineSoundLevels& levels, float dt);
    void stop();

    // The sources exist (the engine had an audio service and the holder still lives).
    bool active() const;
    // The values last given to each layer, for tests and the automation view.
    float layerVolume(int i) const { return volumes_[static_cast<size_t>(i)]; }
    float layerPitch(int i) const { return pitches_[static_cast<size_t>(i)]; }
    // Loudness of the whole engine (the sum of the layers' volumes).
    float totalVolume() const;

private:
    // The holder is looked up by id each time: the sources die with the car's children, which
    // need not go in the same order as the controller that owns this.
    std::array<AudioSource*, 4> sources() const;
    Engine* engine_ = nullptr;
    uint64_t holderId_ = 0;
    std::array<float, 4> volumes_{};
    std::array<float, 4> pitches_{};
    float load_ = 0;
};

}  // namespace ic
