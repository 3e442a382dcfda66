#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "LandweaveTestSupport.h"
#include "engine/core/Time.h"
#include "engine/terrain/LargeArray.h"

using namespace Tarnwell;
using engine::Vector3;

namespace {
using PipelineTest = korvath::test::LandweaveTest;

PropertiesSplatTexture Texture(float s, float e) {
    PropertiesSplatTexture t;
    t.blendStart = s;
    t.blendEnd = e;
    return t;
}

// Gives three weight layers: two height layers that cross-fade between 0.45 and 0.55 of the full
// height, then a slope layer rising between 10 and 30 degrees.
void Textured(Landweave& l) {
    l.splatTexturesHeightness = {Texture(0, 0.55f), Texture(0.45f, 1)};
    l.splatTexturesSteepness = {Texture(10, 30)};
}

// Calls are chained by passing the result back in as h, so the order of blocks matters. The
// unsigned product wraps modulo 2^64, which is well defined.
uint64_t Mix(uint64_t h, const void* p, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i++) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Floats are hashed as raw bytes, so even a last-bit difference alters the input. Tile positions
// and grid sizes are not mixed in.
uint64_t GridHash(const Landweave& lw) {
    std::vector<const Tile*> tiles;
    for (auto& t : lw.tileList) tiles.push_back(t.get());
    // The hash depends on order, so tiles are sorted by uniqueID to keep the order of tileList out
    // of the comparison.
    std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->uniqueID < b->uniqueID; });
    uint64_t h = 1469598103934665603ull;
    for (const Tile* t : tiles) {
        const auto& d = *t->terrainData;
        h = Mix(h, d.heights().data(), d.heights().size() * sizeof(float));
        h = Mix(h, d.alphamaps().data(), d.alphamaps().size() * sizeof(float));
        for (int i = 0; i < d.detailLayerCount(); i++)
            h = Mix(h, d.GetDetailLayer(i).data(), d.GetDetailLayer(i).size() * sizeof(int));
    }
    return h;
}
}  // namespace

// One thread serves every run of a worker: what a run wrote, and the release of what its body
// held, are seen by the starter once the worker is no longer alive; an abort ends a run early.
TEST(WorkerThread, RunsOneBodyAfterAnotherAndReleasesWhatEachHeld) {
    WorkerThread worker;
    EXPECT_FALSE(worker.Exists());
    EXPECT_FALSE(worker.IsAlive());
    std::vector<int> written(100, 0);
    for (int run = 0; run < 100; run++) {
        // Moving held into the body leaves the last strong reference with the worker, so watch
        // expires only when the body itself has been destroyed, not merely returned.
        auto held = std::make_shared<int>(run);
        std::weak_ptr<int> watch = held;
        worker.Start([&written, run, held = std::move(held)](const std::atomic<bool>&) { written[run] = *held + 1; });
        while (worker.IsAlive()) std::this_thread::yield();
        ASSERT_EQ(written[run], run + 1);
        ASSERT_TRUE(watch.expired()) << "run " << run;
        EXPECT_GE(worker.RunTime().count(), 0);
    }
    EXPECT_TRUE(worker.Exists());

    // The body reports its entry and then spins until aborted, so the checks in between meet a
    // worker that is certainly busy.
    std::atomic<bool> entered{false};
    worker.Start([&](const std::atomic<bool>& abort) {
        entered = true;
        while (!abort.load()) std::this_thread::yield();
    });
    while (!entered) std::this_thread::yield();
    EXPECT_TRUE(worker.IsAlive());
    EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(1)));
    worker.Abort();
    EXPECT_TRUE(worker.WaitFor(std::chrono::seconds(10)));
    worker.Join();  // returns at once for a finished run
    EXPECT_FALSE(worker.IsAlive());
}

