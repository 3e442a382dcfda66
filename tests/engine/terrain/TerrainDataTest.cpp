#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/terrain/Terrain.h"
#include "engine/terrain/TerrainCollider.h"
#include "support/EngineFixture.h"
#ifdef KORVATH_TEST_PHYSICS
#include "engine/physics/Collider.h"
#endif

using namespace engine;

TEST(TerrainData, WritesAreClippedClampedAndCounted) {
    TerrainData d;
    d.SetHeightmapResolution(5);
    d.SetSize({100, 20, 100});
    const float block[6] = {0.5f, 2.0f, -1.0f, 0.25f, 0.75f, 1.0f};  // 3 wide, 2 high
    const uint64_t v0 = d.heightsVersion();
    d.SetHeights(3, 4, 3, 2, block);  // only (3,4) and (4,4) lie inside
    EXPECT_GT(d.heightsVersion(), v0);
    EXPECT_FLOAT_EQ(d.GetHeight(3, 4), 0.5f);
    EXPECT_FLOAT_EQ(d.GetHeight(4, 4), 1.0f);  // clamped
    EXPECT_FLOAT_EQ(d.GetHeight(2, 4), 0.0f);
    // Bilinear in world units between samples: halfway between (3,4) and (4,4).
    EXPECT_FLOAT_EQ(d.GetInterpolatedHeight(3.5f / 4, 1.0f), 0.75f * 20);
}

TEST(TerrainData, AlphamapsFollowTheLayers) {
    LogCapture log;
    TerrainData d;
    d.SetAlphamapResolution(4);
    d.SetTerrainLayers(std::vector<TerrainLayer>(2));
    EXPECT_FLOAT_EQ(d.GetAlphamap(1, 1, 0), 1.0f);  // fresh weights: all on the first layer
    std::vector<float> w(4 * 4 * 2, 0.5f);
    d.SetAlphamaps(0, 0, 4, 4, 2, w.data());
    EXPECT_FLOAT_EQ(d.GetAlphamap(3, 2, 1), 0.5f);
    d.SetAlphamaps(0, 0, 4, 4, 3, w.data());  // wrong layer count: refused
    EXPECT_EQ(log.Count("SetAlphamaps got 3 layers"), 1);
    EXPECT_FLOAT_EQ(d.GetAlphamap(3, 2, 1), 0.5f);
    EXPECT_FLOAT_EQ(d.GetAlphamap(9, 2, 1), 0.0f);
}

