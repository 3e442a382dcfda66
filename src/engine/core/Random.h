#pragma once
// Random numbers. `Random` is the engine's one shared generator; `SeededRandom` is a separate
// generator for callers that name a seed. Integer ranges exclude the upper bound, float ranges
// include both bounds.
#include <cstdint>

#include "engine/math/Quaternion.h"

namespace engine {

/// xoshiro128** with a splitmix64 seeding; the same seed gives the same sequence on every platform.
class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 0x4b6f72766174ull) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    /// Uniform in [0, 1], both ends included.
    float Value01();
    /// Uniform in [0, 1).
    double NextDouble();
    /// Uniform integer in [minInclusive, maxExclusive); returns min when max <= min.
    int RangeInt(int minInclusive, int maxExclusive);
    /// Uniform float in [a, b] (also when b < a).
    float RangeFloat(float a, float b) { return a + (b - a) * Value01(); }

private:
    uint32_t s_[4];
};

class Random {
public:
    /// Seeds the shared generator (`--seed`).
    static void InitState(uint64_t seed);
    static int Range(int minInclusive, int maxExclusive);
    static float Range(float minInclusive, float maxInclusive);
    /// Uniform in [0, 1].
    static float value();
    static Vector2 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    static Quaternion rotation();
    static RandomGenerator& Shared();
};

/// A generator for callers that name a seed. Next(a, b) is in [a, b).
class SeededRandom {
public:
    explicit SeededRandom(int seed)
        : gen_(static_cast<uint64_t>(static_cast<uint32_t>(seed)) ^ 0x9e3779b97f4a7c15ull) {}
    /// Non-negative integer below 2^31 - 1.
    int Next() { return gen_.RangeInt(0, 0x7fffffff); }
    int Next(int maxExclusive) { return gen_.RangeInt(0, maxExclusive); }
    int Next(int minInclusive, int maxExclusive) { return gen_.RangeInt(minInclusive, maxExclusive); }
    /// Uniform in [0, 1).
    double NextDouble() { return gen_.NextDouble(); }

private:
    RandomGenerator gen_;
};

}  // namespace engine
