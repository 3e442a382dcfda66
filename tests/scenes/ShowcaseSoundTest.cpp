// Ten seconds of the showcase mixed offline, as the sound device would pull them, with the FIRE
// button clicked every 1.25 s: loudness and peaks in the range games use, the music reaching
// above the bass, explosions rising over the music and heard on the side where they happen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/SceneManager.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/ui/Button.h"
#include "scenes/Showcase.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

// Takes the place of the sound card: the test pulls the samples itself.
class OfflineDevice final : public AudioDevice {};

struct Stereo {
    std::vector<float> left, right;
};

double Db(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-12)); }

double Rms(const Stereo& s, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to; ++i) e += s.left[i] * s.left[i] + s.right[i] * s.right[i];
    return std::sqrt(e / (2.0 * static_cast<double>(to - from)));
}

class ShowcaseSoundTest : public korvath::test::EngineTest {
protected:
    static constexpr int kRate = 48000, kPerFrame = kRate / 60;
    void SetUp() override {
        korvath::RegisterShowcase();
        audio.SetDevice(std::make_unique<OfflineDevice>());
        ASSERT_TRUE(SceneManager::LoadSceneNow("Showcase"));
    }
    // Steps `seconds` of frames, pulling each frame's samples; clicks FIRE at `fireEvery`.
    Stereo Record(float seconds, float fireEvery, std::vector<size_t>* fired = nullptr) {
        Stereo out;
        auto* fire = GameObject::Find("Canvas/Fire Button")->GetComponent<Button>();
        std::vector<float> buf(2 * kPerFrame);
        const int frames = static_cast<int>(seconds * 60);
        const int period = fireEvery > 0 ? static_cast<int>(fireEvery * 60) : 0;
        for (int f = 0; f < frames; ++f) {
            if (period > 0 && f % period == period / 2) {
                fire->Press();
                if (fired) fired->push_back(out.left.size());
            }
            engine.Step();
            audio.mixer().Mix(buf.data(), kPerFrame);
            for (int i = 0; i < kPerFrame; ++i) {
                out.left.push_back(buf[2 * i]);
                out.right.push_back(buf[2 * i + 1]);
            }
        }
        return out;
    }
    AudioSystem& audio = engine.GetSubsystem<AudioSystem>();
};

TEST_F(ShowcaseSoundTest, ABusyTenSecondsIsLoudAsGamesAreWithPeaksUnderTheCeiling) {
    std::vector<size_t> fired;
    Stereo s = Record(10.0f, 1.25f, &fired);
    ASSERT_EQ(fired.size(), 8u);
    float peak = 0;
    for (size_t i = 0; i < s.left.size(); ++i) peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
    const double rms = Db(Rms(s, 0, s.left.size()));
    RecordProperty("rms_dbfs", std::to_string(rms));
    RecordProperty("peak_dbfs", std::to_string(Db(peak)));
    std::printf("busy ten seconds: %.1f dBFS RMS, peak %.2f dBFS\n", rms, Db(peak));
    EXPECT_GE(rms, -20.0);
    EXPECT_LE(rms, -16.0);
    EXPECT_LT(Db(peak), -1.0);
}

TEST_F(ShowcaseSoundTest, MusicReachesAboveTheBassAndExplosionsRiseOverItOnTheirSide) {
    std::vector<size_t> fired;
    Stereo s = Record(4.0f, 2.0f, &fired);
    ASSERT_EQ(fired.size(), 2u);
    // The music alone (before the first shot): share of its energy above about 500 Hz, by a
    // first-order high-pass.
    const size_t quietEnd = fired.front();
    const float a = std::exp(-6.2831853f * 500.0f / kRate);
    double all = 0, high = 0;
    float prevX = 0, hp = 0;
    for (size_t i = 0; i < quietEnd; ++i) {
        float x = s.left[i];
        hp = a * (hp + x - prevX);
        prevX = x;
        all += x * x;
        high += hp * hp;
    }
    ASSERT_GT(all, 0);
    std::printf("music: %.0f%% of its energy above 500 Hz, %.1f dBFS RMS\n", 100 * high / all, Db(Rms(s, 0, quietEnd)));
    EXPECT_GT(high / all, 0.2) << "the music is not all bass";

    // Half a second after each shot against the music alone.
    const double music = Rms(s, 0, quietEnd);
    const size_t half = kRate / 2;
    double left = 0, right = 0;
    for (size_t f : fired) {
        EXPECT_GT(Db(Rms(s, f, f + half)) - Db(music), 6.0) << "the explosion carries over the music";
        for (size_t i = f; i < f + half; ++i) left += s.left[i] * s.left[i], right += s.right[i] * s.right[i];
    }
    // The blast is right of the camera (the music between the shots is centred).
    EXPECT_GT(right, left * 1.2);
}

}  // namespace
