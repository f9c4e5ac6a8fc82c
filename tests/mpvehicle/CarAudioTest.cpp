// The engine sound: pitch and cross-fade from revs and throttle, one source or four, the
// Doppler switch, sources made only within hearing distance of the camera, and StopSound.

#include "MpCarFixture.h"

using namespace ic;
using namespace ic::test;

namespace {

class CarAudio : public ::testing::Test {
protected:
    MpCarWorld w;
    CarController_Unet* car = nullptr;
    CarAudio_Unet* audio = nullptr;
    GameObject* ears = nullptr;

    void SetUp() override {
        car = &w.spawn(0, {0, 0, 0});
        audio = car->gameObject().getComponent<CarAudio_Unet>();
        ears = &w.engine.createObject("camera");
        w.audio->setListener(ears);
        w.run(0.3);
        // Held still, so that distances are exact.
        car->rigidbody()->setKinematic(true);
        car->transform().setPositionAndRotation({0, 0, 0}, Quat::identity());
        w.frame();
    }
    void listenFrom(Vec3 p) { ears->transform().setPosition(p); }
    size_t sourcesOnCar() { return car->gameObject().getComponents<AudioSource>().size(); }
};

TEST_F(CarAudio, PitchAndCrossFadeFollowRevsAndThrottle) {
    listenFrom({0, 2, -8});
    w.frame();
    ASSERT_TRUE(audio->m_StartedSound);
    struct Row {
        float revs, accel;
        float lowPitch;
        float lowAccel, lowDecel, highAccel, highDecel;
    } rows[] = {
        {0.5f, 1, 3.5f, 0.75f, 0, 0.75f, 0},
        {0.2f, 0, 2, 0, 1, 0, 0},  // revs at 0.2: only the low sounds, no throttle: only decel
        {0.1f, 1, 1.5f, 1, 0, 0, 0},
        {0.8f, 0.5f, 5, 0, 0, 0.75f, 0.75f},
        {0.9f, 1, 5.5f, 0, 0, 1, 0},
        {0, 0, 1, 0, 1, 0, 0},     // a copy that computes no revs sounds at lowPitchMin
        {1.5f, 1, 6, 0, 0, 1, 0},  // the base pitch stops at lowPitchMax
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "revs " << r.revs << " accel " << r.accel);
        car->Revs = r.revs;
        car->AccelInput = r.accel;
        w.frame();
        EXPECT_NEAR(audio->m_LowAccel->pitch, r.lowPitch, 1e-5);
        EXPECT_NEAR(audio->m_LowDecel->pitch, r.lowPitch, 1e-5);
        EXPECT_NEAR(audio->m_HighAccel->pitch, r.lowPitch * 0.25f, 1e-5);
        EXPECT_NEAR(audio->m_HighDecel->pitch, r.lowPitch * 0.25f, 1e-5);
        EXPECT_NEAR(audio->m_LowAccel->volume, r.lowAccel, 1e-5);
        EXPECT_NEAR(audio->m_LowDecel->volume, r.lowDecel, 1e-5);
        EXPECT_NEAR(audio->m_HighAccel->volume, r.highAccel, 1e-5);
        EXPECT_NEAR(audio->m_HighDecel->volume, r.highDecel, 1e-5);
    }
    // The multipliers scale what they name.
    audio->pitchMultiplier = 2;
    audio->highPitchMultiplier = 0.5f;
    car->Revs = 0.5f;
    w.frame();
    EXPECT_NEAR(audio->m_LowAccel->pitch, 7, 1e-5);
    EXPECT_NEAR(audio->m_HighAccel->pitch, 3.5f, 1e-5);
}

