/*
 * Checks the noise methods of NoiseGenerator from several sides: the lookup tables, single
 * evaluations, octave sums, and bit-exact agreement of two 3D Perlin implementations with a plain
 * one written here. Many tests walk kMethods, so one property is stated once for the eight methods
 * or for those the test does not skip. Expected results come from the hash table, from finite
 * differences, from PlainPerlin3D or from pinned constants. The random points use fixed seeds, and
 * the tests change no shared state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "terrain/NoiseGenerator.h"

using engine::Vector3;
using Tarnwell::NoiseGenerator;
using Tarnwell::NoiseMethod;
using Tarnwell::NoiseMethodType;
using Tarnwell::NoiseSample;

namespace {
// A noise method with the name printed when a check on it fails; is2D marks the methods that must
// not react to y.
struct MethodCase {
    const char* name;
    NoiseMethod method;
    bool is2D;
};
// The order matters: MethodTableOrderAndEnumeration compares this list with
// NoiseGenerator::methods index by index, so a method moved there has to move here too.
const MethodCase kMethods[] = {
    {"Value2D", &NoiseGenerator::Value2D, true},
    {"Value3D", &NoiseGenerator::Value3D, false},
    {"Perlin2D", &NoiseGenerator::Perlin2D, true},
    {"Perlin3D", &NoiseGenerator::Perlin3D, false},
    {"SimplexValue2D", &NoiseGenerator::SimplexValue2D, true},
    {"SimplexValue3D", &NoiseGenerator::SimplexValue3D, false},
    {"Simplex2D", &NoiseGenerator::Simplex2D, true},
    {"Simplex3D", &NoiseGenerator::Simplex3D, false},
};
}  // namespace

// The repeated half lets nested lookups go without a second wrap. In the 3D chain an index is at
// most a hash of 255, plus a masked cell of 255, plus 1 for the far corner: 511, the last entry.
TEST(NoiseTables, HashIsThePermutationRepeated) {
    const int start[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; i++) EXPECT_EQ(NoiseGenerator::hash[i], start[i]);
    // Sorting a copy reduces the permutation check to firstHalf[i] == i; a duplicate would
    // displace another value and break the equality at some index.
    std::vector<int> firstHalf(NoiseGenerator::hash, NoiseGenerator::hash + 256);
    std::sort(firstHalf.begin(), firstHalf.end());
    for (int i = 0; i < 256; i++) EXPECT_EQ(firstHalf[i], i);
    for (int i = 0; i < 256; i++) EXPECT_EQ(NoiseGenerator::hash[i + 256], NoiseGenerator::hash[i]);
}

TEST(NoiseTables, MethodTableOrderAndEnumeration) {
    for (int i = 0; i < 8; i++) EXPECT_EQ(NoiseGenerator::methods[i], kMethods[i].method) << kMethods[i].name;
    EXPECT_EQ(NoiseGenerator::methods[static_cast<int>(NoiseMethodType::SimplexGradient2D)],
              &NoiseGenerator::Simplex2D);
    // Simplex gradients: 12 edge rows with ±s, twice, then the eight cube corners.
    EXPECT_FLOAT_EQ(NoiseGenerator::simplexGradients3D[0].x, 0.70710677f);
    // Rows 0 to 11 come again as rows 12 to 23, so row 13 equals row 1. The corners fill rows 24
    // to 31, with components of magnitude 1/√3, about 0.577.
    EXPECT_EQ(NoiseGenerator::simplexGradients3D[13].x, NoiseGenerator::simplexGradients3D[1].x);
    EXPECT_FLOAT_EQ(NoiseGenerator::simplexGradients3D[31].y, -0.57735026f);
}

TEST(NoiseValue, LatticeCornersReturnTheirHashAndNoSlope) {
    // 2D: corner (i, k) hashes hash[hash[i] + k]; 3D: (i, k, j) along x, z, y.
    const NoiseSample s2 = NoiseGenerator::Value2D({3, 77, 5}, 1.0f);
    // Hashes map linearly onto -1 to 1: 0 gives -1, and 255 gives 255 × 2/255 - 1 = 1. On a corner
    // both fractions are zero, so no neighbour mixes in and the comparison can be exact.
    EXPECT_EQ(s2.value, NoiseGenerator::hash[NoiseGenerator::hash[3] + 5] * (2.0f / 255.0f) - 1.0f);
    EXPECT_EQ(s2.derivative.x, 0.0f);
    EXPECT_EQ(s2.derivative.z, 0.0f);
    const NoiseSample s3 = NoiseGenerator::Value3D({3, 9, 5}, 1.0f);
    // The point is (3, 9, 5) as x, y, z, but the chain takes x, then z, then y: 3, 5, 9. Swapping
    // the last two would look up another corner.
    const int h = NoiseGenerator::hash[NoiseGenerator::hash[NoiseGenerator::hash[3] + 5] + 9];
    EXPECT_EQ(s3.value, h * (2.0f / 255.0f) - 1.0f);
    EXPECT_EQ(s3.derivative.y, 0.0f);
    // The frequency scales the lattice: (30, 50) at 0.1 is corner (3, 5).
    EXPECT_FLOAT_EQ(NoiseGenerator::Value2D({30, 0, 50}, 0.1f).value, s2.value);
}

TEST(NoiseValue, NegativeCoordinatesFloorAndWrapEvery256Cells) {
    for (const auto& m : kMethods) {
        if (m.method == &NoiseGenerator::SimplexValue2D || m.method == &NoiseGenerator::Simplex2D ||
            m.method == &NoiseGenerator::SimplexValue3D || m.method == &NoiseGenerator::Simplex3D)
            continue;  // the skewed lattice does not repeat along the plain axes
        // x = -0.25 lies in cell -1 with fraction 0.75, the same cell as 255.75 after wrapping.
        const NoiseSample a = m.method({-0.25f, 0.5f, 0.375f}, 1.0f);
        // Rounding towards zero instead of down would put -0.25 in cell 0 with fraction -0.25.
        // Both coordinates and their fraction 0.75 are exact in binary, so the results can be
        // compared without a tolerance.
        const NoiseSample b = m.method({255.75f, 0.5f, 0.375f}, 1.0f);
        EXPECT_EQ(a.value, b.value) << m.name;
        EXPECT_EQ(a.derivative.x, b.derivative.x) << m.name;
        EXPECT_EQ(a.derivative.z, b.derivative.z) << m.name;
    }
}

TEST(NoiseMethods, TwoDimensionalMethodsIgnoreY) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-300.0f, 300.0f);
    for (const auto& m : kMethods) {
        if (!m.is2D) continue;
        for (int i = 0; i < 50; i++) {
            const float x = u(rng), z = u(rng);
            // Both samples share x and z but draw their own y, so a method that let y into its
            // result would give two different values.
            const NoiseSample a = m.method({x, u(rng), z}, 0.05f), b = m.method({x, u(rng), z}, 0.05f);
            EXPECT_EQ(a.value, b.value) << m.name;
            EXPECT_EQ(a.derivative.y, 0.0f) << m.name;
            EXPECT_EQ(a.derivative.x, b.derivative.x) << m.name;
        }
    }
}

TEST(NoiseMethods, AnalyticDerivativesMatchFiniteDifferences) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    // The step h is a compromise: a larger one blurs the curvature, a smaller one drowns in
    // rounding. Near 40 floats are about 3.8e-6 apart, so the 2e-3 between the two sample points
    // can already be off by about 0.2 percent, which the relative part of the tolerance absorbs.
    const float f = 0.37f, h = 1e-3f;
    for (const auto& m : kMethods) {
        int checked = 0;
        for (int i = 0; i < 200; i++) {
            const Vector3 p{u(rng), u(rng), u(rng)};
            const NoiseSample s = m.method(p, f);
            // The step is taken in p, before the frequency is applied, so the analytic derivative
            // must already contain the factor f to match.
            const float ddx =
                (m.method({p.x + h, p.y, p.z}, f).value - m.method({p.x - h, p.y, p.z}, f).value) / (2 * h);
            // For a 2D method both samples are equal, which makes ddy 0 and asks for a y
            // derivative of about 0.
            const float ddy =
                (m.method({p.x, p.y + h, p.z}, f).value - m.method({p.x, p.y - h, p.z}, f).value) / (2 * h);
            const float ddz =
                (m.method({p.x, p.y, p.z + h}, f).value - m.method({p.x, p.y, p.z - h}, f).value) / (2 * h);
            // The value methods span 0..255 in hash units, so allow a scale-relative tolerance.
            const float tol = 0.02f + 0.02f * std::max({std::fabs(ddx), std::fabs(ddy), std::fabs(ddz)});
            EXPECT_NEAR(s.derivative.x, ddx, tol) << m.name << " at " << p.x << "," << p.y << "," << p.z;
            EXPECT_NEAR(s.derivative.y, ddy, tol) << m.name;
            EXPECT_NEAR(s.derivative.z, ddz, tol) << m.name;
            checked++;
        }
        EXPECT_EQ(checked, 200);
    }
}

TEST(NoiseSum, FewOctavesEvaluateOnceAndClamp) {
    const Vector3 p{12.5f, -3.25f, 40.75f};
    for (const auto& m : kMethods) {
        const NoiseSample once = m.method(p, 0.21f);
        // Zero and negative counts behave like one octave: the base noise is still evaluated.
        for (int octaves : {-4, 0, 1}) {
            const NoiseSample s = NoiseGenerator::Sum(m.method, p, 0.21f, octaves, 2.0f, 0.5f);
            EXPECT_EQ(s.value, std::clamp(once.value, -1.0f, 1.0f)) << m.name << " octaves " << octaves;
            // The clamp applies to the value; the derivative is passed on unchanged.
            EXPECT_EQ(s.derivative.x, once.derivative.x) << m.name;
        }
        // Persistence 0: later octaves add nothing and the range stays 1.
        const NoiseSample flat = NoiseGenerator::Sum(m.method, p, 0.21f, 5, 2.0f, 0.0f);
        EXPECT_EQ(flat.value, std::clamp(once.value, -1.0f, 1.0f)) << m.name;
        EXPECT_EQ(flat.derivative.z, once.derivative.z) << m.name;
    }
}

TEST(NoiseSum, WeightsOctavesAndNormalisesByTheRange) {
    const Vector3 p{-7.1f, 2.2f, 3.3f};
    const NoiseMethod m = &NoiseGenerator::Perlin3D;
    // The octaves run at frequencies 0.1, 0.2 and 0.4 with weights 1, 0.5 and 0.25, so the range
    // is 1.75. Doubling a float is exact, so the literals below equal the frequencies reached by
    // repeated multiplication.
    const NoiseSample s = NoiseGenerator::Sum(m, p, 0.1f, 3, 2.0f, 0.5f);
    // The equality checks below are exact, so the form counts: add from the first octave on, then
    // multiply by the reciprocal. Dividing by 1.75 could round differently.
    const NoiseSample expected = (m(p, 0.1f) + m(p, 0.2f) * 0.5f + m(p, 0.4f) * 0.25f) * (1.0f / 1.75f);
    EXPECT_EQ(s.value, std::clamp(expected.value, -1.0f, 1.0f));
    EXPECT_EQ(s.derivative.x, expected.derivative.x);
    EXPECT_EQ(s.derivative.y, expected.derivative.y);
}

TEST(NoiseSum, OctaveCountsAboveTheMaximumSumTheMaximum) {
    // The largest int would take minutes per sample; past 32 octaves a float frequency has no
    // detail left to add.
    const Vector3 p{3.7f, 1.9f, -8.2f};
    for (const auto& m : kMethods) {
        // Persistence 0.9 keeps late octaves visible: a 32nd one would still weigh 0.9^31, about
        // 0.04. At 0.5 it would weigh about 5e-10, too little to change a float sum near 1.
        const NoiseSample capped = NoiseGenerator::Sum(m.method, p, 0.3f, NoiseGenerator::maxOctaves, 1.1f, 0.9f);
        const NoiseSample fewer = NoiseGenerator::Sum(m.method, p, 0.3f, NoiseGenerator::maxOctaves - 1, 1.1f, 0.9f);
        // Without this check a cap set one octave too low would go unnoticed, as the comparisons
        // below would still agree.
        EXPECT_NE(capped.value, fewer.value) << m.name << ": the last octave must still count";
        // One above the maximum catches an off-by-one in the cap; the largest int finishes in
        // reasonable time only if the count is capped before the loop.
        for (int octaves : {NoiseGenerator::maxOctaves + 1, std::numeric_limits<int>::max()}) {
            const NoiseSample s = NoiseGenerator::Sum(m.method, p, 0.3f, octaves, 1.1f, 0.9f);
            EXPECT_EQ(s.value, capped.value) << m.name << " octaves " << octaves;
            EXPECT_EQ(s.derivative.y, capped.derivative.y) << m.name << " octaves " << octaves;
        }
    }
}

TEST(NoiseSum, NeverLeavesMinusOneToOne) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-500.0f, 500.0f);
    float rawMax = 0;
    for (const auto& m : kMethods) {
        for (int i = 0; i < 4000; i++) {
            const Vector3 p{u(rng), u(rng), u(rng)};
            // Tracks the unclamped single evaluation over all methods together, so it is enough
            // for one of them to come near the bounds.
            rawMax = std::max(rawMax, std::fabs(m.method(p, 0.9f).value));
            const float v = NoiseGenerator::Sum(m.method, p, 0.9f, 1 + i % 4, 2.0f, 0.5f).value;
            ASSERT_GE(v, -1.0f) << m.name;
            ASSERT_LE(v, 1.0f) << m.name;
        }
    }
    EXPECT_GT(rawMax, 0.9f);  // the sampled range reaches the bounds, so the clamp was exercised near them
}

namespace {
// 3D gradient noise written out plainly from its definition (std::floor, the gradient table,
// every product and sum in the stated order), as the yardstick for the optimised form.
uint32_t Bits(float f) {
    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ, while two NaNs with
    // the same bits count as equal. The copy avoids reading a float through an integer pointer,
    // which the language does not define.
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// The scaled coordinates must fit in an int, since converting a larger float is undefined. Corners
// are blended with weights u, v, w along x, z, y, the same axis order as the hash chain.
NoiseSample PlainPerlin3D(Vector3 p, float freq) {
    const int* H = NoiseGenerator::hash;
    const float X = p.x * freq, Y = p.y * freq, Z = p.z * freq;
    const int xi = static_cast<int>(std::floor(X)), yi = static_cast<int>(std::floor(Y)),
              zi = static_cast<int>(std::floor(Z));
    const float tx = X - static_cast<float>(xi), ty = Y - static_cast<float>(yi), tz = Z - static_cast<float>(zi);
    // The mask also wraps negative cells: -1 & 255 is 255 and -256 & 255 is 0.
    const int i = xi & 255, j = yi & 255, k = zi & 255;
    Vector3 g[2][2][2];  // [x][z][y]
    float c[2][2][2];
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int cc = 0; cc < 2; cc++) {
                // Here a steps along x, b along z and cc along y. The final & 15 picks one of the
                // 16 gradient rows.
                g[a][b][cc] = NoiseGenerator::gradients3D[H[H[H[i + a] + k + b] + j + cc] & 15];
                // Dots the gradient with the offset from the corner to the point: with tx = 0.25
                // the near corner sees 0.25 and the far one -0.75.
                c[a][b][cc] = NoiseGenerator::Dot(g[a][b][cc], tx - static_cast<float>(a), ty - static_cast<float>(cc),
                                                  tz - static_cast<float>(b));
            }
    const float u = NoiseGenerator::Smooth(tx), v = NoiseGenerator::Smooth(tz), w = NoiseGenerator::Smooth(ty);
    const float du = NoiseGenerator::SmoothDerivative(tx), dv = NoiseGenerator::SmoothDerivative(tz),
                dw = NoiseGenerator::SmoothDerivative(ty);
    // Coefficients of the trilinear blend written as a polynomial: a + b·u + c·v + d·w + e·uv +
    // f·uw + g·vw + h·uvw.
    struct Coeffs {
        float a, b, c, d, e, f, g, h;
    };
    // Derives the coefficients from the eight corner values that at(x, z, y) returns. It serves
    // the dot products and each gradient component alike, and the order of its sums affects the
    // last bits.
    auto coeffs = [](auto at) {
        return Coeffs{at(0, 0, 0),
                      at(1, 0, 0) - at(0, 0, 0),
                      at(0, 1, 0) - at(0, 0, 0),
                      at(0, 0, 1) - at(0, 0, 0),
                      at(1, 1, 0) - at(0, 1, 0) - at(1, 0, 0) + at(0, 0, 0),
                      at(1, 0, 1) - at(0, 0, 1) - at(1, 0, 0) + at(0, 0, 0),
                      at(0, 1, 1) - at(0, 0, 1) - at(0, 1, 0) + at(0, 0, 0),
                      at(1, 1, 1) - at(0, 1, 1) - at(1, 0, 1) + at(0, 0, 1) - at(1, 1, 0) + at(0, 1, 0) + at(1, 0, 0) -
                          at(0, 0, 0)};
    };
    // Evaluates the polynomial in nested form. Float arithmetic is not associative, so a
    // mathematically equal regrouping could fail the bit comparison.
    auto mix = [&](const Coeffs& q) {
        return q.a + q.b * u + (q.c + q.e * u) * v + (q.d + q.f * u + (q.g + q.h * u) * v) * w;
    };
    // The coefficients are kept, not just their blend, because the derivative needs them again.
    const Coeffs V = coeffs([&](int a, int b, int cc) { return c[a][b][cc]; });
    // The corner dot products change with position at the rate of their gradients, so blending the
    // gradients gives the first part of the derivative.
    const float Gx = mix(coeffs([&](int a, int b, int cc) { return g[a][b][cc].x; }));
    const float Gy = mix(coeffs([&](int a, int b, int cc) { return g[a][b][cc].y; }));
    const float Gz = mix(coeffs([&](int a, int b, int cc) { return g[a][b][cc].z; }));
    NoiseSample s;
    s.value = mix(V);
    // Product rule: the blended gradient plus the change of the weight itself, where the bracket
    // after du is the polynomial differentiated by u. The factor freq converts from lattice units
    // to world units. The y and z lines do the same with w and v.
    s.derivative = {(Gx + du * (V.b + V.e * v + (V.f + V.h * v) * w)) * freq,
                    (Gy + dw * (V.d + V.f * u + (V.g + V.h * u) * v)) * freq,
                    (Gz + dv * (V.c + V.e * u + (V.g + V.h * u) * w)) * freq};
    return s;
}
}  // namespace

TEST(NoisePerlin3D, MatchesThePlainDefinitionBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f);
    // Edge cases ahead of the random points: lattice points, cells on both sides of the 256 wrap,
    // negative zero and tiny values. At frequency 0.05 the coordinate -1e-7 lies in cell -1, and
    // its fraction 1 - 5e-9 rounds to exactly 1.
    std::vector<Vector3> points = {{0, 0, 0}, {-1, -1, -1}, {255.5f, -256.0f, 511.999f}, {-0.0f, 1e-7f, -1e-7f}};
    for (int n = 0; n < 20000; n++) points.push_back({wide(rng), wide(rng), wide(rng)});
    // the form in use here and the four-lane one other processors run
    const std::pair<const char*, NoiseMethod> forms[] = {{"in use", &NoiseGenerator::Perlin3D},
                                                         {"four-lane", &NoiseGenerator::Perlin3DFourLane}};
    for (const auto& [name, form] : forms) {
        for (float freq : {1.0f, 0.05f, 0.0013f}) {
            for (const Vector3& p : points) {
                const NoiseSample a = form(p, freq), b = PlainPerlin3D(p, freq);
                ASSERT_EQ(Bits(a.value), Bits(b.value))
                    << name << ": " << p.x << " " << p.y << " " << p.z << " f " << freq;
                ASSERT_EQ(Bits(a.derivative.x), Bits(b.derivative.x))
                    << name << ": " << p.x << " " << p.y << " " << p.z;
                ASSERT_EQ(Bits(a.derivative.y), Bits(b.derivative.y))
                    << name << ": " << p.x << " " << p.y << " " << p.z;
                ASSERT_EQ(Bits(a.derivative.z), Bits(b.derivative.z))
                    << name << ": " << p.x << " " << p.y << " " << p.z;
            }
        }
    }
    // The padded table must match gradients3D row for row, with 0 in the fourth place.
    for (int r = 0; r < 16; r++) {
        const Vector3 g = NoiseGenerator::gradients3D[r];
        const float* padded = NoiseGenerator::PaddedGradients3D()[r];
        EXPECT_EQ(padded[0], g.x) << r;
        EXPECT_EQ(padded[1], g.y) << r;
        EXPECT_EQ(padded[2], g.z) << r;
        EXPECT_EQ(padded[3], 0.0f) << r;
    }
}

// Beyond the 32-bit lattice coordinate (|coordinate * frequency| >= 2^31), where the definition
// has no lattice cell, the two forms still give the same bits (mostly NaN or infinities).
TEST(NoisePerlin3D, BothFormsAgreeBeyondTheLattice) {
    // The largest float below 2^31 is 2147483520, so 2147483648 is the first one past the int
    // range. PlainPerlin3D cannot judge such points because of its int conversion, so the two
    // forms are compared with each other.
    const float big[] = {2147483648.0f, -2147483648.0f, 3.0e9f, -3.0e9f, 1.0e20f, -1.0e20f};
    for (float b : big) {
        // Puts the large coordinate on each axis alone, then on all three.
        for (const Vector3& p :
             {Vector3{b, 0.25f, -7.5f}, Vector3{3.5f, b, 0.75f}, Vector3{-1.25f, 2.0f, b}, Vector3{b, b, b}}) {
            const NoiseSample a = NoiseGenerator::Perlin3D(p, 1.0f), f = NoiseGenerator::Perlin3DFourLane(p, 1.0f);
            EXPECT_EQ(Bits(a.value), Bits(f.value)) << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(Bits(a.derivative.x), Bits(f.derivative.x)) << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(Bits(a.derivative.y), Bits(f.derivative.y)) << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(Bits(a.derivative.z), Bits(f.derivative.z)) << p.x << " " << p.y << " " << p.z;
        }
    }
}

// Values worked out by hand from the permutation and the formulas (in double precision, outside
// this code), at cell centres, lattice points and arbitrary points, for the 2D lattice methods
// and all four simplex methods: value and derivative (x, y, z; y is 0 for the 2D methods).
TEST(NoisePinned, HandComputedValuesAndDerivatives) {
    struct Case {
        const char* name;
        NoiseMethod method;
        Vector3 point;
        float frequency;
        float value, dx, dy, dz;
    } cases[] = {
        {"Value2D", &NoiseGenerator::Value2D, {0.5f, 0, 0.5f}, 1.0f, 0.1098039f, 1.235294f, 0, 2.161765f},
        {"Value2D", &NoiseGenerator::Value2D, {10.25f, 9, -3.75f}, 1.0f, 0.743873f, -0.5559405f, 0, -1.176345f},
        {"Value2D", &NoiseGenerator::Value2D, {123, 0, 456}, 0.01f, -0.1453693f, -0.002023738f, 0, 0.01443676f},
        {"Perlin2D", &NoiseGenerator::Perlin2D, {0.5f, 0, 0.5f}, 1.0f, -0.1035534f, -0.9374999f, 0, 0.4375f},
        {"Perlin2D", &NoiseGenerator::Perlin2D, {10.25f, -2, -3.75f}, 1.0f, 0.6044371f, 1.286824f, 0, 1.183639f},
        {"Perlin2D", &NoiseGenerator::Perlin2D, {123, 0, 456}, 0.01f, -0.02477455f, 0.008535766f, 0, -0.01182093f},
        {"SimplexValue2D", &NoiseGenerator::SimplexValue2D, {0, 0, 0}, 1.0f, -0.8666667f, 0, 0, 0},
        {"SimplexValue2D", &NoiseGenerator::SimplexValue2D, {0.3f, 0, 0.1f}, 1.0f, -0.7828725f, 1.270395f, 0, 1.21962f},
        {"SimplexValue2D",
         &NoiseGenerator::SimplexValue2D,
         {17.2f, 0, -4.9f},
         0.5f,
         0.02505722f,
         0.4747229f,
         0,
         0.7968916f},
        {"Simplex2D", &NoiseGenerator::Simplex2D, {0, 0, 0}, 1.0f, 0.0f, -4.123846f, 0, 0},
        {"Simplex2D", &NoiseGenerator::Simplex2D, {0.3f, 0, 0.1f}, 1.0f, -0.6831516f, 0.6281011f, 0, -0.3605164f},
        {"Simplex2D", &NoiseGenerator::Simplex2D, {17.2f, 0, -4.9f}, 0.5f, -0.127754f, -1.341366f, 0, 1.173979f},
        {"SimplexValue3D", &NoiseGenerator::SimplexValue3D, {0, 0, 0}, 1.0f, -0.7176471f, 0, 0, 0},
        {"SimplexValue3D",
         &NoiseGenerator::SimplexValue3D,
         {0.2f, 0.1f, 0.05f},
         1.0f,
         -0.796265f,
         -0.4931216f,
         -0.2051519f,
         -0.06116711f},
        {"SimplexValue3D",
         &NoiseGenerator::SimplexValue3D,
         {3.3f, -1.4f, 7.7f},
         0.5f,
         -0.8452206f,
         -0.1394892f,
         0.1621352f,
         -0.380211f},
        {"Simplex3D", &NoiseGenerator::Simplex3D, {0, 0, 0}, 1.0f, 0.0f, 3.34437f, 0, 3.34437f},
        {"Simplex3D",
         &NoiseGenerator::Simplex3D,
         {0.2f, 0.1f, 0.05f},
         1.0f,
         0.6014164f,
         0.8634762f,
         -0.7051298f,
         2.10989f},
        {"Simplex3D",
         &NoiseGenerator::Simplex3D,
         {3.3f, -1.4f, 7.7f},
         0.5f,
         -0.4368301f,
         0.9247367f,
         -1.0502f,
         0.8114476f},
    };
    for (const Case& c : cases) {
        const NoiseSample s = c.method(c.point, c.frequency);
        // Adds the method and point to the message of any check that fails in this round.
        SCOPED_TRACE(std::string(c.name) + " at (" + std::to_string(c.point.x) + ", " + std::to_string(c.point.y) +
                     ", " + std::to_string(c.point.z) + ")");
        // The references were rounded from double while the methods work in float, hence a
        // tolerance; slopes, which reach about 4 here, get ten times the room of the values.
        EXPECT_NEAR(s.value, c.value, 2e-6f);
        EXPECT_NEAR(s.derivative.x, c.dx, 2e-5f);
        EXPECT_NEAR(s.derivative.y, c.dy, 2e-5f);
        EXPECT_NEAR(s.derivative.z, c.dz, 2e-5f);
    }
}
