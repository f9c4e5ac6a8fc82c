// What a source sounds like once mixed: pitch, distance, direction, Doppler, volume.

#include "AudioTestSupport.h"

namespace ic::test {
namespace {

// Moves its object at a constant velocity in real (unscaled) time.
class Mover : public Component {
    IC_COMPONENT(Mover)
public:
    Vec3 velocity{};
    // Uses unscaled time so that the distance covered per real second equals the velocity,
    // whatever the time scale.
    void update() override { transform().translate(velocity * engine().time().unscaledDeltaTime()); }
};

using SourceSound = LoopbackTest;

// The mixer eases every level change in over one mixing block (up to 2048 samples) rather than
// clicking; measure after it.
constexpr double kSettle = 0.05;
// Three frames of 1/60 s are the same 0.05 s, for tests that advance with runFrames instead of
// rendering directly.
constexpr int kSettleFrames = 3;

struct PitchCase {
    float pitch;
    double expectedHz;
};
class PitchSound : public LoopbackTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(PitchSound, LoopingToneIsHeardAtClipFrequencyTimesPitch) {
    auto& s = makeSource("speaker");
    s.pitch = GetParam().pitch;
    s.play();
    auto left = channel(audio.renderLoopback(1.5), 0);
    // Drops the first 0.1 s, where the level is still easing in, and measures the frequency on the
    // rest.
    double hz = toneFrequency(std::span(left).subspan(kRate / 10), kRate);
    // Half a percent either way, so 440 Hz may be off by 2.2 Hz.
    EXPECT_NEAR(hz, GetParam().expectedHz, GetParam().expectedHz * 0.005);
    EXPECT_TRUE(s.isPlaying()) << "a looping source keeps playing past its clip's end";
}

INSTANTIATE_TEST_SUITE_P(Pitches, PitchSound,
                         ::testing::Values(PitchCase{1.0f, 440}, PitchCase{1.5f, 660}, PitchCase{0.5f, 220}));

// Levels of one fixed 3D source placed at several distances, one engine per case.
struct DistanceCase {
    const char* what;
    Rolloff rolloff;
    float distance;
    float minDistance, maxDistance;
    // Zero is a special case: the test then demands silence instead of comparing a ratio.
    double expectedGain;  // against the same source at the listener
};
class DistanceSound : public LoopbackTest, public ::testing::WithParamInterface<DistanceCase> {
protected:
    // Plays a fresh source at the given distance straight ahead of the origin, where the listener
    // is when none is set, and returns its level. Both measurements of a case go through here, so
    // clip and settings cancel out in the ratio.
    double levelAt(float distance) {
        const DistanceCase& c = GetParam();
        auto& s = makeSource("emitter", {0, 0, distance});
        s.spatialBlend = 1;
        s.rolloff = c.rolloff;
        s.minDistance = c.minDistance;
        s.maxDistance = c.maxDistance;
        s.play();
        double level = rms(audio.renderLoopback(0.25));
        s.stop();
        // Removed at once, because no engine frame runs between two measurements and a leftover
        // source could still be around for the next one.
        engine.destroyImmediate(s.gameObject());
        return level;
    }
};

TEST_P(DistanceSound, LoudnessFollowsTheRolloffAndStopsAtTheFarDistance) {
    const DistanceCase& c = GetParam();
    double reference = levelAt(0.0f);
    // Guards the division below: against a silent reference the ratio would mean nothing.
    ASSERT_GT(reference, 0.05);
    double level = levelAt(c.distance);
    if (c.expectedGain == 0)
        EXPECT_LT(level, 1e-6) << c.what;
    else
        EXPECT_NEAR(level / reference, c.expectedGain, 0.02) << c.what;
}

// Inverse gain is near distance over distance, so 1/4 = 0.25. At 19.5 m with limits 10 and 20, the
// fade covers the last tenth of that 10 m span, from 19 to 20, which leaves half of 10/19.5, about
// 0.26. Linear gain at 30 m between 10 and 50 is (50 - 30) / 40 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Rules, DistanceSound,
    ::testing::Values(DistanceCase{"inside the near distance", Rolloff::Inverse, 0.8f, 1, 100, 1.0},
                      DistanceCase{"inverse: four times as far, a quarter", Rolloff::Inverse, 4, 1, 100, 0.25},
                      DistanceCase{"inverse: beyond the far distance", Rolloff::Inverse, 101, 1, 100, 0.0},
                      DistanceCase{"inverse: fades out over the last tenth", Rolloff::Inverse, 19.5f, 10, 20,
                                   (10 / 19.5) * 0.5},
                      DistanceCase{"linear: half way", Rolloff::Linear, 30, 10, 50, 0.5},
                      DistanceCase{"linear: beyond the far distance", Rolloff::Linear, 60, 10, 50, 0.0}));

TEST_F(SourceSound, TwoDSourceIgnoresDistanceAndPartBlendKeepsSomeOfIt) {
    auto& flat = makeSource("music", {0, 0, 1000});
    flat.maxDistance = 10;
    flat.spatialBlend = 0;
    flat.play();
    double full = rms(audio.renderLoopback(0.25));
    EXPECT_GT(full, 0.05) << "a 2D source is heard at full volume beyond its far distance";

    // The source is far beyond its 10 m limit, so the 3D half contributes nothing and the 2D half
    // stays at full level: 0.5 in total.
    flat.spatialBlend = 0.5f;  // half of it fades out with distance
    // Rendered and thrown away, so the measurement starts after the level change has eased in.
    audio.renderLoopback(kSettle);
    EXPECT_NEAR(rms(audio.renderLoopback(0.25)) / full, 0.5, 0.01);
}

TEST_F(SourceSound, DirectionPansAndFollowsTheListenersTurn) {
    auto& camera = engine.createObject("camera");
    audio.setListener(&camera);
    auto& s = makeSource("on_the_right", {10, 0, 0});
    s.spatialBlend = 1;
    // Larger than the 10 m to the source, so distance does not lower the level and only direction
    // is measured.
    s.minDistance = 20;
    s.play();
    // The listener's pose and the source's direction are brought up to date by a frame, so one
    // runs after each change before rendering.
    engine.frame(1.0 / 60);
    audio.renderLoopback(kSettle);
    auto out = audio.renderLoopback(0.25);
    EXPECT_GT(rms(channel(out, 1)), 2 * rms(channel(out, 0))) << "+X is the listener's right";

    camera.transform().setEulerAngles({0, 180, 0});  // turn round: the source is now on the left
    engine.frame(1.0 / 60);
    audio.renderLoopback(kSettle);
    out = audio.renderLoopback(0.25);
    EXPECT_GT(rms(channel(out, 0)), 2 * rms(channel(out, 1)));

    s.spatialBlend = 0;
    engine.frame(1.0 / 60);
    audio.renderLoopback(kSettle);
    out = audio.renderLoopback(0.25);
    EXPECT_NEAR(rms(channel(out, 0)), rms(channel(out, 1)), 1e-4) << "2D sources sit in the middle";
}

struct DopplerCase {
    const char* what;
    Vec3 sourceVelocity, listenerVelocity;
    // Scales the speeds that go into the shift; 0 turns the effect off.
    float dopplerLevel;
    double expectedHz;
};
class DopplerSound : public LoopbackTest, public ::testing::WithParamInterface<DopplerCase> {};

TEST_P(DopplerSound, MotionAlongTheLineOfSightShiftsThePitch) {
    const DopplerCase& c = GetParam();
    auto& camera = engine.createObject("camera");
    camera.addComponent<Mover>().velocity = c.listenerVelocity;
    audio.setListener(&camera);
    // The camera starts at the origin, so a negative Z velocity brings the source closer and a
    // positive one takes it away.
    auto& s = makeSource("car", {0, 0, 100});
    s.gameObject().addComponent<Mover>().velocity = c.sourceVelocity;
    s.spatialBlend = 1;
    s.minDistance = 500;  // keep the level steady: only the pitch is under test
    s.maxDistance = 1000;
    s.dopplerLevel = c.dopplerLevel;
    s.play();
    runFrames(6);  // motion is measured from the second frame on
    // Half a second of sound. At 30 m/s the source covers 18 m in all 36 frames, so it never
    // reaches the listener and the shift keeps its sign.
    auto left = channel(runFrames(30), 0);
    EXPECT_NEAR(toneFrequency(left, kRate), c.expectedHz, c.expectedHz * 0.01) << c.what;
}

constexpr double kC = kSpeedOfSound;
// A moving source changes the divisor and a moving listener the numerator, so the same 30 m/s
// gives slightly different pitches. At level 2, 15 m/s counts as 30, hence the same expected value
// as in the first case.
INSTANTIATE_TEST_SUITE_P(
    Motions, DopplerSound,
    ::testing::Values(
        DopplerCase{"source approaching at 30 m/s", {0, 0, -30}, {}, 1, 440 * kC / (kC - 30)},
        DopplerCase{"source receding at 30 m/s", {0, 0, 30}, {}, 1, 440 * kC / (kC + 30)},
        DopplerCase{"listener approaching at 30 m/s", {}, {0, 0, 30}, 1, 440 * (kC + 30) / kC},
        DopplerCase{"crossing sideways: no shift", {30, 0, 0}, {}, 1, 440},
        DopplerCase{"Doppler level 0", {0, 0, -30}, {}, 0, 440},
        DopplerCase{"Doppler level 2 doubles the speed heard", {0, 0, -15}, {}, 2, 440 * kC / (kC - 30)}));

TEST_F(SourceSound, TeleportCarriesNoDoppler) {
    auto& s = makeSource("respawned", {0, 0, 10});
    s.spatialBlend = 1;
    // Covers both 10 m and 200 m, so the jump does not change the level and only the pitch could
    // react.
    s.minDistance = 500;
    s.play();
    // Motion must already be measured before the jump, or a missing shift would prove nothing.
    runFrames(3);
    // Taken as motion, this would be 190 * 60 = 11400 m/s, far above the speed of sound, so it has
    // to count as a jump.
    s.transform().setPosition({0, 0, 200});  // 190 m in one frame
    auto left = channel(runFrames(1), 0);
    // One frame holds only about seven cycles of 440 Hz, so the frequency is less exact and the
    // tolerance is a fixed 5 Hz.
    EXPECT_NEAR(toneFrequency(left, kRate), 440, 5);
}

TEST_F(SourceSound, GlobalVolumeScalesEverythingAndZeroSilences) {
    auto& s = makeSource("speaker");
    s.play();
    double full = rms(runFrames(10));
    engine.setGlobalVolume(0.5f);
    // Skips the easing, which would otherwise mix the old level into the measurement.
    runFrames(kSettleFrames);
    EXPECT_NEAR(rms(runFrames(10)) / full, 0.5, 0.01);
    engine.setGlobalVolume(0);
    runFrames(kSettleFrames);
    EXPECT_LT(rms(runFrames(10)), 1e-6);
    EXPECT_TRUE(s.isPlaying()) << "muted is not stopped";
    EXPECT_EQ(audio.describe()["volume"], 0.0);
}

TEST_F(SourceSound, SourceVolumeScalesItsLevel) {
    auto& s = makeSource("speaker");
    s.play();
    double full = rms(audio.renderLoopback(0.2));
    s.volume = 0.25f;
    runFrames(kSettleFrames);
    // Compared with the same source at its starting volume, so the clip's own loudness drops out
    // and only the factor 0.25 remains.
    EXPECT_NEAR(rms(runFrames(6)) / full, 0.25, 0.01);
}

}  // namespace
}  // namespace ic::test
