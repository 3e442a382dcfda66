/*
 * Checks how a Landweave component turns its layer lists into blend curves and engine prototypes,
 * and how EvaluateCurveBatch agrees with AnimationCurve. The band tests fill a list by hand, call
 * CreateSplatTexturesBlendCurves and then read back both the repaired borders and the curves,
 * since that call writes to the same records it reads. The prototype tests do likewise with the
 * splat, grass and tree lists, and look at changes left in the records as well as at the returned
 * arrays. The curve test needs no component: it compares rows of results with one-point
 * evaluation, bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/Random.h"
#include "support/EngineFixture.h"
#include "terrain/Landweave.h"
#include "terrain/TerrainSampleBatch.h"

using namespace Tarnwell;

namespace {
// Make gives each call a new object with its own component, so a test can hold several independent
// instances. Band sets just the two borders and leaves the other properties at their defaults,
// which is why tests that need a tile size or a curve assign it afterwards.
class LayersTest : public korvath::test::EngineTest {
protected:
    Landweave* Make() {
        auto* go = engine::GameObject::Create("Landweave");
        return go->AddComponent<Landweave>();
    }
    static PropertiesSplatTexture Band(float s, float e) {
        PropertiesSplatTexture t;
        t.blendStart = s;
        t.blendEnd = e;
        return t;
    }
};
}  // namespace

TEST_F(LayersTest, TwoOverlappingHeightBands) {
    Landweave* lw = Make();
    lw->splatTexturesHeightness = {Band(0, 0.6f), Band(0.4f, 1)};
    lw->CreateSplatTexturesBlendCurves();
    const auto& t = lw->splatTexturesHeightness;
    // The bands share 0.4 to 0.6, and the crossfade fills exactly that stretch: the first texture
    // holds 1 up to 0.4 and is gone by 0.6, while the second does the reverse.
    EXPECT_FLOAT_EQ(t[0].blendCurve.Evaluate(0.2f), 1.0f);
    EXPECT_FLOAT_EQ(t[0].blendCurve.Evaluate(0.4f), 1.0f);
    EXPECT_FLOAT_EQ(t[0].blendCurve.Evaluate(0.7f), 0.0f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.3f), 0.0f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.6f), 1.0f);
    EXPECT_FLOAT_EQ(t[0].blendCurve.Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.5f), 0.5f);
    // 0.45 lies a quarter of the way through the fade, so u = 0.25 and the fall is 3u² - 2u³ =
    // 0.15625, leaving 0.84375. A linear fade would give 0.75, so this point tells the two shapes
    // apart, which the midpoint cannot.
    EXPECT_NEAR(t[0].blendCurve.Evaluate(0.45f), 1.0f - (3 * 0.0625f - 2 * 0.015625f), 1e-6f);  // zero-slope Hermite
}

TEST_F(LayersTest, BandRepairSwapsGapsAndOverreach) {
    Landweave* lw = Make();
    lw->splatTexturesHeightness = {Band(0.2f, 0.3f), Band(0.7f, 0.9f)};
    lw->CreateSplatTexturesBlendCurves();
    // The reference is to the list member, not to its elements, so it stays valid when the list is
    // assigned anew below.
    auto& t = lw->splatTexturesHeightness;
    // The outer borders are stretched to 0 and 1. The gap between 0.3 and 0.7 becomes an overlap
    // by exchanging the first end with the second start, so the crossfade spans what was
    // uncovered.
    EXPECT_FLOAT_EQ(t[0].blendStart, 0.0f);
    EXPECT_FLOAT_EQ(t[0].blendEnd, 0.7f);
    EXPECT_FLOAT_EQ(t[1].blendStart, 0.3f);
    EXPECT_FLOAT_EQ(t[1].blendEnd, 1.0f);

    // The third band starts before the first ends: those two values swap.
    lw->splatTexturesHeightness = {Band(0, 0.5f), Band(0.3f, 0.7f), Band(0.4f, 1)};
    lw->CreateSplatTexturesBlendCurves();
    EXPECT_FLOAT_EQ(t[0].blendEnd, 0.4f);
    EXPECT_FLOAT_EQ(t[2].blendStart, 0.5f);
    // The middle texture fades in over [s1, e0], holds until s2 and is gone by e1.
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.2f), 0.0f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.45f), 1.0f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.8f), 0.0f);
    // The repair is written back, so a second run is stable.
    lw->CreateSplatTexturesBlendCurves();
    EXPECT_FLOAT_EQ(t[0].blendEnd, 0.4f);
    EXPECT_FLOAT_EQ(t[2].blendStart, 0.5f);
}

// Weights of all height textures at one normalised height.
static float WeightSum(const std::vector<PropertiesSplatTexture>& t, float h) {
    // Reads the curves and not the borders, so CreateSplatTexturesBlendCurves must have run on the
    // list first.
    float sum = 0;
    for (const auto& x : t) sum += x.blendCurve.Evaluate(h);
    return sum;
}

TEST_F(LayersTest, NestedBandsKeepTheirKeysInOrderAndSumToOne) {
    Landweave* lw = Make();
    // The swaps alone leave s1 = 0.4 after e0 = 0.3: the weights at 0.55 summed to 1.69.
    lw->splatTexturesHeightness = {Band(0, 0.6f), Band(0.4f, 0.7f), Band(0.3f, 1)};
    lw->CreateSplatTexturesBlendCurves();
    const auto& t = lw->splatTexturesHeightness;
    // The four inner borders enter as s1 = 0.4, e0 = 0.6, s2 = 0.3, e1 = 0.7 and must leave in the
    // order s1, e0, s2, e1 as 0.3, 0.4, 0.6, 0.7.
    EXPECT_FLOAT_EQ(t[1].blendStart, 0.3f);
    EXPECT_FLOAT_EQ(t[0].blendEnd, 0.4f);
    EXPECT_FLOAT_EQ(t[2].blendStart, 0.6f);
    EXPECT_FLOAT_EQ(t[1].blendEnd, 0.7f);
    // 0.35 and 0.65 fall inside the two crossfades, the other heights on stretches where one
    // texture has the full weight.
    for (float h : {0.0f, 0.35f, 0.5f, 0.55f, 0.65f, 0.9f}) EXPECT_NEAR(WeightSum(t, h), 1.0f, 1e-6f) << h;
    // The middle texture rises once and falls once: no vanishing and returning.
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(t[1].blendCurve.Evaluate(0.9f), 0.0f);
}

TEST_F(LayersTest, RandomBandListsGiveOrderedKeysAndWeightsSummingToOne) {
    // The fixed seed makes a failing trial number reproducible.
    engine::RandomGenerator rng(7);
    for (int trial = 0; trial < 500; trial++) {
        Landweave* lw = Make();
        // Cycles through lists of 2 to 6 bands.
        const int n = 2 + trial % 5;
        for (int i = 0; i < n; i++) {
            // Bands anywhere, some reaching outside 0..1, some reversed.
            const float a = rng.RangeFloat(-0.2f, 1.2f), b = rng.RangeFloat(-0.2f, 1.2f);
            lw->splatTexturesHeightness.push_back(Band(a, b));
        }
        lw->CreateSplatTexturesBlendCurves();
        const auto& t = lw->splatTexturesHeightness;
        for (const auto& x : t) {
            const auto& k = x.blendCurve.Keys();
            // Equal times are allowed, because borders that coincide or are clamped to the same
            // limit give keys at one time.
            for (size_t i = 1; i < k.size(); i++) ASSERT_LE(k[i - 1].time, k[i].time) << "trial " << trial;
            for (const auto& key : k) ASSERT_TRUE(key.time >= 0.0f && key.time <= 1.0f) << "trial " << trial;
        }
        for (int i = 0; i <= 100; i++) {
            const float h = static_cast<float>(i) / 100.0f;
            ASSERT_NEAR(WeightSum(t, h), 1.0f, 1e-5f) << "trial " << trial << " at " << h;
        }
    }
}

TEST_F(LayersTest, SingleHeightTextureAndSlopeCurves) {
    Landweave* lw = Make();
    // With no neighbour to blend with, the band's own borders are ignored: the weight is still 1
    // at 0.9, well past the end of 0.5.
    lw->splatTexturesHeightness = {Band(0.3f, 0.5f)};
    lw->splatTexturesSteepness = {Band(20, 40), Band(5, 6)};
    // A hand-made curve that the band 5 to 6 would not produce, so a rebuild of the second slope
    // layer would show as a value other than 0.25.
    lw->splatTexturesSteepness[1].blendCurve = engine::AnimationCurve::Constant(0, 1, 0.25f);
    lw->CreateSplatTexturesBlendCurves();
    EXPECT_FLOAT_EQ(lw->splatTexturesHeightness[0].blendStart, 0.0f);
    EXPECT_FLOAT_EQ(lw->splatTexturesHeightness[0].blendCurve.Evaluate(0.9f), 1.0f);
    const auto& slope = lw->splatTexturesSteepness[0].blendCurve;
    // A slope band is a single rise, not a range: 0 below 20, half at the midpoint 30, and still 1
    // at 60, beyond its end of 40.
    EXPECT_FLOAT_EQ(slope.Evaluate(10), 0.0f);
    EXPECT_FLOAT_EQ(slope.Evaluate(30), 0.5f);
    EXPECT_FLOAT_EQ(slope.Evaluate(60), 1.0f);
    EXPECT_FLOAT_EQ(lw->splatTexturesSteepness[1].blendCurve.Evaluate(50), 0.25f);  // only the first is rebuilt
}

TEST_F(LayersTest, PrototypesFromTheLayerLists) {
    Landweave* lw = Make();
    lw->splatTexturesHeightness = {Band(0, 1)};
    lw->splatTexturesHeightness[0].tileSize = 12;
    lw->splatTexturesSteepness = {Band(20, 40)};
    auto splat = lw->CreateSplatPrototypes();
    ASSERT_EQ(splat.size(), 2u);
    // The tile size of 12 was set on the height texture, so finding it at index 0 shows that
    // height layers come before slope layers.
    EXPECT_FLOAT_EQ(splat[0].tileSize.x, 12.0f);
    EXPECT_FLOAT_EQ(splat[0].specular.r, 1.0f);

    PropertiesGrass plain, billboardOff;
    billboardOff.billboard = false;
    billboardOff.prototypeTexture = nullptr;
    // With the texture cleared and a template set, this layer must come out as a mesh, and with
    // billboard off it takes the plain grass mode.
    billboardOff.prototype = engine::GameObject::CreateTemplate("GrassMesh");
    lw->detailsProperties = {plain, billboardOff};
    auto grass = lw->CreateDetailPrototypes();
    ASSERT_EQ(grass.size(), 2u);
    EXPECT_TRUE(grass[0].useGeneratedTexture);  // neither texture nor mesh: the mid-grey 1 × 1 texture
    EXPECT_FLOAT_EQ(grass[0].generatedTextureColor.g, 0.5f);
    EXPECT_FALSE(grass[0].usePrototypeMesh);
    EXPECT_EQ(grass[0].renderMode, engine::DetailRenderMode::GrassBillboard);
    EXPECT_TRUE(grass[1].usePrototypeMesh);
    EXPECT_EQ(grass[1].renderMode, engine::DetailRenderMode::Grass);
    EXPECT_FLOAT_EQ(grass[1].minWidth, 0.8f);
    EXPECT_FLOAT_EQ(grass[1].maxHeight, 1.2f);
}

TEST_F(LayersTest, TreePrototypesInheritTheLayerBefore) {
    Landweave* lw = Make();
    auto* a = engine::GameObject::CreateTemplate("TreeA");
    auto* b = engine::GameObject::CreateTemplate("TreeB");
    lw->treesProperties.resize(3);
    lw->treesProperties[0].prototype = a;
    lw->treesProperties[2].prototype = b;
    lw->treesProperties[1].preventMeshOverlap = false;
    lw->treesProperties[1].density = 10000;
    auto trees = lw->CreateTreePrototypes();
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(trees[0].prefab.Get(), a);
    // Layer 1 has no template and takes TreeA from layer 0, while layer 2 keeps its own TreeB.
    EXPECT_EQ(trees[1].prefab.Get(), a);
    EXPECT_EQ(trees[2].prefab.Get(), b);
    EXPECT_EQ(lw->treesProperties[1].prototype.Get(), a);  // the record itself is changed
    EXPECT_FLOAT_EQ(lw->treesProperties[1].minDistance, 1.0f);
    EXPECT_TRUE(lw->treesProperties[0].colliderPrefab);

    // A first layer without a template gives no prototypes (and no collider templates).
    Landweave* lw2 = Make();
    lw2->treesProperties.resize(2);
    lw2->treesProperties[1].prototype = b;
    // Layer 1 does have a template, yet the result is empty: inheritance runs forward only, so
    // nothing can fill layer 0.
    EXPECT_TRUE(lw2->CreateTreePrototypes().empty());
    EXPECT_FALSE(lw2->treesProperties[1].colliderPrefab);
}

// The row form of the curve used by the texture-weight stage, against the curve itself.
TEST(CurveRows, ReturnTheCurveValueBitForBit) {
    using engine::AnimationCurve;
    using engine::Keyframe;
    // Covers flat and sloped segments, uneven tangents, two keys at one time, and the short cases
    // of one key and none.
    const AnimationCurve curves[] = {
        AnimationCurve({{0.0f, 0.0f, 0, 0},
                        {0.2f, 0.0f, 0, 0},
                        {0.35f, 1.0f, 0, 0},
                        {0.6f, 1.0f, 0, 0},
                        {0.8f, 0.0f, 0, 0},
                        {1.0f, 0.0f, 0, 0}}),
        AnimationCurve({{0.0f, 0.0f, 0, 0}, {20.0f, 0.0f, 0, 0}, {40.0f, 1.0f, 0, 0}, {90.0f, 1.0f, 0, 0}}),
        AnimationCurve(
            {{0.1f, 0.3f, 0.5f, -2.0f}, {0.1f, 0.9f, 1.0f, 3.0f}, {0.7f, -0.4f, 7.0f, 0.25f}}),  // equal times
        AnimationCurve::Linear(-1.0f, 2.0f, 3.0f, -5.0f),
        AnimationCurve(std::vector<Keyframe>{{0.5f, 0.25f, 0, 0}}),
        AnimationCurve(),
    };
    // The far values at both ends test times outside the keys. The list is not sorted as a whole,
    // since each of the loops below starts again from a low time, so the batch form cannot count
    // on rising input.
    std::vector<float> times = {-1e9f, -1.0f, 0.0f, 0.1f,  0.2f,  0.35f, 0.6f,
                                0.7f,  0.8f,  1.0f, 20.0f, 40.0f, 90.0f, 1e9f};
    for (int i = 0; i <= 20000; i++) times.push_back(-0.5f + 1.5f * static_cast<float>(i) / 20000.0f);
    for (int i = 0; i <= 2000; i++) times.push_back(95.0f * static_cast<float>(i) / 2000.0f);
    for (const AnimationCurve& c : curves) {
        // Every row length up to a few vectors, so that whole vectors and every tail size run.
        for (size_t count = 0; count <= 37; count++) {
            // The filler makes an entry that the batch call failed to write stand out in the
            // comparison.
            std::vector<float> row(count, -7.0f);
            // Rows start at the sixth time, 0.35, so the input pointer is 20 bytes into the array
            // instead of at its start.
            EvaluateCurveBatch(c.Keys().data(), c.Keys().size(), times.data() + 5, count, row.data());
            for (size_t i = 0; i < count; i++) {
                const float want = c.Evaluate(times[5 + i]);
                // Comparing bytes is stricter than ==, which would accept -0 for +0 and could
                // never match two NaNs.
                ASSERT_EQ(std::memcmp(&want, &row[i], sizeof want), 0) << "row of " << count << " at " << i;
            }
        }
        std::vector<float> all(times.size());
        EvaluateCurveBatch(c.Keys().data(), c.Keys().size(), times.data(), times.size(), all.data());
        for (size_t i = 0; i < times.size(); i++) {
            const float want = c.Evaluate(times[i]);
            ASSERT_EQ(std::memcmp(&want, &all[i], sizeof want), 0) << times[i] << ": " << want << " vs " << all[i];
        }
        // A NaN time takes the last segment, whose arithmetic carries it (the one-point search
        // runs off its keys on NaN, so the segment itself is the reference): a vector of NaN, and
        // one NaN among times that share a flat segment.
        const auto& k = c.Keys();
        // The NaN reference needs a last segment, which takes two keys.
        if (k.size() < 2) continue;
        std::vector<float> odd(16, 0.9f);
        // Lane 3 is the lone NaN among times of 0.9, and lanes 8 to 15 are all NaN, so both a
        // mixed and a uniform group are evaluated.
        odd[3] = std::nanf("");
        for (size_t i = 8; i < 16; i++) odd[i] = std::nanf("");
        std::vector<float> got(odd.size());
        EvaluateCurveBatch(k.data(), k.size(), odd.data(), odd.size(), got.data());
        const float nan = AnimationCurve::EvaluateSegment(k[k.size() - 2], k.back(), std::nanf(""));
        for (size_t i = 0; i < odd.size(); i++) {
            const float want = std::isnan(odd[i]) ? nan : c.Evaluate(odd[i]);
            ASSERT_EQ(std::memcmp(&want, &got[i], sizeof want), 0) << "lane " << i << ": " << want << " vs " << got[i];
        }
    }
}
