#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "terrain/NoiseGenerator.h"

using engine::Vector3;
using Tarnwell::NoiseGenerator;

namespace {
// Comparing bits is stricter than ==: -0 and +0 differ, while two NaNs with the same payload
// match. memcpy reads the representation without breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Random points, negative ones, points on and next to lattice boundaries, and -0.
struct Points {
    // Index i in x, y and z is one point, the layout the batch calls take, so the three must grow
    // together.
    std::vector<float> x, y, z;
};
Points MakePoints(size_t randomCount) {
    Points p;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f), narrow(-2.0f, 2.0f);
    for (size_t i = 0; i < randomCount; i++) {
        const bool w = i % 2 == 0;
        p.x.push_back(w ? wide(rng) : narrow(rng));
        p.y.push_back(w ? wide(rng) : narrow(rng));
        p.z.push_back(w ? wide(rng) : narrow(rng));
    }
    for (int i = -5; i <= 5; i++)
        for (float eps : {0.0f, 1e-6f, -1e-6f}) {
            // Floats near 5 are about 4.8e-7 apart, so an eps of 1e-6 still reaches a neighbouring
            // value instead of being rounded away. y moves the opposite way to x, and z stays on a
            // whole number.
            p.x.push_back(static_cast<float>(i) + eps);
            p.y.push_back(static_cast<float>(-i) - eps);
            p.z.push_back(static_cast<float>(i * 3));
        }
    p.x.push_back(-0.0f);
    p.y.push_back(-0.0f);
    p.z.push_back(-0.0f);
    p.x.push_back(0.3f);  // equal skewed fractions in 2D
    p.y.push_back(0.3f);
    p.z.push_back(0.3f);
    return p;
}
}  // namespace

TEST(NoiseBatch, EveryMethodMatchesTheScalarFormBitForBit) {
    const Points p = MakePoints(2003);  // not a multiple of any lane count: the tail path runs too
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (int m = 0; m < 8; m++) {
        for (float f : {1.0f, 0.013f, 0.5f}) {
            NoiseGenerator::EvaluateBatch(m, p.x.data(), p.y.data(), p.z.data(), n, f, v.data(), dx.data(), dy.data(),
                                          dz.data());
            int mismatches = 0;
            for (size_t i = 0; i < n; i++) {
                const auto s = NoiseGenerator::methods[m]({p.x[i], p.y[i], p.z[i]}, f);
                if (Bits(s.value) != Bits(v[i]) || Bits(s.derivative.x) != Bits(dx[i]) ||
                    Bits(s.derivative.y) != Bits(dy[i]) || Bits(s.derivative.z) != Bits(dz[i])) {
                    // Prints the first three mismatches of a combination but keeps counting, so
                    // the EXPECT below still reports the total.
                    if (mismatches++ < 3)
                        ADD_FAILURE() << "method " << m << " f " << f << " at (" << p.x[i] << ", " << p.y[i] << ", "
                                      << p.z[i] << "): scalar " << s.value << " batch " << v[i];
                }
            }
            EXPECT_EQ(mismatches, 0) << "method " << m << " on " << NoiseGenerator::BatchTargetName();
        }
    }
}

TEST(NoiseBatch, SumMatchesTheScalarSumBitForBit) {
    const Points p = MakePoints(517);
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (int m = 0; m < 8; m++) {
        // The largest count sums the maximum (with a gentle lacunarity, so that the frequencies stay
        // within the lattice's range).
        for (int octaves : {-2, 1, 3, 6, std::numeric_limits<int>::max()}) {
            const float lacunarity = octaves > 6 ? 1.1f : 2.1f;
            NoiseGenerator::SumBatch(m, p.x.data(), p.y.data(), p.z.data(), n, 0.07f, octaves, lacunarity, 0.45f,
                                     v.data(), dx.data(), dy.data(), dz.data());
            int mismatches = 0;
            for (size_t i = 0; i < n; i++) {
                const auto s = NoiseGenerator::Sum(NoiseGenerator::methods[m], {p.x[i], p.y[i], p.z[i]}, 0.07f, octaves,
                                                   lacunarity, 0.45f);
                mismatches += Bits(s.value) != Bits(v[i]) || Bits(s.derivative.x) != Bits(dx[i]) ||
                              Bits(s.derivative.y) != Bits(dy[i]) || Bits(s.derivative.z) != Bits(dz[i]);
            }
            EXPECT_EQ(mismatches, 0) << "method " << m << " octaves " << octaves;
        }
    }
}

