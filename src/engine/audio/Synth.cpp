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

std::vector<float> Buffer(float seconds, int rate) {
    return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f);
}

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
    auto s = Buffer(2.2f, rate);
    // A low body, a mid-range roar that laptop speakers reproduce, a sharp crack and a sub thump.
    LowPass body(180, rate), roarLo(2200, rate), roarHi(450, rate), crack(5000, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        float env = std::exp(-t * 2.2f);
        float attack = std::exp(-t * 25.0f);
        float n = Noise(r);
        float roar = roarLo(n) - roarHi(n);  // band 450..2200 Hz
        float thump = std::sin(kTwoPi * (55 - 25 * t) * t) * std::exp(-t * 6);
        s[i] = body(Noise(r)) * 2.5f * env + roar * 1.6f * std::exp(-t * 3.0f) + crack(Noise(r)) * attack * 0.9f +
               thump * 0.6f;
    }
    // Saturated, so the blast is dense and loud for its peak: it carries over the music.
    Normalise(s, 1.0f);
    for (float& x : s) x = std::tanh(3.0f * x);
    Normalise(s, 0.95f);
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
    auto s = Buffer(bars * 4 * beat, rate);
    const float roots[bars] = {55.0f, 65.41f, 49.0f, 61.74f};  // A, C, G, B♭-ish: a brooding loop
    // An arpeggio over each bar's chord, three octaves up, in eighth notes.
    const float arp[8] = {8, 12, 16, 12, 8, 16, 12, 24};
    LowPass hatLp(7000, rate), snareLo(4000, rate), snareHi(900, rate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / rate;
        int b = static_cast<int>(t / (4 * beat)) % bars;
        float inBeat = std::fmod(t, beat) / beat;
        int beatNo = static_cast<int>(t / beat) % 4;
        float f = roots[b];
        float bass = std::sin(kTwoPi * f * t) * (0.6f + 0.4f * std::exp(-inBeat * 4));
        float pad = (std::sin(kTwoPi * f * 4 * t) + std::sin(kTwoPi * f * 6 * t) * 0.5f +
                     std::sin(kTwoPi * f * 5.04f * t) * 0.4f) *
                    0.12f;
        float kick = std::sin(kTwoPi * (60 - 40 * inBeat) * inBeat * beat) * std::exp(-inBeat * 10);
        // Hats: the high part of the noise, on every eighth.
        float n = Noise(r);
        float eighth = std::fmod(t, beat / 2) / (beat / 2);
        float hat = (n - hatLp(n)) * std::exp(-eighth * 40) * 0.5f;
        // Snare on beats two and four: a mid-range noise burst with a tone.
        float sn = snareLo(n) - snareHi(n);
        float snare =
            (beatNo % 2 == 1) ? (sn * 1.4f + std::sin(kTwoPi * 190 * t) * 0.3f) * std::exp(-inBeat * 14) : 0.0f;
        // The lead: a few harmonics of the arpeggio's note, plucked.
        float note = f * arp[static_cast<int>(t / (beat / 2)) % 8];
        float lead = 0;
        for (int h = 1; h <= 4; ++h) lead += std::sin(kTwoPi * note * h * t) / static_cast<float>(h);
        lead *= std::exp(-eighth * 3) * 0.4f;
        s[i] = bass * 0.2f + pad + kick * 0.3f + hat * 1.6f + snare * 0.5f + lead;
    }
    Normalise(s, 0.8f);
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
