#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "terrain/Landweave.h"
#include "terrain/TerrainSampleBatch.h"

using namespace Tarnwell;
using engine::Vector3;

namespace {
// Sets the process-wide copies the way Initialize does, without a scene.
class SamplingTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_shared<NoiseSampleSettings>();
        settings->frequency = 0.004f;
        settings->octaves = 4;
        Landweave::_heightmapNoiseSettings = settings;
        Landweave::_heightmapMaxHeight = 500.0f;
        Landweave::_heightmapSize = 1000.0f;
        Landweave::_isIsland = false;
        Landweave::_islandRadiusMin = 0.6f;
        Landweave::_islandRadiusMax = 0.8f;
        Landweave::_nTilesHorizontal = 5.0f;
        Landweave::_flatAreas.clear();
    }
    void TearDown() override {
        Landweave::_heightmapNoiseSettings.reset();
        Landweave::_isIsland = false;
        Landweave::_flatAreas.clear();
        Landweave::_updateStatus = 1.0f;
    }
    std::shared_ptr<NoiseSampleSettings> settings;
};
}  // namespace

TEST_F(SamplingTest, IgnoresYAndStaysInHeightRange) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-5000.0f, 5000.0f);
    for (int i = 0; i < 500; i++) {
        const float x = u(rng), z = u(rng);
        const TerrainSample a = Landweave::GetTerrainSample({x, -300.0f, z});
        const TerrainSample b = Landweave::GetTerrainSample({x, 900.0f, z});
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.normal.x, b.normal.x);
        ASSERT_GE(a.height, 0.0f);
        ASSERT_LE(a.height, 500.0f);
        // The division by the length leaves rounding error, so the unit length is checked with a
        // small tolerance, unlike the height and normal.x comparisons.
        EXPECT_NEAR(a.normal.Magnitude(), 1.0f, 1e-5f);
    }
}

TEST_F(SamplingTest, OffsetsShiftThePlaneAndYSelectsA3DSlice) {
    const Vector3 p{123.0f, 0.0f, -456.0f};
    const float base = Landweave::GetTerrainSample(p).height;
    settings->offsetX = 50.0f;
    settings->offsetZ = -20.0f;
    // The offset is subtracted from the position: 123 + 50 - 50 and -456 - 20 + 20 return to the
    // same point. These whole numbers are exact in float, so the heights must be equal, not just
    // close.
    EXPECT_EQ(Landweave::GetTerrainSample({p.x + 50.0f, 0, p.z - 20.0f}).height, base);
    settings->offsetX = settings->offsetZ = 0.0f;
    settings->offsetY = 777.0f;
    // At frequency 0.004 an offset of 777 is about 3.1 lattice cells along y.
    EXPECT_NE(Landweave::GetTerrainSample(p).height, base);  // Perlin3D: another slice
    settings->type = NoiseMethodType::Perlin2D;
    const float flat2D = Landweave::GetTerrainSample(p).height;
    settings->offsetY = 0.0f;
    EXPECT_EQ(Landweave::GetTerrainSample(p).height, flat2D);  // a 2D method ignores it
}

