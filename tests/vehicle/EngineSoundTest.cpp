// The engine's sound through the offline mixer: heard while driving, pitched by the revs
// within the car's bounds, and silent when the game sets all four bounds to 0.

#include "VehicleFixture.h"

#include "platform/audio/Audio.h"

#include <cmath>

using namespace ic;
using namespace ic::test;

namespace {

// Root mean square, a measure of loudness that ignores sign: samples 0.5 and -0.5 give 0.5, where
// a plain average would give 0.
double rms(const std::vector<float>& x) {
    // An empty capture counts as silence and avoids dividing by zero.
    if (x.empty()) return 0;
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(x.size()));
}

class EngineSound : public ::testing::Test {
protected:
    DriveWorld w;
    // Added while the fixture is constructed, before SetUp spawns the car: a car in an engine
    // without audio gets no sources.
    AudioService& audio = w.engine.addService(
        std::make_unique<AudioService>(w.engine, AudioConfig{.forceLoopback = true}));
    CarController* car = nullptr;

    void SetUp() override {
        car = &w.spawnCar({}, 180);
        // The listener rides just behind the car, as the chase camera does.
        GameObject& ears = w.engine.createObject("ears", &car->gameObject());
        // As a child of the car the listener keeps its distance, about 6.3 m, so changes in
        // loudness come from the engine sound and not from the car driving away.
        ears.transform().setLocalPosition({0, 2, -6});
        audio.setListener(&ears);
        w.run(0.5);
        audio.setCapture(true);
    }
    double loudness(double seconds) {
        // Taking the capture empties it; the result is dropped so that only the sound of the
        // coming seconds is measured.
        audio.takeCapture();
        w.run(seconds);
        return rms(audio.takeCapture());
    }
    // Zeroes both ends of both ranges, since a minimum left above zero would keep the engine
    // audible or pitched.
    void silence() {
        car->maxEngineSoundVolume = car->minEngineSoundVolume = 0;
        car->maxEngineSoundPitch = car->minEngineSoundPitch = 0;
    }
};

TEST_F(EngineSound, PlaysFourEngineLoopsWhoseVolumesAndPitchesKeepToTheCarsBounds) {
    ASSERT_NE(car->sound(), nullptr);
    ASSERT_TRUE(car->sound()->active());
    int engineLoops = 0;
    for (auto& p : audio.playing())
        if (p.clip.rfind("engine_", 0) == 0 && p.loop) ++engineLoops;
    EXPECT_EQ(engineLoops, 4);

    w.axis("Vertical", 1);
    for (int i = 0; i < 200; ++i) {
        w.frame();
        for (int l = 0; l < 4; ++l) {
            // Only the upper bound is checked for volume: a single loop may fade below the car's
            // minimum while another takes over. Pitch is held at both ends.
            ASSERT_LE(car->sound()->layerVolume(l), car->maxEngineSoundVolume + 1e-4f);
            ASSERT_GE(car->sound()->layerPitch(l), car->minEngineSoundPitch - 1e-4f);
            ASSERT_LE(car->sound()->layerPitch(l), car->maxEngineSoundPitch + 1e-4f);
        }
    }
}

TEST_F(EngineSound, TheHighLoopsTakeOverAsTheRevsRise) {
    w.axis("Vertical", 1);
    w.run(0.2);
    const CarEngineSound& s = *car->sound();
    float lowAtLaunch = s.layerVolume(0), highAtLaunch = s.layerVolume(2);
    EXPECT_GT(lowAtLaunch, highAtLaunch);
    // Stops as soon as the revs pass 5500, so the layers are compared while the engine is still
    // revving high and not after an up-shift.
    w.run(30, [&] { return car->engineRpm() > 5500; });
    EXPECT_GT(s.layerVolume(2), s.layerVolume(0));
    EXPECT_GT(s.layerPitch(2), 1.0f);
}

TEST_F(EngineSound, IsSilentWhileTheGameHoldsItsBoundsAtZeroAndBackWithTheDrivingValues) {
    w.axis("Vertical", 1);
    double driving = loudness(1);
    EXPECT_GT(driving, 0.01);

    silence();
    // Lets the zero bounds reach the mixer before measuring; sound still at the old volume would
    // otherwise count towards the silent second.
    w.frame();
    double silent = loudness(1);
    EXPECT_LT(silent, 1e-4) << "the intro and the parking levels want no engine at all";
    EXPECT_FLOAT_EQ(car->sound()->totalVolume(), 0);

    // The end of the pursuit intro gives it the driving values.
    car->maxEngineSoundVolume = 0.502f;
    car->minEngineSoundVolume = 0.454f;
    car->maxEngineSoundPitch = 1.75f;
    car->minEngineSoundPitch = 0.75f;
    // The throttle has been held since the start, so restoring the bounds is enough to bring the
    // sound back. Half the first loudness suffices, as the car is now at other revs.
    EXPECT_GT(loudness(1), driving * 0.5);
}

TEST(EngineSoundSetUp, ACarInAnEngineWithoutAudioMakesNoSources) {
    DriveWorld w;
    auto& car = w.spawnCar({}, 180);
    w.run(0.5);
    // The sound object exists even without audio, so callers can query it; it just stays inactive
    // and adds no child object to the car.
    ASSERT_NE(car.sound(), nullptr);
    EXPECT_FALSE(car.sound()->active());
    EXPECT_EQ(car.gameObject().findChild("EngineSound"), nullptr);
}

}  // namespace
