// The mixer and the sources: one-shots overlap, mute and the listener volume silence the output,
// looping keeps going, the clock-driven mode keeps playback state honest without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// Mean square of the next `frames` frames over both channels, so 0 means exact silence. The buffer
// holds a left and a right sample per frame: the default 4800 frames fill 9600 floats and cover
// 0.1 s at 48 kHz.
double Energy(AudioMixer& m, int frames = 4800) {
    std::vector<float> buf(2 * static_cast<size_t>(frames));
    m.Mix(buf.data(), frames);
    double e = 0;
    for (float x : buf) e += static_cast<double>(x) * x;
    return e / buf.size();
}

// A 440 Hz sine at 48 kHz, the rate the frame counts in these tests assume: 0.1 s gives 4800
// samples. `amp` is the peak, which the limiter test relies on.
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
    // This is the fourth 0.1 s measurement since Play, so the explosion has to be still audible
    // about 0.3 s in for the check to mean anything.
    EXPECT_GT(Energy(m), 0) << "the sound kept playing while silent";
}

TEST(AudioMixerTest, OneShotsOverlapAndEndWhileLoopsRepeat) {
    AudioMixer m;
    auto tone = Tone(0.1f);
    m.Play(tone, 1, 1.0f, 1.0f, false);
    // 1000 frames are well short of the tone's 4800, so no measurement here includes the silence
    // after its end.
    double one = Energy(m, 1000);
    AudioMixer m2;
    m2.Play(tone, 1, 1.0f, 1.0f, false);
    m2.Play(tone, 1, 1.0f, 1.0f, false);
    // Doubling the amplitude would give four times the energy; asking for more than twice leaves
    // room for what the clipping takes away.
    EXPECT_GT(Energy(m2, 1000), one * 2.0) << "two in phase add up (before soft clipping)";

    uint64_t loop = m.Play(tone, 2, 1.0f, 1.0f, true);
    m.Advance(48000);  // one second: the one-shot (0.1 s) is over, the loop is not
    EXPECT_EQ(m.VoiceCount(), 1);
    EXPECT_TRUE(m.IsPlaying(loop));
    EXPECT_GT(Energy(m, 1000), 0);
    m.Stop(loop);
    EXPECT_EQ(Energy(m, 1000), 0);
}

TEST(AudioMixerTest, PanPlacesAGroupLeftOrRightAtFullLevelInTheCentre) {
    struct Case {
        float pan, left, right;  // channel gains against the centre's
    };
    // The far channel's 0.541 at half pan equals the square root of 2 times cos 67.5°, an
    // equal-power curve scaled to 1 in the centre; the near channel stays at 1 instead of rising
    // to 1.307.
    const Case cases[] = {{-1, 1, 0}, {-0.5f, 1, 0.541f}, {0, 1, 1}, {0.5f, 0.541f, 1}, {1, 0, 1}};
    // Each call builds its own mixer, so no voice or limiter state carries over between pans. The
    // 0.2 s tone outlasts the 0.1 s measured. The sums are energies, left in even samples and
    // right in odd ones.
    auto levels = [](float pan, double& l, double& r) {
        AudioMixer m;
        m.SetGroupSpatial(1, pan, 1.0f);
        m.Play(Tone(0.2f, 0.2f), 1, 1.0f, 1.0f, false);
        std::vector<float> buf(2 * 4800);
        m.Mix(buf.data(), 4800);
        l = r = 0;
        for (size_t i = 0; i < buf.size(); i += 2) l += buf[i] * buf[i], r += buf[i + 1] * buf[i + 1];
    };
    double cl = 0, cr = 0;
    levels(0, cl, cr);
    // The centre level is the divisor for every case below, so a silent mix has to stop the test
    // here.
    ASSERT_GT(cl, 0);
    for (const Case& c : cases) {
        double l = 0, r = 0;
        levels(c.pan, l, r);
        // The root turns an energy ratio into an amplitude ratio, which is what the table lists: a
        // quarter of the energy is a gain of 0.5.
        EXPECT_NEAR(std::sqrt(l / cl), c.left, 0.01) << c.pan;
        EXPECT_NEAR(std::sqrt(r / cr), c.right, 0.01) << c.pan;
    }
}

TEST(AudioMixerTest, TheLimiterKeepsManyLoudVoicesUnderTheCeilingAndRecoversAfterwards) {
    AudioMixer m;
    auto boom = Synth::Explosion();
    // Twelve copies of one clip started together add up in phase, the hardest load for the
    // limiter.
    for (int i = 0; i < 12; ++i) m.Play(boom, 1, 1.0f, 1.0f, false);
    std::vector<float> buf(2 * 48000 * 3);
    // Three seconds in one go: the check on the quiet tone further down needs the explosions to be
    // over and the limiter to have let go by then.
    m.Mix(buf.data(), 48000 * 3);
    float peak = 0;
    for (float x : buf) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, AudioMixer::kCeiling + 1e-6f);
    EXPECT_GT(peak, AudioMixer::kCeiling * 0.95f) << "the limiter holds the ceiling, not far below it";
    // A quiet sound after the storm plays at its own level again.
    auto tone = Tone(0.5f, 0.1f);
    m.Play(tone, 2, 1.0f, 1.0f, false);
    std::vector<float> after(2 * 4800);
    m.Mix(after.data(), 4800);
    float quietPeak = 0;
    for (float x : after) quietPeak = std::max(quietPeak, std::fabs(x));
    // The expected peak is the tone's amplitude times the bus gain alone. A limiter still holding
    // the level down, or a leftover explosion, would push it out of the tolerance.
    EXPECT_NEAR(quietPeak, 0.1f * AudioMixer::kBusGain, 0.005f);
}

