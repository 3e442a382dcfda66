// The tile update routine: one pass per loop, one worker stage at a time, polled by the main
// thread at the end of each frame; the main thread copies finished buffers into the engine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "terrain/Landweave.h"
#include "terrain/TerrainSampleBatch.h"

namespace Tarnwell {

using engine::Routine;
using engine::Vector3;

namespace {
#if !defined(__SANITIZE_THREAD__)
// The arena every stage splits its rows in, one for all stages (made again when the thread count
// changes; stages run one at a time, so only one of them uses it). Its workers go from one stage
// to the next as they are: an arena of each stage's own would have them leave the last stage's
// arena, and sleep, before they join the next one.
tbb::task_arena& StageArena(int threads) {
    static std::unique_ptr<tbb::task_arena> arena;
    static int arenaThreads = 0;
    if (!arena || arenaThreads != threads) {
        arena = std::make_unique<tbb::task_arena>(threads);
        arenaThreads = threads;
    }
    return *arena;
}
#endif

// Runs rows [0, count) of a stage, split across worker threads unless one thread is asked for.
// Every row is computed independently, so the split never changes a result. ThreadSanitizer
// cannot see the synchronisation inside the prebuilt oneTBB scheduler, so sanitizer builds split
// the rows over plain threads instead (the same rows, the same results).
template <class F>
void ForRows(int count, F&& rows, int grain = 4) {
    const int threads = Landweave::workerConcurrency;
    if (threads == 1 || count < 4 * grain) {
        rows(0, count);
        return;
    }
    // By default one core is left to the main thread, which keeps the frames short. The cores
    // are the ones this process may run on (its affinity), not all the machine has.
    static const int defaultThreads = std::max(1, tbb::info::default_concurrency() - 1);
#if defined(__SANITIZE_THREAD__)
    const int n = threads > 0 ? threads : defaultThreads;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int r = next.fetch_add(grain); r < count; r = next.fetch_add(grain)) rows(r, std::min(r + grain, count));
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < n; i++) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
#else
    StageArena(threads > 0 ? threads : defaultThreads).execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, count, grain),
                          [&](const tbb::blocked_range<int>& r) { rows(r.begin(), r.end()); });
    });
#endif
}

// The stages write every element of their output, so they take its block as it comes (reused
// memory holds an older grid). A stage stopped part way leaves no such leftovers: its output
// is cleared instead.
template <class T>
void ClearIfAborted(engine::LargeArray<T>& out, const std::atomic<bool>& abort) {
    // (An empty array has no block: memset may not be handed its null pointer, even for 0 bytes.)
    if (abort.load(std::memory_order_relaxed) && !out.empty())
        std::memset(static_cast<void*>(out.data()), 0, out.size() * sizeof(T));
}

NoiseSampleSettings CurrentHeightSettings() {
    const NoiseSampleSettings* s = Landweave::_heightmapNoiseSettings.get();
    return s ? *s : NoiseSampleSettings{};
}

void CollectBelow(engine::Transform* t, std::vector<engine::Ref<engine::Transform>>& out) {
    for (engine::Transform* c : t->children()) {
        out.emplace_back(c);
        CollectBelow(c, out);
    }
}
}  // namespace

void Landweave::UpdateTiles_TerrainSamplesThread(PassBuffers& b, Vector3 tilePosition, const std::atomic<bool>& abort) {
    const int n = b.n;
    const float step = _heightmapSize / static_cast<float>(n - 1);
    const NoiseSampleSettings s = CurrentHeightSettings();
    const int method = static_cast<int>(s.type) & 7;
    const bool island = _isIsland;
    b.terrainSamples.resize_for_overwrite(static_cast<size_t>(n) * n);
    ForRows(n, [&](int r0, int r1) {
        std::vector<float> wx(n), px(n), py(n, s.offsetY), pz(n), v(n), dx(n), dy(n), dz(n);
        for (int j = 0; j < n; j++) {
            wx[j] = tilePosition.x + step * static_cast<float>(j);
            px[j] = wx[j] - s.offsetX;
        }
        for (int i = r0; i < r1; i++) {
            if (abort.load(std::memory_order_relaxed)) return;
            const float wz = tilePosition.z + step * static_cast<float>(i);
            std::fill(pz.begin(), pz.end(), wz - s.offsetZ);
            NoiseGenerator::SumBatch(method, px.data(), py.data(), pz.data(), static_cast<size_t>(n), s.frequency,
                                     s.octaves, s.lacunarity, s.persistence, v.data(), dx.data(), dy.data(), dz.data());
            const TerrainSampleFields row = b.terrainSamples.At(static_cast<size_t>(i) * n);
            if (island) {
                for (int j = 0; j < n; j++)
                    row.Set(j, FinishTerrainSample({wx[j], 0.0f, wz}, NoiseSample{v[j], {dx[j], dy[j], dz[j]}}));
            } else {
                FinishTerrainSamplesBatch(v.data(), dx.data(), dy.data(), dz.data(), static_cast<size_t>(n),
                                          _heightmapMaxHeight, row);
            }
        }
    });
    b.terrainSamples.ForEach([&](engine::LargeArray<float>& g) { ClearIfAborted(g, abort); });
}