TEST(TerrainData, FreshGridsReadAsDefaultsAndAreTakenByExchange) {
    LogCapture log;
    TerrainData d;
    d.SetHeightmapResolution(3);
    d.SetAlphamapResolution(2);
    d.SetTerrainLayers(std::vector<TerrainLayer>(2));
    EXPECT_TRUE(d.heightsUntouched());
    EXPECT_FLOAT_EQ(d.GetHeight(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(d.GetAlphamap(1, 1, 0), 1.0f);
    EXPECT_FLOAT_EQ(d.GetAlphamap(1, 1, 1), 0.0f);
    ASSERT_EQ(d.alphamaps().size(), 8u);  // materialised on demand with the same defaults
    EXPECT_FLOAT_EQ(d.alphamaps()[2], 1.0f);

    LargeArray<float> wrong;
    wrong.assign(4, 0.5f);
    EXPECT_FALSE(d.SwapHeights(wrong));
    EXPECT_EQ(log.Count("SwapHeights got 4 heights"), 1);
    EXPECT_EQ(wrong.size(), 4u);  // refused grids stay with the caller

    LargeArray<float> grid;
    grid.assign(9, 0.25f);
    const uint64_t v0 = d.heightsVersion();
    EXPECT_TRUE(d.SwapHeights(grid));
    EXPECT_GT(d.heightsVersion(), v0);
    EXPECT_FALSE(d.heightsUntouched());
    EXPECT_FLOAT_EQ(d.GetHeight(2, 2), 0.25f);
    EXPECT_TRUE(grid.empty());  // the previous grid was never stored

    LargeArray<float> weights;
    weights.assign(8, 0.5f);
    EXPECT_FALSE(d.SwapAlphamaps(weights, 3));
    EXPECT_TRUE(d.SwapAlphamaps(weights, 2));
    EXPECT_FLOAT_EQ(d.GetAlphamap(1, 0, 1), 0.5f);
    EXPECT_EQ(weights.size(), 8u);  // the materialised defaults come back
    EXPECT_FLOAT_EQ(weights[0], 1.0f);
}

TEST(LargeArray, NewElementsAreZeroOnEveryGrowthPath) {
    // Small (heap) and large (own mapping) blocks, growing fresh and within the capacity.
    for (size_t n : {size_t{16}, size_t{1} << 19}) {
        LargeArray<float> a;
        a.resize(n);
        ASSERT_EQ(a.size(), n);
        EXPECT_EQ(a[0], 0.0f);
        EXPECT_EQ(a[n - 1], 0.0f);
        std::fill(a.begin(), a.end(), 7.0f);
        a.resize(n / 2);
        a.resize(n);  // regrown inside the old capacity: the dropped tail reads as zero again
        EXPECT_EQ(a[n / 2 - 1], 7.0f);
        EXPECT_EQ(a[n - 1], 0.0f);
        a.resize(2 * n);  // a fresh block keeps the elements and zeroes the rest
        EXPECT_EQ(a[0], 7.0f);
        EXPECT_EQ(a[n - 1], 0.0f);
        EXPECT_EQ(a[2 * n - 1], 0.0f);
        LargeArray<float> b = a;
        EXPECT_EQ(b.size(), 2 * n);
        EXPECT_EQ(b[1], 7.0f);
        a.clear();
        a.shrink_to_fit();
        EXPECT_TRUE(a.empty());
        EXPECT_EQ(b[1], 7.0f);
    }
}

TEST(LargeArray, ASizeWhoseByteCountWrapsIsRefused) {
    // 2^62 floats are 2^64 bytes, which wraps to 0: a block of nothing would be written past.
    LargeArray<float> a;
    EXPECT_THROW(a.resize(size_t{1} << 62), std::length_error);
    EXPECT_THROW(a.assign(std::numeric_limits<size_t>::max() / 2, 1.0f), std::length_error);
    EXPECT_TRUE(a.empty());
    a.resize(4);  // still usable
    EXPECT_EQ(a[3], 0.0f);
}

TEST(TerrainData, ResolutionsAboveTheLimitsAreReportedAndBounded) {
    struct Case {
        const char* what;
        void (*set)(TerrainData&, int);
        int (*get)(const TerrainData&);
        int limit;
    };
    const Case cases[] = {
        {"heightmap", [](TerrainData& d, int v) { d.SetHeightmapResolution(v); },
         [](const TerrainData& d) { return d.heightmapResolution(); }, TerrainData::kMaxHeightmapResolution},
        {"alphamap", [](TerrainData& d, int v) { d.SetAlphamapResolution(v); },
         [](const TerrainData& d) { return d.alphamapResolution(); }, TerrainData::kMaxAlphamapResolution},
        {"base map", [](TerrainData& d, int v) { d.SetBaseMapResolution(v); },
         [](const TerrainData& d) { return d.baseMapResolution(); }, TerrainData::kMaxBaseMapResolution},
        {"detail", [](TerrainData& d, int v) { d.SetDetailResolution(v, 8); },
         [](const TerrainData& d) { return d.detailResolution(); }, TerrainData::kMaxDetailResolution},
        {"detail patch", [](TerrainData& d, int v) { d.SetDetailResolution(16, v); },
         [](const TerrainData& d) { return d.detailResolutionPerPatch(); }, TerrainData::kMaxDetailResolutionPerPatch},
    };
    for (const Case& c : cases) {
        for (int v : {c.limit + 1, 1 << 30, std::numeric_limits<int>::max()}) {
            LogCapture log;
            TerrainData d;
            d.SetTerrainLayers(std::vector<TerrainLayer>(4));
            c.set(d, v);
            EXPECT_EQ(c.get(d), c.limit) << c.what << " " << v;
            EXPECT_EQ(log.Count(fmt::format("TerrainData: {} resolution {} is above the largest allowed, {}", c.what, v,
                                            c.limit)),
                      1)
                << c.what;
        }
        LogCapture log;
        TerrainData d;
        c.set(d, c.limit);  // the limit itself is allowed, silently
        EXPECT_EQ(c.get(d), c.limit) << c.what;
        EXPECT_EQ(log.Count("TerrainData:"), 0) << c.what;
    }
    // The weights of a bounded map read as their defaults without materialising gigabytes.
    TerrainData d;
    d.SetTerrainLayers(std::vector<TerrainLayer>(4));
    d.SetAlphamapResolution(1 << 30);
    EXPECT_EQ(d.GetAlphamap(4095, 4095, 0), 1.0f);
    EXPECT_EQ(d.GetAlphamap(4096, 0, 0), 0.0f);
}

// Released large blocks are kept and handed out again: a plain resize must still read zero,
// while resize_for_overwrite takes the block as it is (callers write every element).
TEST(LargeArray, ReusedBlocksAreClearedUnlessTakenForOverwrite) {
    ReleaseLargeArrayPool();
    const size_t n = size_t{1} << 19;  // 2 MB of floats: a block of its own
    auto dirty = [&] {
        LargeArray<float> a;
        a.resize(n);
        std::fill(a.begin(), a.end(), 3.0f);
    };
    dirty();
    EXPECT_EQ(LargeArrayPoolBytes(), n * sizeof(float));
    {
        LargeArray<float> b;
        b.resize(n);  // takes the dirty block
        EXPECT_EQ(LargeArrayPoolBytes(), 0u);
        EXPECT_EQ(b[0], 0.0f);
        EXPECT_EQ(b[n / 2], 0.0f);
        EXPECT_EQ(b[n - 1], 0.0f);
        std::fill(b.begin(), b.end(), 3.0f);
    }
    {
        LargeArray<float> c;
        c.resize_for_overwrite(n);
        ASSERT_EQ(c.size(), n);
        EXPECT_EQ(c[n - 1], 3.0f);  // the same block, not cleared
        LargeArray<float> d;
        d.resize_for_overwrite(n);  // nothing kept of that size: fresh memory, zero
        EXPECT_EQ(d[n - 1], 0.0f);
        d[0] = 5.0f;
        d.resize_for_overwrite(2 * n);  // growing keeps what the array held
        EXPECT_EQ(d[0], 5.0f);
    }
    // Blocks of other sizes are not handed out for a request; a bounded amount is kept.
    LargeArray<float> e;
    e.resize(n + 1);
    EXPECT_EQ(e[n], 0.0f);
    EXPECT_LE(LargeArrayPoolBytes(), kLargeArrayPoolLimit);
    EXPECT_GT(LargeArrayPoolBytes(), 0u);
    ReleaseLargeArrayPool();
    EXPECT_EQ(LargeArrayPoolBytes(), 0u);
}

#if defined(__linux__)
// A stock made ahead fills the pool with zeroed, disjoint, page-aligned blocks that arrays of
// those sizes then take; what the pool already holds, smaller blocks (heap), and what its bound
// leaves no room for are not made.
TEST(LargeArray, StockedBlocksAreTakenByArraysOfTheirSize) {
    ReleaseLargeArrayPool();
    const size_t small = (size_t{1} << 18) + 3, big = 3 * (size_t{1} << 18) + 1;  // in floats: 1 MB and 3 MB, and a bit
    {
        LargeArrayStock stock({{small * sizeof(float), 3}, {big * sizeof(float), 2}, {1000, 4}});
        ASSERT_EQ(stock.blocks(), 5u);
        EXPECT_GE(stock.spans() * LargeArrayStock::kSpanBytes, (3 * small + 2 * big) * sizeof(float));
        EXPECT_EQ(LargeArrayPoolBytes(), 0u);  // not the pool's until committed
        stock.FaultIn(0, 2);
        stock.FaultIn(2, stock.spans() + 5);  // clipped to the mapping
        stock.Commit();
        EXPECT_EQ(stock.blocks(), 0u);
    }
    EXPECT_EQ(LargeArrayPoolBytes(), (3 * small + 2 * big) * sizeof(float));
    {
        std::vector<LargeArray<float>> arrays(5);
        for (size_t i = 0; i < arrays.size(); i++) arrays[i].resize_for_overwrite(i < 3 ? small : big);
        EXPECT_EQ(LargeArrayPoolBytes(), 0u);
        for (size_t i = 0; i < arrays.size(); i++) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(arrays[i].data()) % 4096, 0u) << i;
            EXPECT_TRUE(std::all_of(arrays[i].begin(), arrays[i].end(), [](float v) { return v == 0.0f; })) << i;
            std::fill(arrays[i].begin(), arrays[i].end(), static_cast<float>(i + 1));
        }
        for (size_t i = 0; i < arrays.size(); i++)
            EXPECT_TRUE(std::all_of(arrays[i].begin(), arrays[i].end(),
                                    [&](float v) { return v == static_cast<float>(i + 1); }))
                << "block " << i << " overlaps another";
    }
    {
        LargeArrayStock again({{small * sizeof(float), 3}, {big * sizeof(float), 1}});
        EXPECT_EQ(again.blocks(), 0u);
        EXPECT_EQ(again.spans(), 0u);
        again.Commit();
    }
    {
        const size_t bytes = big * sizeof(float);
        LargeArrayStock bounded({{bytes, kLargeArrayPoolLimit / bytes + 10}});
        EXPECT_GT(bounded.blocks(), 0u);
        EXPECT_LE(LargeArrayPoolBytes() + bounded.blocks() * bytes, kLargeArrayPoolLimit);
    }  // never committed: unmapped, the pool as it was
    EXPECT_EQ(LargeArrayPoolBytes(), (3 * small + 2 * big) * sizeof(float));
    ReleaseLargeArrayPool();
    EXPECT_EQ(LargeArrayPoolBytes(), 0u);
}
#endif