TEST_F(SamplingTest, NormalAndSteepnessFromTheDerivative) {
    const TerrainSample flat = Landweave::FinishTerrainSample({0, 0, 0}, NoiseSample{0.0f, {0, 0, 0}});
    EXPECT_EQ(flat.normal.x, 0.0f);
    EXPECT_FLOAT_EQ(flat.normal.y, 1.0f);
    EXPECT_EQ(flat.steepness, 0.0f);
    // The noise is mapped by (n + 1) * 0.5 * maxHeight, so a raw slope of 2 / maxHeight is a
    // ground slope of 1 (45°).
    Landweave::_heightmapMaxHeight = 1.0f;
    // The raw slope 2 becomes 2 * 0.5 * 1 = 1. The normal is then (-1, 1, 0) scaled to unit
    // length, leaning away from the rise, and the steepness is 45 degrees.
    const TerrainSample slope = Landweave::FinishTerrainSample({0, 0, 0}, NoiseSample{0.0f, {2.0f, 0, 0}});
    EXPECT_FLOAT_EQ(slope.derivative.x, 1.0f);
    EXPECT_NEAR(slope.normal.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(slope.normal.y, 0.70710677f, 1e-6f);
    EXPECT_EQ(slope.normal.z, 0.0f);
    EXPECT_NEAR(slope.steepness, 45.0f, 1e-4f);
}

// Slopes that thresholds compare with exactly come out exactly, in the one-point and the row
// form alike (a polynomial arc cosine gave 44.9999924 for the 45-degree slope).
TEST_F(SamplingTest, ExactSlopesGiveExactDegreesInBothForms) {
    Landweave::_heightmapMaxHeight = 1.0f;
    struct Case {
        float dx, dz, degrees;
    } cases[] = {{2.0f, 0.0f, 45.0f}, {0.0f, -2.0f, 45.0f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        const TerrainSample one = Landweave::FinishTerrainSample({0, 0, 0}, NoiseSample{0.0f, {c.dx, 0, c.dz}});
        EXPECT_EQ(one.steepness, c.degrees) << c.dx << "," << c.dz;
        // The same sample in every lane position of a row, tails included.
        const size_t n = 19;
        std::vector<float> v(n, 0.0f), dx(n, c.dx), dy(n, 0.0f), dz(n, c.dz);
        std::vector<std::vector<float>> f(8, std::vector<float>(n));
        const TerrainSampleFields into{f[0].data(), f[1].data(), f[2].data(), f[3].data(),
                                       f[4].data(), f[5].data(), f[6].data(), f[7].data()};
        FinishTerrainSamplesBatch(v.data(), dx.data(), dy.data(), dz.data(), n, 1.0f, into);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(f[7][i], c.degrees) << "lane " << i;
    }
}

TEST_F(SamplingTest, HeightAloneIsTheSampleHeightBitForBit) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
    for (bool flat : {false, true})
        for (bool island : {false, true}) {
            Landweave::_isIsland = island;
            // Wide areas, so that many points fall inside, in the falloffs and where two overlap.
            Landweave::_flatAreas.clear();
            if (flat)
                Landweave::_flatAreas = {FlatArea{{-2000, 0, 0}, {2000, 0, 500}, 300, 600, 0.1f},
                                         FlatArea{{}, {}, 900, 900, 0.7f}};
            for (int i = 0; i < 2000; i++) {
                const Vector3 p{u(rng), 0.0f, u(rng)};
                const float want = Landweave::GetTerrainSample(p).height, got = Landweave::GetTerrainHeight(p);
                ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                    << p.x << "," << p.z << " island " << island << " flat " << flat;
            }
        }
    Landweave::_isIsland = false;
}

TEST_F(SamplingTest, IslandFallsOffBetweenTheTwoRadii) {
    Landweave::_isIsland = true;  // 5 × 5 tiles of 1000: r0 = 1500, r1 = 2000
    // The radii are fractions of half the terrain's width: 0.6 and 0.8 of 2500. The factors 0.6
    // and 0.8 also place the point at distance d from the centre, because 0.36 + 0.64 = 1. 2000
    // tests the outer edge itself.
    for (float d : {2000.0f, 2500.0f, 9000.0f}) {
        const TerrainSample s = Landweave::GetTerrainSample({d * 0.6f, 0, d * 0.8f});
        EXPECT_EQ(s.height, 0.0f) << d;
        EXPECT_EQ(s.derivative.x, 0.0f) << d;
        EXPECT_EQ(s.derivative.z, 0.0f) << d;
    }
    for (float d : {0.0f, 700.0f, 1499.0f}) {
        const Vector3 p{d * 0.8f, 0, -d * 0.6f};
        // Inside the inner radius the falloff must leave the height alone, so the same point is
        // sampled with island mode on and off. The flag is switched back on for the next distance.
        const TerrainSample island = Landweave::GetTerrainSample(p);
        Landweave::_isIsland = false;
        const TerrainSample plain = Landweave::GetTerrainSample(p);
        Landweave::_isIsland = true;
        EXPECT_EQ(island.height, plain.height) << d;
    }
    // Inside the band the height shrinks by (1 - t²)² and the slope follows the product rule.
    const Vector3 mid{1750.0f, 0, 0};  // t = 0.5: factor 0.5625
    // t = (1750 - 1500) / 500 = 0.5, and (1 - 0.25)² = 0.5625.
    const TerrainSample island = Landweave::GetTerrainSample(mid);
    Landweave::_isIsland = false;
    const TerrainSample plain = Landweave::GetTerrainSample(mid);
    EXPECT_NEAR(island.height, plain.height * 0.5625f, 1e-3f);
    // The derivative of (1 - t²)² is 4t(t² - 1), here -1.5 per unit of t. Dividing by the band
    // width of 500 gives -0.003 per world unit. On the +x axis the distance grows one for one with
    // x, so no direction factor is needed.
    const float dfdx = 4 * 0.5f * (0.25f - 1.0f) / 500.0f;  // c / w along +x
    // The second term is the falloff's own slope times the full height; without it the slope would
    // describe a scaled terrain and not one that sinks toward the shore.
    EXPECT_NEAR(island.derivative.x, plain.derivative.x * 0.5625f + plain.height * dfdx, 1e-3f);
}

// A flat area holds the ground at its height within its radius of the segment, blends back over
// the falloff with a smoothstep of the distance, and leaves it alone beyond; the slope follows.
TEST_F(SamplingTest, FlatAreasHoldTheGroundAndBlendBackOverTheFalloff) {
    Landweave::_isIsland = true;  // applied after the island falloff: r0 = 1500, r1 = 2000
    const FlatArea road = FlatArea{{0, 0, -100}, {0, 0, 900}, 40, 100, 0.25f};
    struct Case {
        Vector3 p;
        float weight;  // of the area's height: 1 - smoothstep((d - 40) / 100)
    } cases[] = {
        {{0, 0, 300}, 1},         {{39.5f, 0, 0}, 1},       {{-40, 0, 900}, 1},     // inside, on the edge
        {{0, 0, 940}, 1},         {{65, 0, 400}, 0.84375f}, {{-90, 0, 100}, 0.5f},  // t = 0.25, 0.5
        {{0, 0, -215}, 0.15625f}, {{140, 0, 10}, 0},        {{0, 0, 1050}, 0},      // t = 0.75, 1
        {{1600, 0, 200}, 0},      {{30, 0, 1700}, 0},                               // far, in the island band
    };
    for (const Case& c : cases) {
        Landweave::_flatAreas.clear();
        const TerrainSample plain = Landweave::GetTerrainSample(c.p);
        Landweave::_flatAreas = {road};
        const TerrainSample flat = Landweave::GetTerrainSample(c.p);
        const float want = plain.height + (0.25f * 500.0f - plain.height) * c.weight;
        EXPECT_NEAR(flat.height, want, 1e-3f) << c.p.x << "," << c.p.z;
        EXPECT_NEAR(Landweave::FlatAreaWeight(road, c.p).value, c.weight, 1e-6f) << c.p.x << "," << c.p.z;
        if (c.weight == 1) {
            EXPECT_EQ(flat.height, 125.0f);
            EXPECT_EQ(flat.steepness, 0.0f);
        }
        if (c.weight == 0) {
            EXPECT_EQ(std::memcmp(&flat, &plain, sizeof flat), 0) << c.p.x << "," << c.p.z;
        }
    }
    // The derivative is that of the height: central differences across the falloff (and the
    // island band), and the normal and steepness follow from it.
    Landweave::_flatAreas = {road, FlatArea{{1500, 0, 0}, {1500, 0, 0}, 20, 200, 0.9f}};
    for (Vector3 p : {Vector3{60, 0, 300}, Vector3{-110, 0, 500}, Vector3{20, 0, -160}, Vector3{1620, 0, 60}}) {
        const float e = 0.05f;
        const TerrainSample s = Landweave::GetTerrainSample(p);
        const float ddx =
            (Landweave::GetTerrainHeight({p.x + e, 0, p.z}) - Landweave::GetTerrainHeight({p.x - e, 0, p.z})) / (2 * e);
        const float ddz =
            (Landweave::GetTerrainHeight({p.x, 0, p.z + e}) - Landweave::GetTerrainHeight({p.x, 0, p.z - e})) / (2 * e);
        EXPECT_NEAR(s.derivative.x, ddx, 0.02f + 0.02f * std::fabs(ddx)) << p.x << "," << p.z;
        EXPECT_NEAR(s.derivative.z, ddz, 0.02f + 0.02f * std::fabs(ddz)) << p.x << "," << p.z;
        EXPECT_GT(std::fabs(s.derivative.x) + std::fabs(s.derivative.z), 0.01f) << p.x << "," << p.z;
    }
    // A falloff of 0 is a hard edge; areas apply in list order, the later one winning inside.
    Landweave::_flatAreas = {FlatArea{{}, {}, 50, 0, 0.1f}, FlatArea{{30, 0, 0}, {30, 0, 0}, 10, 0, 0.6f}};
    EXPECT_EQ(Landweave::GetTerrainHeight({-49.9f, 0, 0}), 50.0f);
    EXPECT_EQ(Landweave::GetTerrainHeight({32, 0, 0}), 300.0f);
    Landweave::_flatAreas.clear();
    const float outside = Landweave::GetTerrainHeight({-50.1f, 0, 0});
    Landweave::_flatAreas = {FlatArea{{}, {}, 50, 0, 0.1f}};
    EXPECT_EQ(Landweave::GetTerrainHeight({-50.1f, 0, 0}), outside);
}

TEST(LandweaveProgress, FactorAndPercentageClamp) {
    const struct { float status, factor; } cases[] = {{1.1f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        Landweave::_updateStatus = c.status;
        EXPECT_FLOAT_EQ(Landweave::GetUpdateStatusFactor(), c.factor);
        EXPECT_FLOAT_EQ(Landweave::GetUpdateStatusPercentage(), c.factor * 100.0f);
    }
    Landweave::_updateStatus = 1.0f;
}

TEST(LandweaveProgress, StopwatchSecondsDropTheHours) {
    using namespace std::chrono;
    // The whole hour is dropped and 2 * 60 + 3 = 123 remains, so the result stays below 3600 and
    // starts again at zero each hour.
    EXPECT_FLOAT_EQ(Landweave::ElapsedSecondsWithoutHours(hours(1) + minutes(2) + seconds(3)), 123.0f);
    EXPECT_FLOAT_EQ(Landweave::ElapsedSecondsWithoutHours(minutes(59) + seconds(59) + milliseconds(250)), 3599.25f);
    EXPECT_FLOAT_EQ(Landweave::ElapsedSecondsWithoutHours(milliseconds(1500)), 1.5f);
}

TEST_F(SamplingTest, RowFinishingMatchesTheSingleSampleBitForBit) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), slope(-40.0f, 40.0f);
    const size_t n = 1037;
    std::vector<float> v(n), dx(n), dy(n), dz(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = u(rng);
        dx[i] = i % 7 == 0 ? 0.0f : slope(rng) * (i % 3 == 0 ? 1e-4f : 1.0f);
        dy[i] = slope(rng);
        dz[i] = i % 5 == 0 ? -0.0f : slope(rng);
    }
    std::vector<std::vector<float>> fields(8, std::vector<float>(n + 1, -7.0f));  // one past the end stays untouched
    const TerrainSampleFields into{fields[0].data(), fields[1].data(), fields[2].data(), fields[3].data(),
                                   fields[4].data(), fields[5].data(), fields[6].data(), fields[7].data()};
    FinishTerrainSamplesBatch(v.data(), dx.data(), dy.data(), dz.data(), n, Landweave::_heightmapMaxHeight, into);
    for (const auto& f : fields) EXPECT_EQ(f[n], -7.0f);
    std::vector<TerrainSample> out(n);
    for (size_t i = 0; i < n; i++) out[i] = into.Get(i);
    int mismatches = 0;
    for (size_t i = 0; i < n; i++) {
        const TerrainSample s = Landweave::FinishTerrainSample({0, 0, 0}, NoiseSample{v[i], {dx[i], dy[i], dz[i]}});
        mismatches += std::memcmp(&s.height, &out[i].height, 4) != 0 ||
                      std::memcmp(&s.normal, &out[i].normal, 12) != 0 ||
                      std::memcmp(&s.derivative, &out[i].derivative, 12) != 0 ||
                      std::memcmp(&s.steepness, &out[i].steepness, 4) != 0;
    }
    EXPECT_EQ(mismatches, 0);
    // The arc cosine is the library's in double precision, rounded once.
    for (float x = -1.0f; x <= 1.0f; x += 0.001f)
        ASSERT_EQ(SlopeAcos(x), static_cast<float>(std::acos(static_cast<double>(x)))) << x;
}