namespace {
// The height grids and texture weights of the pass's new tiles, made ahead in one go. Fresh
// memory costs more to fault in than the stages take to fill it, and it costs least as a few
// huge pages faulted on all pool threads at once; the stages, one tile at a time, would instead
// fault their one tile's grids page by page as their rows first write them.
void StockTileGrids(Landweave::PassBuffers& b) {
    const size_t heights = static_cast<size_t>(b.h) * b.h * sizeof(float);
    const size_t weights = static_cast<size_t>(b.a) * b.a * b.layers * sizeof(float);
    engine::LargeArrayStock stock({{heights, static_cast<size_t>(b.freshHeightmaps)},
                                   {weights, b.layers > 0 ? static_cast<size_t>(b.freshSplatmaps) : 0}});
    ForRows(static_cast<int>(stock.spans()), [&](int s0, int s1) { stock.FaultIn(s0, s1); }, 1);
    stock.Commit();
    b.freshHeightmaps = b.freshSplatmaps = 0;
}
}  // namespace

void Landweave::UpdateTiles_HeightmapThread(PassBuffers& b, const std::atomic<bool>& abort) {
    if (b.freshHeightmaps > 0 || b.freshSplatmaps > 0) StockTileGrids(b);
    const int k = (b.n - 1) / (b.h - 1);
    const float inv = 1.0f / _heightmapMaxHeight;
    // The buffer is handed to the terrain data by exchange (see ProcessTile), so it comes back
    // holding the previous grid of that tile, or nothing for a tile never built.
    b.heightmap.resize_for_overwrite(static_cast<size_t>(b.h) * b.h);
    const float* height = b.terrainSamples.height.data();
    ForRows(b.h, [&](int r0, int r1) {
        for (int z = r0; z < r1; z++) {
            if (abort.load(std::memory_order_relaxed)) return;
            // Clamped here, on the worker, to the 0..1 the terrain data keeps: it takes the
            // buffer as it is. Heights are 0..max already; this only trims rounding.
            ScaleAndClampRow(height + static_cast<size_t>(z * k) * b.n, static_cast<size_t>(k), static_cast<size_t>(b.h), inv,
                             b.heightmap.data() + static_cast<size_t>(z) * b.h);
        }
    });
    ClearIfAborted(b.heightmap, abort);
}

void Landweave::UpdateTiles_AlphamapThread(PassBuffers& b, const std::atomic<bool>& abort) const {
    const int k = (b.n - 1) / (b.a - 1);
    const int a = b.a, layers = b.layers;
    const int heights = static_cast<int>(splatTexturesHeightness.size());
    const int slopes = static_cast<int>(splatTexturesSteepness.size());
    const float maxHeight = _heightmapMaxHeight;
    b.splatmap.resize_for_overwrite(static_cast<size_t>(a) * a * layers);  // may come back from an exchange
    std::vector<std::vector<engine::Keyframe>> heightCurves;
    for (const auto& t : splatTexturesHeightness) heightCurves.push_back(t.blendCurve.Keys());
    const std::vector<engine::Keyframe> slopeCurve =
        slopes > 0 ? splatTexturesSteepness[0].blendCurve.Keys() : std::vector<engine::Keyframe>{};
    std::vector<CurveKeys> heightKeys;
    for (const auto& c : heightCurves) heightKeys.push_back({c.data(), c.size()});
    const CurveKeys slopeKeys{slopeCurve.data(), slopeCurve.size()};
    ForRows(a, [&](int r0, int r1) {
        // A row at a time: its inputs gathered from the samples, then all layers of each cell
        // evaluated together and written side by side (SIMD).
        std::vector<float> relative(a), steepness(a);
        for (int z = r0; z < r1; z++) {
            if (abort.load(std::memory_order_relaxed)) return;
            const size_t row = static_cast<size_t>(z * k) * b.n;
            GatherHeightAndSlope(b.terrainSamples.height.data() + row, b.terrainSamples.steepness.data() + row,
                                 static_cast<size_t>(k), static_cast<size_t>(a), maxHeight, relative.data(),
                                 steepness.data());
            TextureWeightsRow(heightKeys.data(), heights, slopeKeys, slopes, relative.data(), steepness.data(),
                              static_cast<size_t>(a), b.splatmap.data() + static_cast<size_t>(z) * a * layers);
        }
    });
    ClearIfAborted(b.splatmap, abort);
}