// Workers share one stage thread: a second worker's body runs only after the first one's has
// returned, and each run sees its own worker's abort flag, not another's.
TEST(WorkerThread, WorkersTakeTurnsOnOneThreadEachWithItsOwnAbort) {
    WorkerThread first, second;
    // secondSawAbort starts as true, so a false at the end must have been written by the second
    // body.
    std::atomic<bool> entered{false}, secondRan{false}, secondSawAbort{true};
    std::thread::id firstThread, secondThread;
    first.Start([&](const std::atomic<bool>& abort) {
        // A plain variable is enough: it is written before entered is set and read after the main
        // thread has seen that flag.
        firstThread = std::this_thread::get_id();
        entered = true;
        while (!abort.load()) std::this_thread::yield();
    });
    while (!entered) std::this_thread::yield();
    second.Start([&](const std::atomic<bool>& abort) {
        secondThread = std::this_thread::get_id();
        secondSawAbort = abort.load();
        secondRan = true;
    });
    EXPECT_FALSE(second.WaitFor(std::chrono::milliseconds(5)));
    EXPECT_FALSE(secondRan.load());
    // This must come before second.Join(): the first body spins until its abort and the second
    // cannot start before it returns, so joining first would wait forever.
    first.Abort();
    second.Join();
    EXPECT_FALSE(first.IsAlive());
    EXPECT_TRUE(secondRan.load());
    EXPECT_FALSE(secondSawAbort.load());
    EXPECT_EQ(firstThread, secondThread);
    EXPECT_NE(firstThread, std::this_thread::get_id());
}

// Every tile's heights, weights and grass are those of the one-point ground sample at their
// grid points: for one tile (its own stages) and for a 3 × 3 grid (heights and weights of all
// tiles made ahead, each in one loop over the rows of every tile), on one thread and on three.
TEST_F(PipelineTest, TileContentIsTheSampledGroundAtEveryStride) {
    const struct {
        Resolution::ResolutionEnum h, a, d;
        int heightStride, weightStride, grassStride;
    } cases[] = {{Resolution::_129, Resolution::_33, Resolution::_33, 1, 4, 1},
                 {Resolution::_33, Resolution::_129, Resolution::_33, 4, 1, 4}};
    for (const auto& c : cases)
        for (const TilesLayout::LayoutEnum layout : {TilesLayout::_1x1, TilesLayout::_3x3})
            for (const int threads : {1, 3}) {
                SCOPED_TRACE(testing::Message() << "height stride " << c.heightStride << " layout "
                                                << static_cast<int>(layout) << " threads " << threads);
                Landweave::workerConcurrency = threads;
                Landweave* lw = Build([&](Landweave& l) {
                    Textured(l);
                    l.tileLayout.setLayout(layout);
                    l.heightmapResolution.setResolution(c.h);
                    l.alphamapResolution.setResolution(c.a);
                    l.detailResolution.setResolution(c.d);
                    PropertiesGrass g;
                    g.applyToSplatTexture[0] = true;
                    l.detailsProperties = {g};
                    l.detailResolutionIntPerPatch = 4;
                });
                RunPass(*lw);
                ASSERT_TRUE(AllIdle(*lw));
                ASSERT_EQ(lw->lastPassTileCount, static_cast<int>(lw->tileList.size()));
                for (const auto& tile : lw->tileList) {
                    const auto& data = *tile->terrainData;
                    const int h = data.heightmapResolution(), a = data.alphamapResolution(), n = std::max(h, a);
                    const float step = 200.0f / static_cast<float>(n - 1);
                    const Vector3 corner = tile->terrain->transform()->position();
                    SCOPED_TRACE(testing::Message() << "tile " << corner.x << "," << corner.z);
                    auto sampleAt = [&](int i, int j) {
                        return Landweave::GetTerrainSample(
                            {corner.x + step * static_cast<float>(j), 0, corner.z + step * static_cast<float>(i)});
                    };
                    for (int z = 0; z < h; z += 7)
                        for (int x = 0; x < h; x += 5)
                            ASSERT_EQ(data.GetHeight(x, z),
                                      sampleAt(z * c.heightStride, x * c.heightStride).height * (1.0f / 50.0f))
                                << "height at " << x << "," << z;
                    const auto& hs = lw->splatTexturesHeightness;
                    const auto& slope = lw->splatTexturesSteepness[0].blendCurve;
                    for (int z = 0; z < a; z += 3)
                        for (int x = 0; x < a; x += 4) {
                            const TerrainSample s = sampleAt(z * c.weightStride, x * c.weightStride);
                            const float cw = slope.Evaluate(s.steepness);
                            ASSERT_EQ(data.GetAlphamap(x, z, 0),
                                      (1.0f - cw) * hs[0].blendCurve.Evaluate(s.height / 50.0f));
                            ASSERT_EQ(data.GetAlphamap(x, z, 1),
                                      (1.0f - cw) * hs[1].blendCurve.Evaluate(s.height / 50.0f));
                            ASSERT_EQ(data.GetAlphamap(x, z, 2), cw);
                        }
                    const int d = data.detailResolution();
                    const auto& grass = data.GetDetailLayer(0);
                    for (int z = 0; z < d; z += 2)
                        for (int x = 0; x < d; x += 3)
                            ASSERT_EQ(grass[z * d + x],
                                      static_cast<int>(std::nearbyint(
                                          data.GetAlphamap(x * c.grassStride, z * c.grassStride, 0) * 4.0f)));
                }
                engine::DestroyImmediate(lw->gameObject());
                engine::DestroyImmediate(playerObject);
            }
    Landweave::workerConcurrency = 0;
}