TEST(TerrainData, GrassLayersPerPrototype) {
    LogCapture log;
    TerrainData d;
    d.SetDetailResolution(8, 4);
    d.SetDetailPrototypes(std::vector<DetailPrototype>(2));
    ASSERT_EQ(d.detailLayerCount(), 2);
    EXPECT_EQ(d.GetDetailLayer(1).size(), 64u);
    const int counts[4] = {1, 2, -3, 4};
    d.SetDetailLayer(6, 6, 1, 2, 2, counts);
    EXPECT_EQ(d.GetDetailLayer(1)[6 * 8 + 7], 2);
    EXPECT_EQ(d.GetDetailLayer(1)[7 * 8 + 6], 0);  // negative counts become 0
    d.SetDetailLayer(0, 0, 5, 2, 2, counts);
    EXPECT_EQ(log.Count("no grass layer 5"), 1);
}

class TerrainComponentTest : public korvath::test::EngineTest {};

TEST_F(TerrainComponentTest, FlushPublishesHeightsToTheCollider) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(3);
    data->SetSize({10, 4, 10});
    GameObject* go = Terrain::CreateTerrainGameObject(data);
    go->transform()->SetPosition({100, 0, 50});
    auto* terrain = go->GetComponent<Terrain>();
    auto* collider = go->GetComponent<TerrainCollider>();
    ASSERT_TRUE(terrain && collider);
    const float h[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    data->SetHeights(0, 0, 3, 3, h);
    EXPECT_NE(collider->syncedHeightsVersion(), data->heightsVersion());
    terrain->Flush();
    EXPECT_EQ(collider->syncedHeightsVersion(), data->heightsVersion());
    EXPECT_EQ(terrain->flushedHeightsVersion(), data->heightsVersion());
    EXPECT_FLOAT_EQ(terrain->SampleHeight({105, 0, 55}), 4.0f);
    EXPECT_FLOAT_EQ(terrain->SampleHeight({500, 0, 55}), 0.0f);
    EXPECT_EQ(Terrain::activeTerrains().back(), terrain);
#ifdef KORVATH_TEST_PHYSICS
    auto* shape = go->GetComponent<HeightfieldCollider>();
    ASSERT_TRUE(shape);
    ASSERT_TRUE(shape->data());
    EXPECT_EQ(shape->data()->resolution, 3);
    EXPECT_FLOAT_EQ(shape->data()->heights[4], 1.0f);
    EXPECT_NEAR(shape->SampleHeight({105, 0, 55}), 4.0f, 1e-4f);
#endif
    terrain->SetEnabled(false);
    for (Terrain* t : Terrain::activeTerrains()) EXPECT_NE(t, terrain);
}