// The texture-weight row kernel against the curves evaluated row by row and the per-cell
// product, for every layer count with and without slope layers, curves of none to six keys,
// and row lengths that end in a partial vector.
TEST(TextureWeightRows, MatchTheCurvesAndThePerCellFormBitForBit) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.25f, 1.25f), steep(-5.0f, 95.0f);
    using engine::Keyframe;
    const std::vector<std::vector<Keyframe>> curves = {
        {{0.0f, 1.0f, 0, 0}, {0.3f, 1.0f, 0, 0}, {0.5f, 0.0f, 0, 0}, {1.0f, 0.0f, 0, 0}},
        {{0.0f, 0.0f, 0, 0},
         {0.2f, 0.0f, 0, 0},
         {0.4f, 1.0f, 0, 0},
         {0.6f, 1.0f, 0, 0},
         {0.8f, 0.0f, 0, 0},
         {1.0f, 0.0f, 0, 0}},
        {{0.1f, 0.2f, 1.5f, -0.5f}, {0.9f, 0.7f, 2.0f, 0.0f}},
        {{0.5f, 0.25f, 0, 0}},
        {},
        {{0.0f, 0.0f, 0, 0},
         {0.5f, 0.0f, 0, 0},
         {0.5f, 1.0f, 0, 0},
         {1.0f, 1.0f, 0, 0}},  // a step: zero-length segment
    };
    const std::vector<Keyframe> slopeCurve = {
        {0.0f, 0.0f, 0, 0}, {20.0f, 0.0f, 0, 0}, {40.0f, 1.0f, 0, 0}, {90.0f, 1.0f, 0, 0}};
    const size_t lengths[] = {1, 7, 33, 513};
    const struct {
        int heights, slopes;
    } sets[] = {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {3, 0}, {2, 1}, {4, 0}, {3, 1}, {2, 2}, {4, 1}, {5, 2}, {6, 0}};
    int round = 0;
    for (size_t count : lengths)
        for (const auto& set : sets) {
            SCOPED_TRACE(testing::Message() << count << " cells, " << set.heights << " + " << set.slopes << " layers");
            const int layers = set.heights + set.slopes;
            std::vector<CurveKeys> keys;
            for (int t = 0; t < set.heights; t++) {
                const auto& c = curves[(t + round) % curves.size()];
                keys.push_back({c.data(), c.size()});
            }
            round++;
            std::vector<float> relative(count), steepness(count);
            // Smooth runs (cells of a vector mostly share a segment) with jumps and a NaN.
            float h = u(rng);
            for (size_t i = 0; i < count; i++) {
                h = i % 11 == 0 ? u(rng) : h + 0.01f;
                relative[i] = i == 5 ? std::nanf("") : h;
                steepness[i] = steep(rng);
            }
            // Rows start anywhere against the vector alignment; one past the end stays untouched.
            const size_t offset = static_cast<size_t>(round) % 8;
            std::vector<float> block(offset + count * layers + 1, -7.0f);
            float* cells = block.data() + offset;
            TextureWeightsRow(keys.data(), set.heights, {slopeCurve.data(), slopeCurve.size()}, set.slopes,
                              relative.data(), steepness.data(), count, cells);
            std::vector<float> c(count, 0.0f), w(count);
            if (set.slopes > 0)
                EvaluateCurveBatch(slopeCurve.data(), slopeCurve.size(), steepness.data(), count, c.data());
            for (int t = 0; t < set.heights; t++) {
                EvaluateCurveBatch(keys[t].keys, keys[t].count, relative.data(), count, w.data());
                for (size_t i = 0; i < count; i++) {
                    const float expected = (1.0f - c[i]) * w[i];
                    ASSERT_EQ(std::memcmp(&cells[i * layers + t], &expected, 4), 0) << "cell " << i << " layer " << t;
                }
            }
            for (size_t i = 0; i < count; i++)
                for (int m = set.heights; m < layers; m++) ASSERT_EQ(cells[i * layers + m], c[i]) << "cell " << i;
            EXPECT_EQ(cells[count * layers], -7.0f);
        }

    // The inputs of a row, every stride-th sample.
    std::vector<float> heights(1031), slopes(1031);
    for (size_t i = 0; i < heights.size(); i++) {
        heights[i] = u(rng) * 300.0f;
        slopes[i] = steep(rng);
    }
    for (size_t stride : {size_t{1}, size_t{2}, size_t{4}}) {
        const size_t count = (heights.size() - 1) / stride + 1;
        std::vector<float> relative(count), steepness(count);
        GatherHeightAndSlope(heights.data(), slopes.data(), stride, count, 287.5f, relative.data(), steepness.data());
        for (size_t i = 0; i < count; i++) {
            const float expected = heights[i * stride] / 287.5f;
            ASSERT_EQ(std::memcmp(&relative[i], &expected, 4), 0) << stride << " " << i;
            ASSERT_EQ(steepness[i], slopes[i * stride]) << stride << " " << i;
        }
    }
}

