// The service's side: backends, the life of sources, what the automation interface reports,
// and bad clips.

#include "AudioTestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace ic::test {
namespace {

using Lifecycle = LoopbackTest;
using Report = LoopbackTest;
using BadClips = LoopbackTest;

TEST_F(Lifecycle, NonLoopingClipEndsOnTimeAndPositionAdvancesLikeRealTime) {
    auto& s = makeSource("bell", {}, false);
    s.play();
    runFrames(18);  // 0.3 s
    // The tolerance is a little over one frame (about 0.017 s), because positions are compared
    // after whole frames.
    EXPECT_NEAR(s.time(), 0.3, 0.02);
    runFrames(48);  // past the clip's 1 s
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(audio.playing().empty());
    // Silence in the output shows that the voice really stopped, not just that the source reports
    // so.
    EXPECT_LT(rms(runFrames(6)), 1e-6);
}

// Frames that nobody captures are not mixed, yet every play position moves on as if they were:
// a clip still ends on time, a loop wraps at its pitch, and a mix asked for later starts there.
TEST_F(Lifecycle, UnheardFramesMovePlayPositionsOnWithoutMixing) {
    // The two sources cover both endings: the bell must stop by itself, and the double-speed loop
    // must wrap.
    auto& bell = makeSource("bell", {}, false);
    auto& fast = makeSource("fast", {}, true);
    fast.pitch = 2;
    bell.play();
    fast.play();
    // Calls engine.frame directly instead of runFrames, because runFrames captures the output and
    // would cause mixing.
    for (int i = 0; i < 18; ++i) engine.frame(1.0 / 60);  // 0.3 s
    EXPECT_NEAR(bell.time(), 0.3, 0.02);
    EXPECT_NEAR(fast.time(), 0.6, 0.03);
    for (int i = 0; i < 48; ++i) engine.frame(1.0 / 60);  // 1.1 s in all
    EXPECT_FALSE(bell.isPlaying());
    EXPECT_TRUE(fast.isPlaying());
    // 66 frames are 1.1 s, which at pitch 2 is 2.2 s of clip; after two full passes of the 1 s
    // clip, 0.2 s remain.
    EXPECT_NEAR(fast.time(), 0.2, 0.04) << "the loop wrapped after 0.5 s of its clip";
    ASSERT_EQ(audio.playing().size(), 1u);
    EXPECT_EQ(audio.playing()[0].object, "fast");
    EXPECT_GT(rms(audio.renderLoopback(0.1)), 0.05) << "asked for, the mix is there";
}

TEST_F(Lifecycle, PlayFromASetTimeAndSeekWhilePlaying) {
    auto& s = makeSource("bell", {}, false);
    // A time set before play is kept as the starting point: 0.75 plus 12 frames (0.2 s) gives
    // 0.95.
    s.setTime(0.75);
    s.play();
    runFrames(12);
    EXPECT_NEAR(s.time(), 0.95, 0.02);
    s.setTime(0.1);
    EXPECT_NEAR(s.time(), 0.1, 0.01);
    // Another 0.5 s takes it from 0.1 to about 0.6. Without the seek it would have gone from 0.95
    // past the clip's end and stopped.
    runFrames(30);
    EXPECT_TRUE(s.isPlaying()) << "the seek back gave it more to play";
}

TEST_F(Lifecycle, PauseHoldsThePositionAndUnPauseResumes) {
    auto& s = makeSource("bell", {}, false);
    s.play();
    runFrames(12);
    s.pause();
    // Read after the pause, so it is the exact position that the silent frames must not move and
    // that unPause continues from.
    double held = s.time();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(s.isPaused());
    EXPECT_LT(rms(runFrames(12)), 1e-6);
    EXPECT_NEAR(s.time(), held, 1e-3);
    EXPECT_TRUE(audio.playing().empty()) << "paused sources are not reported as playing";
    s.unPause();
    runFrames(6);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), held + 0.1, 0.02);
}

TEST_F(Lifecycle, DisablingDestroyingOrDeactivatingStopsTheSound) {
    auto& a = makeSource("disabled");
    auto& b = makeSource("destroyed");
    auto& c = makeSource("deactivated");
    for (auto* s : {&a, &b, &c}) s->play();
    runFrames(2);
    ASSERT_EQ(audio.playing().size(), 3u);

    a.setEnabled(false);
    // The source behind b goes away with its object, so b is not used after this; only a and c are
    // asked for their state below.
    engine.destroy(b.gameObject());
    c.gameObject().setActive(false);
    // Frames run before the checks so that the destruction has taken effect.
    runFrames(2);
    EXPECT_TRUE(audio.playing().empty());
    EXPECT_FALSE(a.isPlaying());
    EXPECT_FALSE(c.isPlaying());
    EXPECT_LT(rms(runFrames(6)), 1e-6);

    a.play();  // a disabled source cannot be started
    EXPECT_FALSE(a.isPlaying());
}