TEST_F(TerrainComponentTest, AnUnwrittenGridCollidesAsTheSameFlatSurface) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(513);
    data->SetSize({100, 40, 100});
    GameObject* go = Terrain::CreateTerrainGameObject(data);
    go->GetComponent<Terrain>()->Flush();
    EXPECT_TRUE(data->heightsUntouched());
#ifdef KORVATH_TEST_PHYSICS
    auto* shape = go->GetComponent<HeightfieldCollider>();
    ASSERT_TRUE(shape && shape->data());
    EXPECT_EQ(shape->data()->resolution, 2);
    EXPECT_EQ(shape->data()->size.x, 100.0f);
    EXPECT_FLOAT_EQ(shape->SampleHeight({30, 0, 70}), 0.0f);
    const float h[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    data->SetHeights(0, 0, 2, 2, h);  // once written, the full grid is handed over
    go->GetComponent<Terrain>()->Flush();
    EXPECT_EQ(shape->data()->resolution, 513);
    EXPECT_FLOAT_EQ(shape->SampleHeight({0.1f, 0, 0.1f}), 20.0f);
#endif
}

#include "support/AuthoredFields.h"

namespace {
using TerrainFields = korvath::test::EngineTest;
using korvath::test::Field;

TEST_F(TerrainFields, EveryAuthoredFieldOfTheTerrainAndItsColliderSurvivesInstantiate) {
    using T = engine::Terrain;
    auto data = std::make_shared<engine::TerrainData>();
    // The terrain holds its material by handle only (no renderer here): any distinct handle will do.
    static int token = 0;
    std::shared_ptr<engine::Material> material(data, reinterpret_cast<engine::Material*>(&token));
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<T>({
        Field("terrainData", &T::terrainData, data),
        Field("drawInstanced", &T::drawInstanced, true),
        Field("allowAutoConnect", &T::allowAutoConnect, true),
        Field("heightmapPixelError", &T::heightmapPixelError, 2.0f),
        Field("materialType", &T::materialType, engine::TerrainMaterialType::Custom),
        Field("materialTemplate", &T::materialTemplate, material),
        Field("materialVectors", &T::materialVectors,
              std::map<std::string, engine::Vector4>{{"_Tint", engine::Vector4{1, 0, 0, 1}}}),
        Field("materialFloats", &T::materialFloats, std::map<std::string, float>{{"_Gloss", 0.3f}}),
        Field("reflectionProbeUsage", &T::reflectionProbeUsage, engine::ReflectionProbeUsage::Off),
        Field("basemapDistance", &T::basemapDistance, 250.0f),
        Field("castShadows", &T::castShadows, false),
        Field("drawTreesAndFoliage", &T::drawTreesAndFoliage, false),
        Field("editorRenderFlags", &T::editorRenderFlags, 0x1),
        Field("detailObjectDensity", &T::detailObjectDensity, 0.5f),
        Field("detailObjectDistance", &T::detailObjectDistance, 40.0f),
        Field("treeDistance", &T::treeDistance, 900.0f),
        Field("treeBillboardDistance", &T::treeBillboardDistance, 30.0f),
        Field("treeCrossFadeLength", &T::treeCrossFadeLength, 2.0f),
    });
    korvath::test::ExpectAuthoredFieldsSurviveInstantiate<engine::TerrainCollider>(
        {Field("terrainData", &engine::TerrainCollider::terrainData, data)});
}
}  // namespace
