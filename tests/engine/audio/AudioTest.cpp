// The mixer and the sources: one-shots overlap, mute and the listener volume silence the output,
// looping keeps going, the clock-driven mode keeps playback state honest without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

double Energy(AudioMixer& m, int frames = 4800) {
    std::vector<float> buf(2 * static_cast<size_t>(frames));
    m.Mix(buf.data(), frames);
    double e = 0;
    for (float x : buf) e += static_cast<double>(x) * x;
    return e / buf.size();
}

std::shared_ptr<AudioClip> Tone(float seconds, float amp = 0.5f) {
    std::vector<float> s(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amp * std::sin(6.2831853f * 440 * i / 48000.0f);
    return AudioClip::Create("tone", 48000, std::move(s));
}

TEST(AudioMixerTest, OutputHasEnergyAfterAOneShotAndIsSilentWhenMutedOrAtVolumeZero) {
    AudioMixer m;
    EXPECT_EQ(Energy(m), 0);
    auto boom = Synth::Explosion();
    m.SetGroup(1, 1.0f, false);
    m.Play(boom, 1, 1.0f, 1.0f, false);
    EXPECT_GT(Energy(m), 1e-3);

    m.SetGroup(1, 1.0f, true);
    EXPECT_EQ(Energy(m), 0) << "muted";
    m.SetGroup(1, 1.0f, false);
    m.SetMasterVolume(0);
    EXPECT_EQ(Energy(m), 0) << "listener volume 0";
    m.SetMasterVolume(1);
    EXPECT_GT(Energy(m), 0) << "the sound kept playing while silent";
}

TEST(AudioMixerTest, OneShotsOverlapAndEndWhileLoopsRepeat) {
    AudioMixer m;
    auto tone = Tone(0.1f);
    m.Play(tone, 1, 1.0f, 1.0f, false);
    double one = Energy(m, 1000);
    AudioMixer m2;
    m2.Play(tone, 1, 1.0f, 1.0f, false);
    m2.Play(tone, 1, 1.0f, 1.0f, false);
    EXPECT_GT(Energy(m2, 1000), one * 2.0) << "two in phase add up (before soft clipping)";

    uint64_t loop = m.Play(tone, 2, 1.0f, 1.0f, true);
    m.Advance(48000);  // one second: the one-shot (0.1 s) is over, the loop is not
    EXPECT_EQ(m.VoiceCount(), 1);
    EXPECT_TRUE(m.IsPlaying(loop));
    EXPECT_GT(Energy(m, 1000), 0);
    m.Stop(loop);
    EXPECT_EQ(Energy(m, 1000), 0);
}

TEST(AudioSynthTest, GameSoundsAreAudibleBoundedAndReproducible) {
    for (auto clip : {Synth::Explosion(), Synth::MissileLaunch(), Synth::Gunfire(), Synth::Rotor(), Synth::MusicLoop(), Synth::Click()}) {
        ASSERT_GT(clip->sampleCount(), 1000) << clip->name;
        double e = 0;
        float peak = 0;
        for (float x : clip->samples) {
            e += x * x;
            peak = std::fmax(peak, std::fabs(x));
        }
        EXPECT_GT(e / clip->sampleCount(), 1e-4) << clip->name;
        EXPECT_LE(peak, 1.0f) << clip->name;
    }
    EXPECT_EQ(Synth::Explosion(9)->samples, Synth::Explosion(9)->samples);
    EXPECT_NE(Synth::Explosion(9)->samples, Synth::Explosion(10)->samples);
}

class AudioSourceTest : public korvath::test::EngineTest {};

TEST_F(AudioSourceTest, SourcesPlayThroughTheMixerAndMuteAndListenerVolumeApply) {
    GameObject* o = GameObject::Create("Music");
    auto* src = o->AddComponent<AudioSource>([](AudioSource& s) {
        s.clip = Tone(1.0f);
        s.loop = false;
    });
    AudioMixer& m = engine.GetSubsystem<AudioSystem>().mixer();
    EXPECT_TRUE(src->isPlaying()) << "play on awake";
    engine.Step();
    EXPECT_GT(Energy(m, 480), 0);

    src->mute = true;
    engine.Step();  // the frame's end hands mute to the mixer
    EXPECT_EQ(Energy(m, 480), 0);
    src->mute = false;
    AudioListener::SetVolume(0);
    engine.Step();
    EXPECT_EQ(Energy(m, 480), 0);
    AudioListener::SetVolume(1);
    engine.Step();
    EXPECT_GT(Energy(m, 480), 0);

    // Without a device the clip runs on the frame clock and ends after its length.
    engine.RunSeconds(1.2f);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, PlayOneShotOverlapsTheMainClipWithoutCountingAsPlaying) {
    auto* src = GameObject::Create("Cue")->AddComponent<AudioSource>([](AudioSource& s) { s.playOnAwake = false; });
    AudioMixer& m = engine.GetSubsystem<AudioSystem>().mixer();
    src->PlayOneShot(Synth::Gunfire());
    src->PlayOneShot(Synth::Gunfire());
    EXPECT_EQ(m.VoiceCount(), 2);
    EXPECT_FALSE(src->isPlaying());
    src->gameObject()->SetActive(false);
    EXPECT_EQ(m.VoiceCount(), 0) << "a hidden source stops its sounds";
    src->PlayOneShot(nullptr);  // no clip: nothing, no crash
}

}  // namespace

#include "support/AuthoredFields.h"

namespace {
using AudioFields = korvath::test::EngineTest;

TEST_F(AudioFields, EveryAuthoredFieldSurvivesInstantiate) {
    using A = engine::AudioSource;
    using korvath::test::Field;
    auto clip = engine::AudioClip::Create("tone", 8000, std::vector<float>(80, 0.25f));
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<A>({
        Field("clip", &A::clip, clip),
        Field("volume", &A::volume, 0.4f),
        Field("pitch", &A::pitch, 1.5f),
        Field("loop", &A::loop, true),
        Field("mute", &A::mute, true),
        Field("playOnAwake", &A::playOnAwake, false),
    });
}
}  // namespace