// Height grid rows: std::clamp's result bit for bit, NaN and signed zeros included, whole
// vectors, tails and strided rows.
TEST(HeightRows, ScaleAndClampLikeTheStandardClamp) {
    std::vector<float> in = {-0.0f,
                             0.0f,
                             -1e-30f,
                             1e-30f,
                             0.5f,
                             1.0f,
                             1.0000001f,
                             7.0f,
                             -7.0f,
                             std::nanf(""),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-20.0f, 320.0f);
    for (int i = 0; i < 41; i++) in.push_back(u(rng));
    for (float scale : {1.0f, 1.0f / 300.0f, -0.5f}) {
        for (size_t stride : {size_t{1}, size_t{3}}) {
            const size_t count = (in.size() - 1) / stride + 1;
            std::vector<float> out(count + 1, -7.0f);
            ScaleAndClampRow(in.data(), stride, count, scale, out.data());
            for (size_t i = 0; i < count; i++) {
                const float want = std::clamp(in[i * stride] * scale, 0.0f, 1.0f);
                ASSERT_EQ(std::memcmp(&want, &out[i], 4), 0) << in[i * stride] << " * " << scale << ": " << out[i];
            }
            EXPECT_EQ(out[count], -7.0f);
        }
    }
}

// The samples stage evaluates the noise over blocks of whole rows, for one tile or, made ahead,
// for all the tiles of a pass in one loop. Every height and slope of a tile, on one thread and on
// several, island or not, made ahead or not, is the one-point sample at its grid point: a block's
// rows each at their own z, its last rows (a block cut short by the tile or by a thread's share)
// included. 129 points a row: 31-row blocks, the last of a tile 5 rows long.
TEST_F(SamplingTest, SamplesStageGivesTheOnePointSampleAtEveryGridPoint) {
    const int n = 129;
    const float step = Landweave::_heightmapSize / static_cast<float>(n - 1);
    // partly inside the island's falloff band; the last corner is not among those made ahead
    const Vector3 corners[] = {{-1500.0f, 0.0f, 500.0f}, {-500.0f, 0.0f, 500.0f}, {-1500.0f, 0.0f, -500.0f}};
    std::atomic<bool> abort{false};
    for (const bool island : {false, true})
        for (const int threads : {1, 3})
            for (const bool ahead : {false, true}) {
                Landweave::_isIsland = island;
                // Flat areas outside island mode too (the rows then go point by point).
                Landweave::_flatAreas.clear();
                if (!island || threads == 3)
                    Landweave::_flatAreas = {FlatArea{{-1500, 0, 600}, {0, 0, 900}, 100, 250, 0.2f}};
                Landweave::workerConcurrency = threads;
                Landweave::PassBuffers b;
                b.n = b.h = b.a = n;
                if (ahead) b.tilesAhead = {{corners[0], {}}, {corners[1], {}}};
                for (const Vector3& corner : corners) {
                    Landweave::UpdateTiles_TerrainSamplesThread(b, corner, abort);
                    int mismatches = 0;
                    for (int i = 0; i < n; i++)
                        for (int j = 0; j < n; j++) {
                            const TerrainSample want =
                                Landweave::GetTerrainSample({corner.x + step * static_cast<float>(j), 0.0f,
                                                             corner.z + step * static_cast<float>(i)});
                            const size_t p = static_cast<size_t>(i) * n + j;
                            const float got[] = {b.terrainSamples.height[p], b.terrainSamples.steepness[p]};
                            const float expected[] = {want.height, want.steepness};
                            if (std::memcmp(got, expected, sizeof got) != 0 && mismatches++ < 3)
                                ADD_FAILURE() << "island " << island << " threads " << threads << " ahead " << ahead
                                              << " tile " << corner.x << "," << corner.z << " at row " << i
                                              << " column " << j << ": " << got[0] << " against " << want.height;
                        }
                    EXPECT_EQ(mismatches, 0) << "island " << island << " threads " << threads << " ahead " << ahead;
                }
                EXPECT_EQ(b.tilesAheadMade, ahead);
                Landweave::workerConcurrency = 0;
            }
}