// The stage workers are shared by every instance: destroying one whose passes are over must not
// stop the stage another instance has running (its tile would keep the zeros of an aborted stage).
TEST_F(PipelineTest, DestroyingAnotherInstanceLeavesTheRunningStageAlone) {
    // Both instances finish their passes first, so the shared worker is free for the body started
    // below.
    Landweave* first = Build();
    RunPass(*first);
    Landweave* second = Build();
    RunPass(*second);
    std::atomic<bool> release{false}, sawAbort{false};
    // The body also stops on an abort, so an unwanted one shows up in sawAbort instead of leaving
    // the test spinning.
    Landweave::_heightmapThread.Start([&](const std::atomic<bool>& abort) {
        while (!release.load() && !abort.load()) std::this_thread::yield();
        sawAbort = abort.load();
    });
    // The body is still spinning here, since release is set afterwards. Destruction must therefore
    // neither abort the worker nor wait for it; a wait would never end.
    engine::DestroyImmediate(first->gameObject());
    release = true;
    Landweave::_heightmapThread.Join();
    EXPECT_FALSE(sawAbort);
    ASSERT_TRUE(AllIdle(*second));
}

TEST_F(PipelineTest, GrassRoundsHalvesToEvenAndSlopeLayersShareOneWeight) {
    Landweave* lw = Build([](Landweave& l) {
        l.splatTexturesHeightness = {Texture(0, 1)};                  // weight 1 wherever the slope layer is 0
        l.splatTexturesSteepness = {Texture(90, 90), Texture(0, 1)};  // first slope curve: 0 below 90°
        PropertiesGrass half, threeHalves, offTerrain;
        half.strength = 2.5f;
        threeHalves.strength = 3.5f;
        half.applyToSplatTexture[0] = threeHalves.applyToSplatTexture[0] = true;
        offTerrain.applyToSplatTexture[7] = true;  // a flag for a layer this terrain does not have
        l.detailsProperties = {half, threeHalves, offTerrain};
        l.detailResolutionIntPerPatch = 1;
    });
    RunPass(*lw);
    const auto& data = *lw->tileList[0]->terrainData;
    ASSERT_EQ(data.alphamapLayers(), 3);
    for (int z = 0; z < 33; z++)
        for (int x = 0; x < 33; x++) {
            ASSERT_EQ(data.GetAlphamap(x, z, 0), 1.0f);
            ASSERT_EQ(data.GetAlphamap(x, z, 1), data.GetAlphamap(x, z, 2));  // both carry c
        }
    for (int v : data.GetDetailLayer(0)) ASSERT_EQ(v, 2);
    for (int v : data.GetDetailLayer(1)) ASSERT_EQ(v, 4);
    for (int v : data.GetDetailLayer(2)) ASSERT_EQ(v, 0);
}