TEST_F(CarAudio, FourLoopingPositionalSourcesOrOne) {
    listenFrom({0, 2, -8});
    w.frame();
    ASSERT_EQ(sourcesOnCar(), 4u);
    const std::pair<AudioSource*, const char*> expected[] = {{audio->m_LowAccel, "engine_low_on"},
                                                             {audio->m_LowDecel, "engine_low_off"},
                                                             {audio->m_HighAccel, "engine_high_on"},
                                                             {audio->m_HighDecel, "engine_high_off"}};
    for (auto [s, clip] : expected) {
        SCOPED_TRACE(clip);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->clipName(), clip);
        EXPECT_TRUE(s->loop);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_EQ(s->spatialBlend, 1);
        EXPECT_EQ(s->minDistance, 5);
        EXPECT_EQ(s->maxDistance, 500);
    }
    EXPECT_EQ(w.audio->playing().size(), 4u);

    audio->StopSound();
    audio->engineSoundStyle = EngineAudioOptions::Simple;
    car->Revs = 0.5f;
    w.frame();
    ASSERT_EQ(sourcesOnCar(), 1u);
    EXPECT_EQ(audio->m_LowAccel, nullptr);
    EXPECT_EQ(audio->m_HighAccel->clipName(), "engine_high_on");
    EXPECT_NEAR(audio->m_HighAccel->pitch, 3.5f * 0.25f, 1e-5);
    EXPECT_EQ(audio->m_HighAccel->volume, 1);
    EXPECT_EQ(audio->m_HighAccel->dopplerLevel, 1);
}

TEST_F(CarAudio, TheDopplerSwitchActsFromTheNextFrame) {
    listenFrom({0, 2, -8});
    w.frame();
    auto all = [&] {
        return std::vector<AudioSource*>{audio->m_HighAccel, audio->m_LowAccel, audio->m_HighDecel, audio->m_LowDecel};
    };
    for (auto* s : all()) EXPECT_EQ(s->dopplerLevel, 1);
    audio->useDoppler = false;
    w.frame();
    for (auto* s : all()) EXPECT_EQ(s->dopplerLevel, 0);
    audio->useDoppler = true;
    audio->dopplerLevel = 0.4f;
    w.frame();
    for (auto* s : all()) EXPECT_FLOAT_EQ(s->dopplerLevel, 0.4f);
}

TEST_F(CarAudio, SoundExistsOnlyWithinHearingDistanceOfTheCamera) {
    struct Row {
        float x;
        bool sounding;
    } rows[] = {
        {600, false},                   // starts silent far away
        {499.9f, true},  {500, true},   // exactly at the distance: the state stays
        {500.1f, false}, {500, false},  // and stays silent at exactly the distance
        {499.9f, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        listenFrom({r.x, 0, 0});
        w.frame();
        EXPECT_EQ(audio->m_StartedSound, r.sounding);
        EXPECT_EQ(sourcesOnCar(), r.sounding ? 4u : 0u);
    }
    // A new approach makes new sources with new random play positions.
    double first = audio->m_LowAccel->time();
    listenFrom({600, 0, 0});
    w.frame();
    listenFrom({10, 0, 0});
    w.frame();
    EXPECT_NE(audio->m_LowAccel->time(), first);
}

TEST_F(CarAudio, StopSoundRemovesEveryAudioSourceOfItsObjectOnly) {
    listenFrom({0, 2, -8});
    auto& other = car->gameObject().addComponent<AudioSource>();
    other.setClip("horn");
    w.frame();
    EXPECT_EQ(sourcesOnCar(), 5u);
    audio->StopSound();
    audio->setEnabled(false);  // as the wreck does: silent for good
    EXPECT_FALSE(audio->m_StartedSound);
    EXPECT_EQ(sourcesOnCar(), 0u);
    w.frame();  // freed at the end of the frame; the horn, explosion and skid objects keep theirs
    EXPECT_EQ(car->gameObject().components().size(), car->gameObject().getComponents<Component>().size());
    EXPECT_NE(car->gameObject().findChild("HornAudio")->getComponent<AudioSource>(), nullptr);
    EXPECT_NE(car->gameObject().findChild("ExplosionAudio")->getComponent<AudioSource>(), nullptr);
    for (auto* fx : car->m_WheelEffects) EXPECT_NE(fx->gameObject().getComponent<AudioSource>(), nullptr);
    w.run(0.1);
    EXPECT_EQ(sourcesOnCar(), 0u);
    EXPECT_TRUE(w.audio->playing().empty());
}

}  // namespace