// A pass stopped during the loop over all its tiles makes none of them ahead: a tile sampled
// afterwards gets its own samples, not the partial ones of the stopped loop.
TEST_F(SamplingTest, StoppedLoopOverTheTilesAheadLeavesEachTileToItsOwnStage) {
    const int n = 33;
    Landweave::PassBuffers b;
    b.n = b.h = b.a = n;
    const Vector3 corner{200.0f, 0.0f, -300.0f};
    b.tilesAhead = {{corner, {}}, {{0.0f, 0.0f, 0.0f}, {}}};
    std::atomic<bool> abort{true};
    Landweave::UpdateTiles_TerrainSamplesThread(b, corner, abort);
    EXPECT_FALSE(b.tilesAheadMade);
    EXPECT_TRUE(b.tilesAhead.empty());
    abort = false;
    Landweave::UpdateTiles_TerrainSamplesThread(b, corner, abort);
    const float step = Landweave::_heightmapSize / static_cast<float>(n - 1);
    for (int i = 0; i < n; i += 4)
        for (int j = 0; j < n; j += 3)
            ASSERT_EQ(b.terrainSamples.height[static_cast<size_t>(i) * n + j],
                      Landweave::GetTerrainSample({corner.x + step * j, 0.0f, corner.z + step * i}).height)
                << i << "," << j;
}