TEST_F(PipelineTest, ProgressReachesNinetyPercentThenFlushesOverTwoSeconds) {
    Landweave* lw = Build([](Landweave& l) { l.tileLayout.setLayout(TilesLayout::_3x3); });
    bool sawBuildEnd = false;
    double flushStart = -1, flushEnd = -1;
    float last = 1.0f;
    for (int frame = 0; frame < 2000; frame++) {
        engine.Step();
        const float s = Landweave::_updateStatus;
        // The progress is static and may still show an earlier pass, so the first frame is not
        // held against a previous value.
        EXPECT_GE(s + 1e-6f, frame == 0 ? 0.0f : last) << "progress went backwards at frame " << frame;
        if (s == 0.9f && !sawBuildEnd) {
            sawBuildEnd = true;
            flushStart = engine::Time::realtimeSinceStartupAsDouble();
        }
        last = s;
        // Requiring sawBuildEnd keeps a 1.0 left from before the build from ending the loop early.
        if (sawBuildEnd && s == 1.0f && AllIdle(*lw)) {
            flushEnd = engine::Time::realtimeSinceStartupAsDouble();
            break;
        }
    }
    ASSERT_TRUE(sawBuildEnd);
    ASSERT_GT(flushEnd, 0);
    // Nine waits of 2/9 s; each ends on a frame boundary, so each may run up to a frame long.
    EXPECT_GE(flushEnd - flushStart, 2.0 - 1.0 / 60.0);
    // Nine waits that each end up to a frame late, plus one spare frame, allow about 2.17 s.
    EXPECT_LE(flushEnd - flushStart, 2.0 + 10.0 / 60.0);
    for (auto& t : lw->tileList) EXPECT_EQ(t->terrain->flushCount(), 2);  // at creation, then after the build
    EXPECT_EQ(lw->lastPassTileCount, 9);

    // An idle pass leaves the progress and the stopwatch alone.
    const auto elapsed = Landweave::_stopwatch.Elapsed();
    for (int i = 0; i < 10; i++) engine.Step();
    EXPECT_EQ(Landweave::_updateStatus, 1.0f);
    // Exact equality can hold because the stopwatch is stopped; a running one would have moved on
    // during the ten steps.
    EXPECT_EQ(Landweave::_stopwatch.Elapsed(), elapsed);
}

TEST_F(PipelineTest, WithoutFoliageGrassAndTreesKeepTheirContent) {
    Landweave* lw = Build([](Landweave& l) {
        Textured(l);
        // The grass layer below is set up to grow on texture 0, so the zeros checked later come
        // from this switch and not from an empty configuration.
        l.drawTreesAndFoliage = false;
        PropertiesGrass g;
        g.applyToSplatTexture[0] = true;
        l.detailsProperties = {g};
    });
    RunPass(*lw);
    ASSERT_TRUE(AllIdle(*lw));
    const auto& data = *lw->tileList[0]->terrainData;
    for (int v : data.GetDetailLayer(0)) ASSERT_EQ(v, 0);
    // Leaving out the grass must not hold up the pass: progress still ends at 1, and the heights
    // are still built.
    EXPECT_EQ(Landweave::_updateStatus, 1.0f);
    EXPECT_GT(data.heights()[100], 0.0f);
}

