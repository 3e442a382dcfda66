/*
 * Expands a 64-bit seed into four 32-bit state words and derives all numbers from them. NextU32
 * advances the state, the other generator methods scale its output, and the static Random
 * functions draw from one shared generator. Each draw moves that state, so adding or reordering
 * calls changes the results that follow for a given seed.
 */
#include "engine/core/Random.h"

#include <cmath>

namespace engine {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
inline uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void RandomGenerator::Seed(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
    // An all-zero state would stay zero forever, since the step only xors, shifts and rotates.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t RandomGenerator::NextU32() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float RandomGenerator::Value01() {
    // 24 random bits over 2^24 - 1 reach both 0 and 1 exactly.
    return static_cast<float>(NextU32() >> 8) / 16777215.0f;
}

double RandomGenerator::NextDouble() {
    // The first draw fills bits 21 to 52 and the second bits 0 to 20: 53 bits, as many as a double
    // holds exactly.
    uint64_t v = (static_cast<uint64_t>(NextU32()) << 21) ^ (NextU32() >> 11);
    return static_cast<double>(v & ((1ull << 53) - 1)) / 9007199254740992.0;
}

int RandomGenerator::RangeInt(int lo, int hi) {
    if (hi <= lo) return lo;
    // Widening before the subtraction keeps spans above INT_MAX from overflowing.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Lemire's multiply-shift with rejection: unbiased.
    uint64_t m = static_cast<uint64_t>(NextU32()) * span;
    uint32_t l = static_cast<uint32_t>(m);
    if (l < span) {
        // For span 6, t is 2^32 mod 6 = 4, so products whose low word is 0 to 3 are redrawn.
        uint32_t t = static_cast<uint32_t>((0x100000000ull - span) % span);
        while (l < t) {
            m = static_cast<uint64_t>(NextU32()) * span;
            l = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(lo + static_cast<int64_t>(m >> 32));
}

RandomGenerator& Random::Shared() {
    static RandomGenerator gen;
    return gen;
}

void Random::InitState(uint64_t seed) { Shared().Seed(seed); }
int Random::Range(int a, int b) { return Shared().RangeInt(a, b); }
float Random::Range(float a, float b) { return Shared().RangeFloat(a, b); }
float Random::value() { return Shared().Value01(); }

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.SqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 p = insideUnitSphere();
        float m = p.Magnitude();
        if (m > 1e-3f) return p / m;
    }
}

Quaternion Random::rotation() {
    for (;;) {
        Quaternion q{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        float d = Quaternion::Dot(q, q);
        // Taking only points inside the 4D unit ball keeps the cube's corners from being favoured,
        // so orientations come out uniform.
        if (d > 1e-4f && d <= 1.0f) return q.Normalized();
    }
}

}  // namespace engine