TEST_F(Lifecycle, PlayOnAwakeStartsAtStartAndAgainOnReEnable) {
    auto& o = engine.createObject("siren_car");
    auto& s = o.addComponent<AudioSource>();
    s.setClip(tone);  // fields set after the component was added still count
    s.loop = true;
    s.playOnAwake = true;
    // Adding the component does not start it. Playback waits for the first frame, which is why the
    // fields set above still count.
    EXPECT_FALSE(s.isPlaying());
    runFrames(1);
    EXPECT_TRUE(s.isPlaying());
    o.setActive(false);
    runFrames(1);
    o.setActive(true);
    // No frame is needed this time: once the component has started, activating its object plays
    // the clip at once.
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(Lifecycle, OneShotsPlayOverTheMainClipAndTidyUpWhenDone) {
    auto blip = audio.createClip("blip", sineCycles(880, 0.1), kRate);
    auto& s = makeSource("dashboard");
    s.play();
    s.playOneShot(blip, 0.5f);
    s.playOneShot(blip, 0.5f);
    auto list = audio.playing();
    // One source yields three entries, its main clip first and then the one-shots in the order
    // they were started.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].clip, "tone440");
    EXPECT_EQ(list[1].clip, "blip");
    // The source loops by default here, but a one-shot does not take that over, or it would never
    // leave the list.
    EXPECT_FALSE(list[1].loop);
    EXPECT_FLOAT_EQ(list[1].volume, 0.5f);
    // 0.2 s is twice the blip's length, so both one-shots are over while the looping main clip
    // goes on.
    runFrames(12);
    ASSERT_EQ(audio.playing().size(), 1u) << "finished one-shots leave the list";

    s.playOneShot(blip);
    s.stop();
    EXPECT_TRUE(audio.playing().empty()) << "stop also ends one-shots";
}

TEST_F(Lifecycle, ManySourcesBeyondTheMixersVoicesStillCountAsPlaying) {
    std::vector<AudioSource*> crowd;
    // More sources than the mixer has voices for. Those left without one are inaudible, but their
    // state must stay the same as if they were heard.
    for (int i = 0; i < 260; ++i) {
        crowd.push_back(&makeSource("crowd"));
        crowd.back()->play();
    }
    runFrames(2);
    EXPECT_EQ(audio.playing().size(), 260u);
    EXPECT_TRUE(engine.log().contains(LogLevel::Warning, "out of mixer voices"));
    for (auto* s : crowd) engine.destroy(s->gameObject());
    // Lets the destroyed sources go and hand back their voices before the new one asks for one.
    runFrames(1);
    auto& late = makeSource("late");
    late.play();
    // Checks the sound and not the playing list, since a source without a voice would be listed
    // too.
    EXPECT_GT(rms(audio.renderLoopback(0.1)), 0.05) << "freed voices are used again";
}

TEST_F(Lifecycle, ListenerThatIsDestroyedFallsBackToTheOrigin) {
    auto& camera = engine.createObject("camera");
    camera.transform().setPosition({0, 0, 1000});
    // The source stays at the origin with a far distance of 50 m, so it is silent from the camera
    // and audible from the fallback position. The two levels show which listener is in use.
    audio.setListener(&camera);
    auto& s = makeSource("origin_source");
    s.spatialBlend = 1;
    s.maxDistance = 50;
    s.play();
    runFrames(2);
    EXPECT_LT(rms(runFrames(3)), 1e-6) << "1 km from the camera";
    engine.destroy(camera);
    runFrames(2);
    EXPECT_EQ(audio.listener(), nullptr);
    EXPECT_GT(rms(runFrames(3)), 0.05);
}

TEST_F(Report, PlayingListAndObjectInspectionCarryTheSourceSettings) {
    auto& s = makeSource("hd_siren");
    s.volume = 0.8f;
    s.pitch = 1.25f;
    s.play();
    auto& quiet = makeSource("not_started");
    (void)quiet;
    // Global volume is reported separately: the entry below still carries the source's own 0.8,
    // not 0.8 times 0.6.
    engine.setGlobalVolume(0.6f);

    nlohmann::json answer = audio.describe();
    EXPECT_FLOAT_EQ(answer["volume"].get<float>(), 0.6f);
    // The source that was never started must not appear in the list.
    ASSERT_EQ(answer["playing"].size(), 1u);
    nlohmann::json entry = answer["playing"][0];
    EXPECT_EQ(entry["object"], "hd_siren");
    EXPECT_EQ(entry["clip"], "tone440");
    EXPECT_FLOAT_EQ(entry["volume"].get<float>(), 0.8f);
    EXPECT_FLOAT_EQ(entry["pitch"].get<float>(), 1.25f);
    EXPECT_EQ(entry["loop"], true);

    nlohmann::json inspected;
    s.inspect(inspected);
    EXPECT_EQ(inspected["audio"]["clip"], "tone440");
    EXPECT_EQ(inspected["audio"]["playing"], true);
    // Stops the source by method name, as the automation interface does; true means that the name
    // was recognised.
    EXPECT_TRUE(s.invoke("stop"));
    s.inspect(inspected);
    EXPECT_EQ(inspected["audio"]["playing"], false);
}

TEST(AudioBackends, SilentBackendCountsPlayTimeSoTheReportMatchesARealMixer) {
    EngineConfig ec;
    ec.logToStderr = false;
    Engine engine(ec);
    AudioConfig ac;
    // Forces the backend without a mixer, so the result does not depend on the machine's audio
    // devices.
    ac.forceSilent = true;
    auto& audio = engine.addService(std::make_unique<AudioService>(engine, ac));
    EXPECT_EQ(audio.backend(), AudioBackend::Silent);
    auto clip = audio.createClip("half_second", sineCycles(440, 0.5), kRate);
    auto& s = engine.createObject("radio").addComponent<AudioSource>();
    s.setClip(clip);
    s.pitch = 2;  // plays in a quarter of a second
    s.play();
    for (int i = 0; i < 12; ++i) engine.frame(1.0 / 60);
    EXPECT_TRUE(s.isPlaying());
    // 12 frames are 0.2 s, or 0.4 s of clip at pitch 2. Four more bring it to about 0.53 s, past
    // the clip's 0.5 s, so it ends.
    EXPECT_NEAR(s.time(), 0.4, 0.02);
    for (int i = 0; i < 4; ++i) engine.frame(1.0 / 60);
    EXPECT_FALSE(s.isPlaying());
    // With no mixer there is nothing to capture, so the result is empty rather than a block of
    // zeros.
    EXPECT_TRUE(audio.renderLoopback(0.1).empty());
}

TEST(AudioBackends, TwoEnginesMixApart) {
    EngineConfig ec;
    ec.logToStderr = false;
    AudioConfig ac;
    ac.forceLoopback = true;
    Engine loud(ec), still(ec);
    auto& loudAudio = loud.addService(std::make_unique<AudioService>(loud, ac));
    auto& stillAudio = still.addService(std::make_unique<AudioService>(still, ac));
    auto& s = loud.createObject("speaker").addComponent<AudioSource>();
    s.setClip(loudAudio.createClip("tone", sineCycles(440, 1.0), kRate));
    s.loop = true;
    s.play();
    // Creating the second engine's clip switches the current mixer context on the way.
    stillAudio.createClip("other", sineCycles(220, 1.0), kRate);
    // The quiet engine is rendered first, then the loud one, so each render has to select its own
    // context. If they shared one, the tone would show up here.
    EXPECT_LT(rms(stillAudio.renderLoopback(0.2)), 1e-6);
    EXPECT_GT(rms(loudAudio.renderLoopback(0.2)), 0.05);
    EXPECT_TRUE(stillAudio.playing().empty());
}

TEST_F(BadClips, MissingClipLogsAnErrorAndTheSourcePlaysNothing) {
    auto& o = engine.createObject("cop_car");
    auto& s = o.addComponent<AudioSource>();
    EXPECT_FALSE(s.setClip("no_such_clip"));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no_such_clip"));
    EXPECT_EQ(s.clip(), nullptr);
    // Playing without a clip must be harmless: no sound, no list entry and no playing state.
    s.play();
    s.playOneShot("also_missing");
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "also_missing"));
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(audio.playing().empty());
    EXPECT_LT(rms(runFrames(6)), 1e-6);

    // Cleared so that the check below can only see messages from the repeated request.
    engine.log().clear();
    EXPECT_EQ(audio.clip("no_such_clip"), nullptr);
    EXPECT_FALSE(engine.log().contains("no_such_clip")) << "reported once, not every time it is asked for";
}