// Given the weight curves, as a pass gives them, the loop over all tiles makes each tile whole
// (its height grid and texture weights straight from each block's samples) and keeps no sample
// grid. Every such height grid, on one thread and on three, at either stride, is the one the
// tile's own stages make from its own samples; the tile not among those ahead samples itself.
TEST_F(SamplingTest, TilesMadeWholeAheadHaveTheHeightsOfTheirOwnStages) {
    const Vector3 corners[] = {{200.0f, 0.0f, -300.0f}, {-800.0f, 0.0f, -300.0f}, {-800.0f, 0.0f, 700.0f}};
    const struct { int h, a; } sizes[] = {{129, 33}, {33, 129}};
    std::atomic<bool> abort{false};
    for (const auto& size : sizes)
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "heights " << size.h << " weights " << size.a << " threads " << threads);
            Landweave::workerConcurrency = threads;
            Landweave::PassBuffers whole, own;
            for (Landweave::PassBuffers* b : {&whole, &own}) {
                b->n = std::max(size.h, size.a);
                b->h = size.h;
                b->a = size.a;
            }
            whole.curves = Landweave::WeightCurves{};
            whole.tilesAhead = {{corners[0], {}}, {corners[1], {}}};
            for (const Vector3& corner : corners) {
                SCOPED_TRACE(testing::Message() << "tile " << corner.x << "," << corner.z);
                for (Landweave::PassBuffers* b : {&whole, &own}) {
                    Landweave::UpdateTiles_TerrainSamplesThread(*b, corner, abort);
                    Landweave::UpdateTiles_HeightmapThread(*b, abort);
                }
                ASSERT_TRUE(whole.tilesAheadMade);
                const bool ahead = corner.x != corners[2].x || corner.z != corners[2].z;
                EXPECT_EQ(whole.terrainSamples.height.size(), ahead ? 0u : own.terrainSamples.height.size());
                ASSERT_EQ(whole.heightmap.size(), static_cast<size_t>(size.h) * size.h);
                ASSERT_EQ(own.heightmap.size(), whole.heightmap.size());
                EXPECT_EQ(std::memcmp(whole.heightmap.data(), own.heightmap.data(), own.heightmap.size() * 4), 0);
            }
        }
    Landweave::workerConcurrency = 0;
}