TEST_F(PipelineTest, SameTilesForOneTwoAndEightThreads) {
    uint64_t hashes[3] = {};
    const int threads[3] = {1, 2, 8};
    for (int i = 0; i < 3; i++) {
        // The thread count is static, so it is set before Build and applies to the whole run that
        // follows.
        Landweave::workerConcurrency = threads[i];
        Landweave* lw = Build([](Landweave& l) {
            Textured(l);
            l.tileLayout.setLayout(TilesLayout::_3x3);
            l.heightmapNoiseSettings->octaves = 5;
            PropertiesGrass g;
            g.applyToSplatTexture[1] = true;
            l.detailsProperties = {g};
        });
        RunPass(*lw);
        ASSERT_TRUE(AllIdle(*lw));
        hashes[i] = GridHash(*lw);
        // The hash has been taken by now, as it reads the tiles. Instance and player both go, so
        // that the next Build does not meet leftovers of this run.
        engine::DestroyImmediate(lw->gameObject());
        engine::DestroyImmediate(playerObject);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

// A pass over tiles without grids makes their height grids and texture weights ahead and uses
// every block it made: afterwards the memory pool holds only what the pass itself let go of,
// which is nothing (the loop over all tiles makes each tile's grids straight from blocks of
// samples, and keeps no sample grid). A pass over re-centred tiles, which bring their grids
// along, makes none ahead.
TEST_F(PipelineTest, NewTilesTakeEveryGridMadeAheadForThem) {
    engine::ReleaseLargeArrayPool();
    Landweave* lw = Build([](Landweave& l) {
        Textured(l);
        l.tileLayout.setLayout(TilesLayout::_3x3);
        l.heightmapResolution.setResolution(Resolution::_513);
        l.alphamapResolution.setResolution(Resolution::_513);
    });
    RunPass(*lw);
    ASSERT_TRUE(AllIdle(*lw));
    const size_t plane = size_t{513} * 513 * sizeof(float);
    EXPECT_EQ(engine::LargeArrayPoolBytes(), 0u);
    std::set<const float*> blocks;
    for (auto& t : lw->tileList) {
        const auto& d = *t->terrainData;
        ASSERT_EQ(d.alphamaps().size(), size_t{513} * 513 * 3);
        EXPECT_TRUE(blocks.insert(d.heights().data()).second);
        EXPECT_TRUE(blocks.insert(d.alphamaps().data()).second);
    }
    playerObject->transform()->SetPosition({150.0f, 0.0f, 0.0f});  // past the centre tile: one column moves
    RunPass(*lw);
    ASSERT_TRUE(AllIdle(*lw));
    EXPECT_EQ(lw->lastPassTileCount, 3);
    // The height grids and weights maps the three tiles hand back in exchange for the ones made
    // for them (fresh ones: the first pass left the pool empty), and no sample grid.
    EXPECT_EQ(engine::LargeArrayPoolBytes(), 3 * (plane + size_t{513} * 513 * 3 * sizeof(float)));
    engine::ReleaseLargeArrayPool();
}

TEST_F(PipelineTest, StreamsWhileThePlayerCrossesThreeTileWidths) {
    Landweave* lw = Build([](Landweave& l) {
        Textured(l);
        l.tileLayout.setLayout(TilesLayout::_3x3);
        l.heightmapResolution.setResolution(Resolution::_33);
    });
    RunPass(*lw);
    // 600 units along +x and 250 along +z, over 12 s of game time.
    const int frames = 12 * 60;
    for (int f = 0; f < frames; f++) {
        Vector3 p = playerObject->transform()->position();
        playerObject->transform()->SetPosition({p.x + 600.0f / frames, p.y, p.z + 250.0f / frames});
        engine.Step();
        const Vector3 q = playerObject->transform()->position();
        ASSERT_GE(q.y, Landweave::GetTerrainSample(q).height);  // never below the ground
    }
    RunPass(*lw, 3000);  // let the last pass settle
    for (int i = 0; i < 5; i++) engine.Step();
    ASSERT_TRUE(AllIdle(*lw));
    const Vector3 p = playerObject->transform()->position();
    EXPECT_NEAR(p.x, 600.0f, 1e-2f);
    const int px = static_cast<int>(std::floor(p.x / 200.0f + 0.5f)),
              pz = static_cast<int>(std::floor(p.z / 200.0f + 0.5f));
    std::set<std::pair<int, int>> cells;
    for (auto& t : lw->tileList) {
        cells.insert({t->gridX, t->gridZ});
        EXPECT_EQ(t->gameObject->name, Landweave::TileName(t->gridX, t->gridZ));
        const Vector3 c = t->terrain->transform()->position();
        EXPECT_FLOAT_EQ(c.x, (t->gridX - 0.5f) * 200.0f);
        EXPECT_TRUE(t->terrain->enabled());
        // The content was rebuilt for where the tile is now.
        const float expected =
            Landweave::GetTerrainSample({c.x + 200.0f * 5 / 32, 0, c.z + 200.0f * 9 / 32}).height * (1.0f / 50.0f);
        EXPECT_EQ(t->terrainData->GetHeight(5, 9), expected) << t->gameObject->name;
    }
    EXPECT_EQ(cells.size(), 9u);
    for (int dx = -1; dx <= 1; dx++)
        for (int dz = -1; dz <= 1; dz++) EXPECT_TRUE(cells.count({px + dx, pz + dz})) << px + dx << "," << pz + dz;
}

TEST_F(PipelineTest, ObjectsOnARebuiltTileAreDeactivated) {
    Landweave* lw = Build();
    RunPass(*lw);
    auto* placed = engine::GameObject::Create("Rock", lw->tileList[0]->gameObject->transform());
    // The player stays put, so nothing else would ask for a rebuild; the tile is marked by hand
    // once the first pass is over.
    lw->tileList[0]->updateStatus = TileUpdateStatus::UpdateNeeded;
    RunPass(*lw);
    EXPECT_FALSE(placed->activeSelf());
}

TEST_F(PipelineTest, PlayerIsKeptAboveTheGround) {
    Landweave* lw = Build();
    RunPass(*lw);
    (void)lw;
    playerObject->transform()->SetPosition({30.0f, -100.0f, 40.0f});
    engine.Step();
    EXPECT_FLOAT_EQ(playerObject->transform()->position().y, Landweave::GetTerrainSample({30, 0, 40}).height);
    playerObject->transform()->SetPosition({30.0f, 400.0f, 40.0f});
    engine.Step();
    // The ground is a lower limit, not a height to snap to: a player above it is not pulled down.
    EXPECT_FLOAT_EQ(playerObject->transform()->position().y, 400.0f);
}

// Stopped while a tile's stages run, the pass does not show that tile with its partial (or
// zeroed) heights: it is kept out of view and built whole by the next pass.
// Frames of 2 ms: under the virtual clock a frame grants a running stage at most about two
// frame times of real time, so a stage of some tens of milliseconds is seen running between
// frames however fast the sampling gets (with 1/60 s frames a whole tile is built in one frame).
class PipelineStopTest : public korvath::test::LandweaveTest {
protected:
    PipelineStopTest() : LandweaveTest(ShortFrames()) {}
    static engine::EngineOptions ShortFrames() {
        engine::EngineOptions o;
        o.frameTime = 0.002f;
        return o;
    }
};

// A pass stopped while a stage of its first tile runs: that tile is never shown with what the
// stopped stage left, nor flushed, and the next pass builds it whole. On one tile the tile's
// own samples stage runs; on a 3 × 3 grid the first samples stage samples the whole pass.
TEST_F(PipelineStopTest, AStoppedTileIsBuiltAgainNotFlushedFlat) {
    for (const TilesLayout::LayoutEnum layout : {TilesLayout::_1x1, TilesLayout::_3x3}) {
        SCOPED_TRACE(static_cast<int>(layout));
        Landweave* lw = Build([&](Landweave& l) {
            l.tileLayout.setLayout(layout);
            l.heightmapResolution.setResolution(Resolution::_1025);
            l.heightmapNoiseSettings->octaves = 8;
        });
        Landweave::workerConcurrency = 1;  // a stage long enough to be caught running
        auto running = [] {
            return Landweave::_terrainSamplesThread.IsAlive() || Landweave::_heightmapThread.IsAlive();
        };
        int frames = 0;
        while (!running() && frames++ < 50) engine.Step();
        ASSERT_TRUE(running()) << "neither the samples nor the heights stage was caught running";
        lw->StopUpdate();
        Tile& tile = *lw->tileList[0];
        const int flushesAtStop = tile.terrain->flushCount();
        auto ground = [&](int x, int z) {
            const Vector3 c = tile.terrain->transform()->position();
            return Landweave::GetTerrainSample({c.x + 200.0f * x / 1024, 0, c.z + 200.0f * z / 1024}).height *
                   (1.0f / 50.0f);
        };
        bool shownIncomplete = false;
        for (int i = 0; i < 5000 && !(AllIdle(*lw) && Landweave::_updateStatus == 1.0f &&
                                      tile.terrain->flushCount() > flushesAtStop);
             i++) {
            engine.Step();
            // Whenever the tile is drawn, it holds the ground.
            if (tile.terrain->enabled() && tile.updateStatus == TileUpdateStatus::Idle)
                shownIncomplete = shownIncomplete || tile.terrainData->GetHeight(700, 300) != ground(700, 300);
        }
        EXPECT_FALSE(shownIncomplete);
        EXPECT_EQ(tile.terrain->flushCount(), flushesAtStop + 1);  // the built tile only
        EXPECT_EQ(tile.terrainData->GetHeight(700, 300), ground(700, 300));
        EXPECT_EQ(tile.terrainData->GetHeight(1000, 20), ground(1000, 20));
        EXPECT_TRUE(tile.terrain->enabled());
        engine::Destroy(lw->gameObject());
        engine::Destroy(playerObject);
        engine.Step();
    }
}

// Trees and objects placed by the pipeline's workers (also run under the thread sanitizer): the
// instances, their records and the placed objects agree after each of two passes.
TEST_F(PipelineTest, PlacementWorkersFillTreesAndObjectsOfEveryTile) {
    engine::GameObject* tree = engine::GameObject::CreateTemplate("Tree");
    engine::GameObject* rock = engine::GameObject::CreateTemplate("Rock");
    Landweave* lw = Build([&](Landweave& l) {
        l.tileLayout.setLayout(TilesLayout::_3x3);
        l.splatTexturesHeightness = {Texture(0, 1)};
        PropertiesTree t;
        t.prototype = tree;
        t.density = 3000;
        t.applyToSplatTexture[0] = true;
        l.treesProperties = {t};
        PropertiesGameObject o;
        o.prototype = rock;
        o.density = 500;
        o.maxSteepness = 90;
        o.applyToSplatTexture[0] = true;
        l.gameObjectsProperties = {o};
    });
    for (int pass = 0; pass < 2; pass++) {
        RunPass(*lw);
        for (auto& t : lw->tileList) {
            ASSERT_GT(t->treeInfoList.size(), 10u) << t->gameObject->name;
            EXPECT_EQ(t->treeInfoList.size(), t->terrainData->treeInstances().size());
            int rocks = 0;
            for (engine::Transform* c : t->gameObject->transform()->children()) rocks += c->gameObject()->activeSelf();
            EXPECT_GT(rocks, 0) << t->gameObject->name;
        }
        for (auto& t : lw->tileList) t->updateStatus = TileUpdateStatus::UpdateNeeded;
    }
}

// The pass places the objects and trees of all its tiles in one loop over the tiles; every
// tile's trees, and the number of its objects, are those the placement workers give for that
// tile alone from its weights, on one thread and on three, in a new grid and in a re-centred
// column.
TEST_F(PipelineTest, TreesAndObjectsPlacedForAllTilesAreEachTilesOwn) {
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        Landweave::workerConcurrency = threads;
        engine::GameObject* tree = engine::GameObject::CreateTemplate("Tree");
        engine::GameObject* rock = engine::GameObject::CreateTemplate("Rock");
        Landweave* lw = Build([&](Landweave& l) {
            l.tileLayout.setLayout(TilesLayout::_3x3);
            l.splatTexturesHeightness = {Texture(0, 0.5f), Texture(0.4f, 1)};
            PropertiesTree t;
            t.prototype = tree;
            t.density = 3000;
            t.applyToSplatTexture[0] = t.applyToSplatTexture[1] = true;
            l.treesProperties = {t};
            PropertiesGameObject o;
            o.prototype = rock;
            o.density = 500;
            o.maxSteepness = 90;
            o.applyToSplatTexture[1] = true;
            l.gameObjectsProperties = {o};
        });
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(testing::Message() << "pass " << pass);
            std::map<const Tile*, int> columns;
            for (auto& tile : lw->tileList) columns[tile.get()] = tile->gridX;
            if (pass == 1) playerObject->transform()->SetPosition({150.0f, 0.0f, 0.0f});  // one column moves
            RunPass(*lw);
            ASSERT_TRUE(AllIdle(*lw));
            ASSERT_EQ(lw->lastPassTileCount, pass == 0 ? 9 : 3);
            for (auto& tile : lw->tileList) {
                // The tiles this pass built (the player's free zone is where it stood then).
                if (pass == 1 && columns[tile.get()] == tile->gridX) continue;
                const auto& data = *tile->terrainData;
                Landweave::PassBuffers b;
                b.a = data.alphamapResolution();
                b.layers = 2;
                b.splatmap.resize(data.alphamaps().size());
                std::copy(data.alphamaps().begin(), data.alphamaps().end(), b.splatmap.data());
                const Vector3 corner = tile->terrain->transform()->position();
                const Vector3 player = playerObject->transform()->position();
                std::vector<GameObjectToBePlaced> objects;
                std::vector<engine::TreeInstance> trees;
                std::vector<TreeInfo> infos;
                std::atomic<bool> abort{false};
                lw->UpdateTiles_gameObjectsPlacementThread(objects, b, corner, player, abort);
                lw->UpdateTiles_treesPlacementThread(trees, b, objects, corner, player, infos, abort);
                const auto& got = data.treeInstances();
                ASSERT_GT(trees.size(), 10u) << tile->gameObject->name;
                ASSERT_EQ(got.size(), trees.size()) << tile->gameObject->name;
                for (size_t i = 0; i < trees.size(); i++)
                    ASSERT_TRUE(std::memcmp(&got[i].position, &trees[i].position, sizeof(Vector3)) == 0 &&
                                got[i].widthScale == trees[i].widthScale && got[i].color.r == trees[i].color.r)
                        << tile->gameObject->name << " tree " << i;
                int active = 0;
                for (engine::Transform* c : tile->gameObject->transform()->children())
                    active += c->gameObject()->activeSelf();
                EXPECT_EQ(active, static_cast<int>(objects.size())) << tile->gameObject->name;
            }
        }
        engine::DestroyImmediate(lw->gameObject());
        engine::DestroyImmediate(playerObject);
    }
    Landweave::workerConcurrency = 0;
}