void Landweave::UpdateTiles_detailmapThread(PassBuffers& b, const std::atomic<bool>& abort) {
    const int d = detailResolution.resolutionInt();
    const int k = (b.a - 1) / (d - 1);
    const float perPatch = static_cast<float>(detailResolutionIntPerPatch);
    for (auto& g : detailsProperties) {
        g.detailLayer.assign(static_cast<size_t>(d) * d, 0);
        g.detailLayerSize = d;
        // Texture layers beyond the ones this terrain has (or beyond the flags) grow nothing.
        const int layers = std::min(static_cast<int>(g.applyToSplatTexture.size()), b.layers);
        for (int t = 0; t < layers; t++) {
            if (!g.applyToSplatTexture[t]) continue;
            ForRows(d, [&](int r0, int r1) {
                for (int z = r0; z < r1; z++) {
                    if (abort.load(std::memory_order_relaxed)) return;
                    for (int x = 0; x < d; x++) {
                        const float w = b.splatmap[(static_cast<size_t>(z * k) * b.a + x * k) * b.layers + t];
                        const float product = w * g.strength * perPatch;
                        g.detailLayer[static_cast<size_t>(z) * d + x] += static_cast<int>(std::nearbyint(product));
                    }
                }
            });
        }
    }
}

void Landweave::UpdateTiles_gameObjectsPlacementThread(std::vector<GameObjectToBePlaced>& /*gameObjectsToBePlacedOnTile*/,
                                                       const PassBuffers& /*buffers*/, Vector3 /*tilePosition*/,
                                                       Vector3 /*playerPosition*/, const std::atomic<bool>& /*abort*/) {
    // Object placement (seeded, sequential) is not built yet: the stage runs and places nothing.
}

void Landweave::UpdateTiles_treesPlacementThread(std::vector<engine::TreeInstance>& /*treeInstances*/,
                                                 const PassBuffers& /*buffers*/,
                                                 const std::vector<GameObjectToBePlaced>& /*gameObjectsToBePlaced*/,
                                                 Vector3 /*tilePosition*/, Vector3 /*playerPosition*/,
                                                 std::vector<TreeInfo>& /*treeInfoList*/,
                                                 const std::atomic<bool>& /*abort*/) {
    // Tree placement (seeded, sequential) is not built yet: the stage runs and plants nothing.
}

