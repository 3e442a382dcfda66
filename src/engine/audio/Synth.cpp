/*
 * Builds sound effects and a music loop sample by sample from sines and filtered noise. Each
 * function allocates a buffer, fills it in order from the time t in seconds and hands the samples
 * to a clip. Decaying exponentials shape the loudness, and all but Click, which uses no noise,
 * scale the result to a chosen peak. Functions with a seed create their own generator, so they
 * share no state.
 */
#include "engine/audio/Synth.h"

#include <cmath>
#include <vector>

#include "engine/core/Random.h"

namespace engine::Synth {

namespace {
constexpr float kTwoPi = 6.2831853f;

// One-pole low-pass: keeps noise rumbling instead of hissing.
struct LowPass {
    float y = 0, a;
    LowPass(float cutoff, int rate) : a(1 - std::exp(-kTwoPi * cutoff / rate)) {}
    float operator()(float x) { return y += a * (x - y); }
};

float Noise(RandomGenerator& r) { return r.RangeFloat(-1, 1); }

std::vector<float> Buffer(float seconds, int rate) { return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f); }

void Normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float x : s) m = std::fmax(m, std::fabs(x));
    // A silent buffer is left alone, which avoids dividing by zero.
    if (m > 0)
        for (float& x : s) x *= peak / m;
}
}  // namespace

std::shared_ptr<AudioClip> Explosion(uint32_t seed, int rate) {
    RandomGenerator r(seed);
    auto s = Buffer(1.6f, rate);
    LowPass body(180, rate), crack(2500, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        float env = std::exp(-t * 2.8f);
        float attack = std::exp(-t * 30.0f);
        // Pitch is the slope of the phase, 55 - 50t, so it falls twice as fast as the 25 suggests:
        // 50 Hz at 0.1 s. The decay has all but silenced it before the slope reaches zero at 1.1
        // s.
        float thump = std::sin(kTwoPi * (55 - 25 * t) * t) * std::exp(-t * 6);
        s[i] = body(Noise(r)) * 3.0f * env + crack(Noise(r)) * attack * 0.8f + thump * 0.7f;
    }
    Normalise(s, 0.9f);
    return AudioClip::Create("Explosion", rate, std::move(s));
}

std::shared_ptr<AudioClip> MissileLaunch(uint32_t seed, int rate) {
    RandomGenerator r(seed);
    auto s = Buffer(1.2f, rate);
    LowPass rumble(300, rate), hiss(4000, rate);
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        // Rises from 0 to full in 0.05 s, so the sound does not start with a click, then fades.
        float env = std::fmin(t * 20, 1.0f) * std::exp(-t * 1.8f);
        // The phase is summed because the pitch changes, from 120 Hz to 720 Hz at 1.2 s;
        // multiplying the changing pitch by t would sweep too fast.
        phase += kTwoPi * (120 + 500 * t) / rate;
        s[i] = (rumble(Noise(r)) * 2.0f + hiss(Noise(r)) * 0.5f + std::sin(phase) * 0.15f) * env;
    }
    Normalise(s, 0.8f);
    return AudioClip::Create("MissileLaunch", rate, std::move(s));
}

std::shared_ptr<AudioClip> Gunfire(uint32_t seed, int rate) {
    RandomGenerator r(seed);
    auto s = Buffer(0.25f, rate);
    LowPass lp(1800, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        s[i] = lp(Noise(r)) * std::exp(-t * 25) + std::sin(kTwoPi * 90 * t) * std::exp(-t * 40) * 0.6f;
    }
    Normalise(s, 0.8f);
    return AudioClip::Create("Gunfire", rate, std::move(s));
}

std::shared_ptr<AudioClip> Rotor(uint32_t seed, int rate) {
    RandomGenerator r(seed);
    auto s = Buffer(1.0f, rate);
    LowPass lp(250, rate);
    const float bladeRate = 12.0f;  // whole thumps per second so the loop is seamless
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        float ph = std::fmod(t * bladeRate, 1.0f);
        float thump = std::exp(-ph * 9.0f);
        // The 0.3 keeps some noise between thumps. The 36 Hz tone fits 36 whole cycles into the
        // one-second buffer, so it joins up when looped.
        s[i] = lp(Noise(r)) * 2.5f * (0.3f + thump) + std::sin(kTwoPi * 36 * t) * 0.2f * thump;
    }
    Normalise(s, 0.6f);
    return AudioClip::Create("Rotor", rate, std::move(s));
}

std::shared_ptr<AudioClip> MusicLoop(uint32_t seed, int rate) {
    RandomGenerator r(seed);
    const float bpm = 120, beat = 60 / bpm;
    const int bars = 4;
    // 4 bars of 4 beats at 0.5 s make 8 seconds.
    auto s = Buffer(bars * 4 * beat, rate);
    const float roots[bars] = {55.0f, 65.41f, 49.0f, 61.74f};  // A, C, G, B♭-ish: a brooding loop
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        // Each bar lasts 2 s, so t = 5 gives bar 2 and the root 49 Hz. The remainder keeps the
        // index inside roots.
        int b = static_cast<int>(t / (4 * beat)) % bars;
        float inBeat = std::fmod(t, beat) / beat;
        float f = roots[b];
        float bass = std::sin(kTwoPi * f * t) * (0.6f + 0.4f * std::exp(-inBeat * 4));
        float pad = (std::sin(kTwoPi * f * 2 * t) + std::sin(kTwoPi * f * 3 * t) * 0.5f + std::sin(kTwoPi * f * 2.52f * t) * 0.4f) * 0.15f;
        float kick = std::sin(kTwoPi * (60 - 40 * inBeat) * inBeat * beat) * std::exp(-inBeat * 10);
        // Noise sounds in the first 6% of each half beat, 15 ms out of 250.
        float hat = std::fmod(t, beat / 2) / (beat / 2) < 0.06f ? Noise(r) * 0.15f : 0.0f;
        s[i] = bass * 0.35f + pad + kick * 0.5f + hat;
    }
    Normalise(s, 0.5f);
    return AudioClip::Create("MusicLoop", rate, std::move(s));
}

std::shared_ptr<AudioClip> Click(int rate) {
    auto s = Buffer(0.05f, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        // The decay reaches about 0.25% by the end of the 0.05 s, so the cut-off is not heard. The
        // factor 0.5 bounds the peak in place of Normalise.
        s[i] = std::sin(kTwoPi * 1800 * t) * std::exp(-t * 120) * 0.5f;
    }
    return AudioClip::Create("Click", rate, std::move(s));
}

}  // namespace engine::Synth