// Stopped, that loop leaves no tile made whole: the next tile samples on its own and makes its
// heights from them (the partial grids of the stopped loop hold zeros where it did not reach).
TEST_F(SamplingTest, StoppedLoopMakingTilesWholeLeavesEachTileToItsOwnStages) {
    const int n = 33;
    Landweave::workerConcurrency = 3;
    Landweave::PassBuffers b;
    b.n = b.h = b.a = n;
    b.curves = Landweave::WeightCurves{};
    const Vector3 corners[] = {{200.0f, 0.0f, -300.0f}, {-800.0f, 0.0f, -300.0f}};
    b.tilesAhead = {{corners[0], {}}, {corners[1], {}}};
    std::atomic<bool> abort{true};
    Landweave::UpdateTiles_TerrainSamplesThread(b, corners[0], abort);
    EXPECT_FALSE(b.tilesAheadMade);
    EXPECT_TRUE(b.tilesAhead.empty());
    abort = false;
    Landweave::UpdateTiles_TerrainSamplesThread(b, corners[1], abort);
    Landweave::UpdateTiles_HeightmapThread(b, abort);
    Landweave::workerConcurrency = 0;
    ASSERT_EQ(b.heightmap.size(), static_cast<size_t>(n) * n);
    const float step = Landweave::_heightmapSize / static_cast<float>(n - 1);
    for (int i = 0; i < n; i += 4)
        for (int j = 0; j < n; j += 3) {
            const float ground =
                Landweave::GetTerrainSample({corners[1].x + step * j, 0.0f, corners[1].z + step * i}).height;
            ASSERT_EQ(b.heightmap[static_cast<size_t>(i) * n + j], std::clamp(ground * (1.0f / 500.0f), 0.0f, 1.0f))
                << i << "," << j;
        }
}