Routine Landweave::WaitForWorker(WorkerThread& worker, Stage stage) {
    // Under the virtual clock a frame costs no real time, so each frame also grants the worker
    // up to one frame time of real time; with the real clock the frame itself is that time.
    const engine::Engine& eng = engine::Engine::Get();
    const bool virtualClock = eng.options().virtualClock;
    const auto frame = std::chrono::duration<float>(eng.options().frameTime);
    // The first test comes after a moment's grace: a stage with nothing to do (no object or
    // tree layers) is over within it and does not cost the pass a whole frame. The grace is
    // spent polling, not asleep, so that a stage ending within it is seen at once.
    constexpr auto kGrace = std::chrono::microseconds(50);
    for (bool first = true;; first = false) {
        if (virtualClock) {
            worker.WaitFor(frame);
        } else if (first) {
            const auto until = std::chrono::steady_clock::now() + kGrace;
            while (worker.IsAlive() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        if (!worker.IsAlive()) break;
        co_await EndOfFrame();
    }
    StageTimes& t = passStageTimes[stage];
    using Seconds = std::chrono::duration<double>;
    t.run += Seconds(worker.RunTime()).count();
    t.startLatency += Seconds(worker.StartLatency()).count();
    t.pollLatency += Seconds(std::chrono::steady_clock::now() - worker.EndedAt()).count();
    t.runs++;
    worker.Join();
}

Routine Landweave::UpdateTiles() {
    // Play mode always; an island is built once and never follows the player.
    do {
        co_await UpdatePass();
    } while (!isIsland);
}

Routine Landweave::UpdatePass() {
    if (player) UpdateTilesPositions();
    int count = 0;
    for (auto& t : tileList) count += t->updateStatus == TileUpdateStatus::UpdateNeeded;
    if (count == 0) {
        co_await EndOfFrame();
        co_return;
    }
    if (!SettingsValid()) {  // logs the reason
        // Settings changed to unusable values after the generation: keep the old content.
        for (auto& t : tileList) t->updateStatus = TileUpdateStatus::Idle;
        co_await EndOfFrame();
        co_return;
    }

    const float f = 0.9f;
    _updateStatus = 0.0f;
    _updateStatusDelta = f / (static_cast<float>(count) * 6.0f);
    _stopwatch.Restart();
    passStageTimes = {};
    auto buffers = std::make_shared<PassBuffers>();
    buffers->h = heightmapResolution.resolutionInt();
    buffers->a = alphamapResolution.resolutionInt();
    buffers->n = std::max(buffers->h, buffers->a);
    buffers->layers = static_cast<int>(splatTexturesHeightness.size() + splatTexturesSteepness.size());
    for (const auto& t : tileList) {
        if (t->updateStatus != TileUpdateStatus::UpdateNeeded || !t->gameObject || !t->terrainData) continue;
        buffers->freshHeightmaps += t->terrainData->heightsUntouched();
        buffers->freshSplatmaps += t->terrainData->alphamapsUntouched();
    }
    // The arrays themselves (some megabytes) are sized by the first worker that writes each
    // of them, so that their allocation and first touch stay off the main thread.
    const Vector3 playerPosition = player ? player->position() : Vector3{};

    std::sort(tileList.begin(), tileList.end(),
              [](const auto& a, const auto& b) { return a->distanceToPlayer < b->distanceToPlayer; });
    const std::vector<std::shared_ptr<Tile>> pass = tileList;  // tiles stay alive while in hand
    int built = 0;
    for (const auto& tile : pass) {
        if (tile->updateStatus != TileUpdateStatus::UpdateNeeded || !tile->gameObject) continue;
        co_await ProcessTile(tile, buffers, playerPosition);
        built++;
    }
    _updateStatus = f;
    UpdateTilesNeighbours();

    int flushCount = 0;
    for (auto& t : tileList) flushCount += t->updateStatus == TileUpdateStatus::FlushNeeded;
    const std::vector<std::shared_ptr<Tile>> flushList = tileList;
    for (const auto& tile : flushList) {
        if (tile->updateStatus == TileUpdateStatus::FlushNeeded) {
            co_await engine::WaitForSecondsRealtime{2.0f / static_cast<float>(flushCount)};
            if (tile->terrain) tile->terrain->Flush();
            _updateStatusDelta = 0.1f / static_cast<float>(flushCount);
            _updateStatus += _updateStatusDelta;
        }
        tile->updateStatus = TileUpdateStatus::Idle;
    }
    _updateStatus = 1.0f;
    _stopwatch.Stop();
    lastPassTileCount = built;
    lastPassSeconds = std::chrono::duration<float>(_stopwatch.Elapsed()).count();
    co_await EndOfFrame();
    buffers.reset();
}

Routine Landweave::ProcessTile(std::shared_ptr<Tile> tile, std::shared_ptr<PassBuffers> buffers, Vector3 playerPosition) {
    tile->updateStatus = TileUpdateStatus::UpdateInProgress;
    workersOwner_ = this;

    // Objects placed on this tile by earlier passes go back to the tile's pool.
    std::vector<engine::Ref<engine::Transform>> children;
    if (tile->gameObject) CollectBelow(tile->gameObject->transform(), children);
    for (auto& c : children) {
        if (!c) continue;
        DisableAllColliders(c->gameObject());
        c->gameObject()->SetActive(false);
    }

    Vector3 tilePosition{};
    if (tile->terrain) {
        tile->terrain->SetEnabled(false);
        tilePosition = tile->terrain->transform()->position();
    }
    auto data = tile->terrainData;
    const float delta = _updateStatusDelta;

    _terrainSamplesThread.Start(
        [buffers, tilePosition](const std::atomic<bool>& abort) { UpdateTiles_TerrainSamplesThread(*buffers, tilePosition, abort); });
    co_await WaitForWorker(_terrainSamplesThread, SamplesStage);
    _updateStatus += delta;

    _heightmapThread.Start([buffers](const std::atomic<bool>& abort) { UpdateTiles_HeightmapThread(*buffers, abort); });
    co_await WaitForWorker(_heightmapThread, HeightmapStage);
    // Exchanged, not copied: a copy of a fresh megabyte-sized grid on the main thread costs
    // more than a frame can spare. The buffer comes back with the tile's old heights.
    if (data) data->SwapHeights(buffers->heightmap);
    _updateStatus += delta;

    _alphamapThread.Start([this, buffers](const std::atomic<bool>& abort) { UpdateTiles_AlphamapThread(*buffers, abort); });
    co_await WaitForWorker(_alphamapThread, AlphamapStage);
    // The weights reach the terrain data by exchange once the later stages, which read the
    // splatmap buffer, are done with it (end of this tile); nothing reads the tile's weights
    // before then, as the tile stays disabled until it is flushed.
    _updateStatus += delta;

    if (drawTreesAndFoliage) {
        _detailmapThread.Start([this, buffers](const std::atomic<bool>& abort) { UpdateTiles_detailmapThread(*buffers, abort); });
        co_await WaitForWorker(_detailmapThread, DetailmapStage);
        if (data)
            for (size_t i = 0; i < detailsProperties.size(); i++) {
                const auto& g = detailsProperties[i];
                data->SetDetailLayer(0, 0, static_cast<int>(i), g.detailLayerSize, g.detailLayerSize, g.detailLayer.data());
            }
    }
    _updateStatus += delta;

    auto placed = std::make_shared<std::vector<GameObjectToBePlaced>>();
    _gameObjectsPlacementThread.Start([this, buffers, placed, tilePosition, playerPosition](const std::atomic<bool>& abort) {
        UpdateTiles_gameObjectsPlacementThread(*placed, *buffers, tilePosition, playerPosition, abort);
    });
    co_await WaitForWorker(_gameObjectsPlacementThread, ObjectsStage);
    _updateStatus += delta * 0.5f;

    if (drawTreesAndFoliage) {
        for (auto& info : tile->treeInfoList) {
            if (!info.colliderInstance) continue;
            info.colliderInstance->SetActive(false);
            info.colliderInstance.Reset();
        }
        tile->treeInfoList.clear();
        auto trees = std::make_shared<std::vector<engine::TreeInstance>>();
        auto infos = std::make_shared<std::vector<TreeInfo>>();
        _treesPlacementThread.Start(
            [this, buffers, placed, trees, infos, tilePosition, playerPosition](const std::atomic<bool>& abort) {
                UpdateTiles_treesPlacementThread(*trees, *buffers, *placed, tilePosition, playerPosition, *infos, abort);
            });
        co_await WaitForWorker(_treesPlacementThread, TreesStage);
        tile->treeInfoList = std::move(*infos);
        if (data) data->SetTreeInstances(std::move(*trees));
    }
    _updateStatus += delta;

    // Placed objects: reuse an inactive pooled object of the same name, else copy the prototype.
    for (const auto& p : *placed) {
        if (p.gameObjectsPropertiesID < 0 || p.gameObjectsPropertiesID >= static_cast<int>(gameObjectsProperties.size()))
            continue;
        const auto& layer = gameObjectsProperties[p.gameObjectsPropertiesID];
        if (!layer.prototype) continue;
        engine::GameObject* obj = nullptr;
        for (auto& c : children)
            if (c && !c->gameObject()->activeSelf() && c->gameObject()->name == layer.prototype->name &&
                c->parent() == (tile->terrain ? tile->terrain->transform() : nullptr)) {
                obj = c->gameObject();
                c.Reset();
                break;
            }
        if (obj) {
            obj->SetActive(true);
            obj->transform()->SetPositionAndRotation(p.position, p.rotation);
        } else if (tile->terrain) {
            obj = engine::Instantiate(layer.prototype.Get(), p.position, p.rotation, tile->terrain->transform());
            obj->name = layer.prototype->name;
        }
        if (obj) {
            obj->transform()->SetLocalScale({p.scale, p.scale, p.scale});
            DisableAllColliders(obj);
        }
    }
    _updateStatus += delta * 0.5f;

    if (data && buffers->layers > 0) data->SwapAlphamaps(buffers->splatmap, buffers->layers);

    tile->updateStatus = TileUpdateStatus::FlushNeeded;
    if (tile->terrain) tile->terrain->SetEnabled(true);
}

}  // namespace Tarnwell