TEST(AudioSynthTest, GameSoundsAreAudibleBoundedAndReproducible) {
    for (auto clip : {Synth::Explosion(), Synth::MissileLaunch(), Synth::Gunfire(), Synth::Rotor(), Synth::MusicLoop(),
                      Synth::Click()}) {
        // An assertion rather than an expectation, because the sample count is a divisor below.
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
    // The same argument has to give identical samples, and a different one has to change them;
    // both are compared sample by sample.
    EXPECT_EQ(Synth::Explosion(9)->samples, Synth::Explosion(9)->samples);
    EXPECT_NE(Synth::Explosion(9)->samples, Synth::Explosion(10)->samples);
}

class AudioSourceTest : public korvath::test::EngineTest {};

TEST_F(AudioSourceTest, SourcesPlayThroughTheMixerAndMuteAndListenerVolumeApply) {
    GameObject* o = GameObject::Create("Music");
    // The fields are set in the callback because playback is expected to have begun when
    // AddComponent returns; a clip assigned afterwards would come too late for that.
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
    // Like mute, the listener volume is measured only after a step.
    engine.Step();
    EXPECT_EQ(Energy(m, 480), 0);
    AudioListener::SetVolume(1);
    engine.Step();
    EXPECT_GT(Energy(m, 480), 0);

    // Without a device the clip runs on the frame clock and ends after its length.
    engine.RunSeconds(1.2f);
    // 1.2 s is longer than the 1 s clip by itself, so the result does not depend on how much time
    // the earlier steps took.
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioSourceTest, PositionedSourcesArePannedByTheListenerAndFadeWithDistance) {
    GameObject* cam = GameObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0, 0, 0});
    // Only the placement is computed here, so the source needs no clip and must not start by
    // itself.
    auto* src = GameObject::Create("Blast")->AddComponent<AudioSource>([](AudioSource& s) {
        s.playOnAwake = false;
        s.spatialBlend = 1;
        s.minDistance = 10;
    });
    struct Case {
        Vector3 at;
        float yaw;  // of the listener
        float pan, gain;
    };
    // Gain is minDistance over distance, capped at 1: 10/20 gives 0.5 and 10/40 gives 0.25. Pan is
    // the sideways part of the unit direction in the listener's frame: at {10, 0, 10} the distance
    // is 14.14, so both come to 0.7071.
    const Case cases[] = {
        {{0, 0, 5}, 0, 0, 1},         // ahead, inside the full-level distance
        {{20, 0, 0}, 0, 1, 0.5f},     // hard right, twice the distance
        {{-40, 0, 0}, 0, -1, 0.25f},  // hard left
        {{20, 0, 0}, 180, -1, 0.5f},  // the listener turned round: now on the left
        {{10, 0, 10}, 0, 0.7071f, 0.7071f},
    };
    for (const Case& c : cases) {
        cam->transform()->SetEulerAngles({0, c.yaw, 0});
        src->transform()->SetPosition(c.at);
        float pan = 0, gain = 0;
        AudioSystem::Spatialise(*src, cam, pan, gain);
        EXPECT_NEAR(pan, c.pan, 1e-3) << c.at.x << "," << c.at.z << " yaw " << c.yaw;
        EXPECT_NEAR(gain, c.gain, 1e-3) << c.at.x << "," << c.at.z << " yaw " << c.yaw;
    }
    // Half-way blended towards unplaced; no listener: centred at full level.
    src->spatialBlend = 0.5f;
    src->transform()->SetPosition({20, 0, 0});
    cam->transform()->SetEulerAngles({0, 0, 0});
    float pan = 0, gain = 0;
    AudioSystem::Spatialise(*src, cam, pan, gain);
    // Fully placed, this spot gives pan 1 and gain 0.5; half-way to pan 0 and gain 1 that is 0.5
    // and 0.75.
    EXPECT_NEAR(pan, 0.5f, 1e-3);
    EXPECT_NEAR(gain, 0.75f, 1e-3);
    // Preset to values none of the cases above produce, so a write to pan would show.
    pan = 0.3f, gain = 0.2f;
    AudioSystem::Spatialise(*src, nullptr, pan, gain);
    EXPECT_EQ(pan, 0.3f) << "without a listener nothing is changed";
}

TEST_F(AudioSourceTest, PlayOneShotOverlapsTheMainClipWithoutCountingAsPlaying) {
    auto* src = GameObject::Create("Cue")->AddComponent<AudioSource>([](AudioSource& s) { s.playOnAwake = false; });
    AudioMixer& m = engine.GetSubsystem<AudioSystem>().mixer();
    src->PlayOneShot(Synth::Gunfire());
    src->PlayOneShot(Synth::Gunfire());
    // The same clip played twice takes two voices; the second shot does not restart the first.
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
    // When adding a field, give it a value unlike its default: a copy that dropped the field would
    // otherwise still pass.
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<A>({
        Field("clip", &A::clip, clip),
        Field("volume", &A::volume, 0.4f),
        Field("pitch", &A::pitch, 1.5f),
        Field("loop", &A::loop, true),
        Field("mute", &A::mute, true),
        Field("playOnAwake", &A::playOnAwake, false),
        Field("spatialBlend", &A::spatialBlend, 0.75f),
        Field("minDistance", &A::minDistance, 12.0f),
        Field("maxDistance", &A::maxDistance, 80.0f),
    });
}
}  // namespace