TEST_F(BadClips, UnreadableFileLogsWhyAndKeepsWhatWasPlaying) {
    auto dir = std::filesystem::temp_directory_path() / ("ic_audio_bad_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Starts like a WAV file but has no format chunk, so it fails inside the parser, and the log
    // must name that reason. The Ogg file likewise has only a plausible beginning.
    std::ofstream(dir / "broken.wav") << "RIFF....WAVEjunk";
    std::ofstream(dir / "broken.ogg") << "OggS this is no vorbis stream at all";

    auto& s = makeSource("speaker");
    s.play();
    EXPECT_FALSE(s.setClip((dir / "broken.wav").string()));
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "no fmt chunk"));
    EXPECT_EQ(audio.clip((dir / "broken.ogg").string()), nullptr);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "not a readable Ogg Vorbis stream"));

    auto& other = makeSource("other");
    other.play();
    // Failed loads must leave the mixer usable for sources started afterwards.
    EXPECT_GT(rms(audio.renderLoopback(0.1)), 0.05) << "the mixer carries on";
    std::filesystem::remove_all(dir);
}

TEST_F(BadClips, ClipFromMemoryWithNoSamplesIsRefused) {
    EXPECT_EQ(audio.createClip("empty", std::span<const float>{}, kRate), nullptr);
    EXPECT_TRUE(engine.log().contains(LogLevel::Error, "cannot be played"));
    PcmData surround;
    surround.channels = 6;
    surround.sampleRate = kRate;
    // 600 samples make 100 frames of six channels, so this clip is refused for its channel count
    // and not for being empty.
    surround.samples.assign(600, 0);
    EXPECT_EQ(audio.createClip("surround", surround), nullptr);
}

}  // namespace
}  // namespace ic::test