TEST(NoiseBatch, EmptyAndSingleCounts) {
    float x = 1.25f, y = -2.5f, z = 7.75f, v = 99, dx = 99, dy = 99, dz = 99;
    NoiseGenerator::EvaluateBatch(3, &x, &y, &z, 0, 1.0f, &v, &dx, &dy, &dz);
    EXPECT_EQ(v, 99.0f);  // nothing written
    // Index 3 is Perlin3D in the method table, hence the direct scalar call below.
    NoiseGenerator::EvaluateBatch(3, &x, &y, &z, 1, 1.0f, &v, &dx, &dy, &dz);
    EXPECT_EQ(Bits(v), Bits(NoiseGenerator::Perlin3D({x, y, z}, 1.0f).value));
}

// The lattice walks read tables with an entry per lattice column (i, k): one point in every
// column, on each instruction set, for the value and gradient methods. The y cell runs through
// the lattice as well, and every other column lies at negative coordinates.
TEST(NoiseBatch, EveryLatticeColumnMatchesTheScalarFormOnEveryInstructionSet) {
    Points p;
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 256; k++) {
            const float shift = (i + k) % 2 == 0 ? -256.0f : 0.0f;
            p.x.push_back(static_cast<float>(i) + shift + 0.37f);
            p.y.push_back(static_cast<float>((i * 7 + k) & 255) + 0.61f);
            p.z.push_back(static_cast<float>(k) + shift + 0.83f);
        }
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int m = 0; m < 4; m++) {
            NoiseGenerator::EvaluateBatch(m, p.x.data(), p.y.data(), p.z.data(), n, 1.0f, v.data(), dx.data(),
                                          dy.data(), dz.data());
            int mismatches = 0;
            for (size_t i = 0; i < n; i++) {
                const auto s = NoiseGenerator::methods[m]({p.x[i], p.y[i], p.z[i]}, 1.0f);
                mismatches += Bits(s.value) != Bits(v[i]) || Bits(s.derivative.x) != Bits(dx[i]) ||
                              Bits(s.derivative.y) != Bits(dy[i]) || Bits(s.derivative.z) != Bits(dz[i]);
            }
            EXPECT_EQ(mismatches, 0) << "method " << m << " on " << NoiseGenerator::BatchTargetName();
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Every instruction set the batch form is built for (those this processor runs), not only the
// best one: the narrower ones take other paths (other lookups, conversions and lane counts).
TEST(NoiseBatch, EveryBuiltInstructionSetMatchesTheScalarForm) {
    const Points p = MakePoints(301);
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    EXPECT_GE(targets.size(), 2u);  // at least one SIMD set and the portable one
    for (int64_t target : targets) {
        // Limits dispatch to this one target. The name check below shows that the switch took
        // effect; without it the loop could test the same set again and again.
        hwy::SetSupportedTargetsForTest(target);
        const std::string name = NoiseGenerator::BatchTargetName();
        EXPECT_EQ(name, hwy::TargetName(target));
        for (int m = 0; m < 8; m++) {
            for (int octaves : {-1, 3}) {
                NoiseGenerator::SumBatch(m, p.x.data(), p.y.data(), p.z.data(), n, 0.31f, octaves, 1.9f, 0.55f,
                                         v.data(), dx.data(), dy.data(), dz.data());
                int mismatches = 0;
                for (size_t i = 0; i < n; i++) {
                    const auto s = NoiseGenerator::Sum(NoiseGenerator::methods[m], {p.x[i], p.y[i], p.z[i]}, 0.31f,
                                                       octaves, 1.9f, 0.55f);
                    mismatches += Bits(s.value) != Bits(v[i]) || Bits(s.derivative.x) != Bits(dx[i]) ||
                                  Bits(s.derivative.y) != Bits(dy[i]) || Bits(s.derivative.z) != Bits(dz[i]);
                }
                EXPECT_EQ(mismatches, 0) << "method " << m << " octaves " << octaves << " on " << name;
            }
        }
    }
    // Zero lifts the restriction and brings back normal detection. The checks above are EXPECTs,
    // which do not return from the test, so a mismatch cannot skip this line.
    hwy::SetSupportedTargetsForTest(0);
}

// Terrain rows: points close together along x, so that whole vectors of them lie in one lattice
// cell (the batch form then walks one lane for all) and others straddle a cell boundary, on
// every instruction set built. Each row at its own y and z, some of them negative.
TEST(NoiseBatch, CoherentRowsMatchTheScalarFormOnEveryInstructionSet) {
    Points p;
    const float step = 1000.0f / 512.0f;
    // Rows of 513 one after another (so that blocks of points hold the end of one row and the
    // start of the next), one going down x, one beyond the 32-bit lattice at the first octave.
    const float starts[][4] = {{-500.0f, 3.0f, 17.5f, step},
                               {1234.5f, -77.25f, -901.0f, step},
                               {-0.5f, 0.0f, -0.0f, step},
                               {700.0f, 12.0f, -3.0f, -step},
                               {1.5e12f, 5.0f, 6.0f, 4.0e5f}};
    for (const auto& s : starts)
        for (int j = 0; j < 513; j++) {
            p.x.push_back(s[0] + s[3] * static_cast<float>(j));
            p.y.push_back(s[1]);
            p.z.push_back(s[2]);
        }
    // A row whose y is -0 and +0 by turns: the same cell and fractions, but not the same input bits.
    for (int j = 0; j < 64; j++) {
        p.x.push_back(-40.0f + step * static_cast<float>(j));
        p.y.push_back(j % 3 == 0 ? -0.0f : 0.0f);
        p.z.push_back(8.0f);
    }
    // Rows of whole vectors that follow each other in one cell, one step apart in z (as the
    // rows of a tile), then in y, then at -0 and +0 in z: each vector has its own fractions.
    const float next[][2] = {{3.0f, 40.0f}, {3.0f, 40.0f + step}, {3.0f, 40.0f + 2 * step}, {3.5f, 40.0f + 2 * step},
                             {3.5f, -0.0f}, {3.5f, 0.0f}};
    for (const auto& s : next)
        for (int j = 0; j < 64; j++) {
            p.x.push_back(100.0f + step * static_cast<float>(j));
            p.y.push_back(s[0]);
            p.z.push_back(s[1]);
        }
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int m = 0; m < 8; m++)
            // 256 points a cell, 10 a cell, and six octaves going from the one to the other
            for (const auto& [f, octaves] : {std::pair{0.002f, -1}, std::pair{0.05f, -1}, std::pair{0.002f, 6}}) {
                NoiseGenerator::SumBatch(m, p.x.data(), p.y.data(), p.z.data(), n, f, octaves, 2.0f, 0.5f, v.data(),
                                         dx.data(), dy.data(), dz.data());
                int mismatches = 0;
                for (size_t i = 0; i < n; i++) {
                    const auto s = NoiseGenerator::Sum(NoiseGenerator::methods[m], {p.x[i], p.y[i], p.z[i]}, f, octaves,
                                                       2.0f, 0.5f);
                    mismatches += Bits(s.value) != Bits(v[i]) || Bits(s.derivative.x) != Bits(dx[i]) ||
                                  Bits(s.derivative.y) != Bits(dy[i]) || Bits(s.derivative.z) != Bits(dz[i]);
                }
                EXPECT_EQ(mismatches, 0) << "method " << m << " frequency " << f << " octaves " << octaves << " on "
                                         << hwy::TargetName(target);
            }
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Beyond the 32-bit lattice (|coordinate * frequency| >= 2^31, where no cell exists) and at
// the largest coordinates inside it, every instruction set still gives the scalar bits, whatever
// they are there (mostly NaN or infinities).
TEST(NoiseBatch, EveryInstructionSetMatchesTheScalarFormBeyondTheLattice) {
    Points p;
    const float edges[] = {2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483904.0f, 3.0e9f,
                           -3.0e9f,       1.0e20f,        -1.0e20f,      INFINITY,       -INFINITY};
    for (float e : edges)
        for (int axis = 0; axis < 3; axis++) {
            p.x.push_back(axis == 0 ? e : 0.25f);
            p.y.push_back(axis == 1 ? e : -7.5f);
            p.z.push_back(axis == 2 ? e : 3.75f);
        }
    const size_t n = p.x.size();
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int m = 0; m < 8; m++) {
            NoiseGenerator::EvaluateBatch(m, p.x.data(), p.y.data(), p.z.data(), n, 1.0f, v.data(), dx.data(),
                                          dy.data(), dz.data());
            for (size_t i = 0; i < n; i++) {
                const auto s = NoiseGenerator::methods[m]({p.x[i], p.y[i], p.z[i]}, 1.0f);
                EXPECT_TRUE(Bits(s.value) == Bits(v[i]) && Bits(s.derivative.x) == Bits(dx[i]) &&
                            Bits(s.derivative.y) == Bits(dy[i]) && Bits(s.derivative.z) == Bits(dz[i]))
                    << "method " << m << " at (" << p.x[i] << ", " << p.y[i] << ", " << p.z[i] << ") on "
                    << hwy::TargetName(target) << ": scalar " << s.value << " batch " << v[i];
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

// The one-point sums (octaves side by side in the lanes), value only and with the derivative,
// against Sum, on
// every instruction set built: octave counts below one, within one vector, across several
// (the widest set has 16 lanes) and past the most a sum evaluates, lacunarities that do and do
// not keep the frequencies exact, and points on lattice boundaries.
TEST(NoiseBatch, OnePointSumsMatchTheScalarSumOnEveryInstructionSet) {
    const Points p = MakePoints(151);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int m = 0; m < 8; m++)
            for (int octaves : {-3, 1, 5, 8, 9, 17, std::numeric_limits<int>::max()})
                for (float lacunarity : {2.0f, 1.37f}) {
                    const float l = octaves > 9 ? 1.1f : lacunarity, f = 0.0153f;
                    int mismatches = 0;
                    for (size_t i = 0; i < p.x.size(); i++) {
                        const Vector3 q{p.x[i], p.y[i], p.z[i]};
                        const auto want = NoiseGenerator::Sum(NoiseGenerator::methods[m], q, f, octaves, l, 0.47f);
                        const float value = NoiseGenerator::SumValue(m, q, f, octaves, l, 0.47f);
                        const auto got = NoiseGenerator::SumAt(m, q, f, octaves, l, 0.47f);
                        const bool same = Bits(want.value) == Bits(value) && Bits(want.value) == Bits(got.value) &&
                                          Bits(want.derivative.x) == Bits(got.derivative.x) &&
                                          Bits(want.derivative.y) == Bits(got.derivative.y) &&
                                          Bits(want.derivative.z) == Bits(got.derivative.z);
                        if (!same && mismatches++ < 3)
                            ADD_FAILURE() << "method " << m << " octaves " << octaves << " at (" << q.x << ", " << q.y
                                          << ", " << q.z << ") on " << hwy::TargetName(target) << ": sum " << want.value
                                          << " value-only " << value << " one-point " << got.value;
                    }
                    EXPECT_EQ(mismatches, 0) << "method " << m << " octaves " << octaves << " lacunarity " << l;
                }
    }
    hwy::SetSupportedTargetsForTest(0);
}
