// The tile update routine: one pass per loop, one worker stage at a time, polled by the main
// thread at the end of each frame; the main thread copies finished buffers into the engine.
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/Debug.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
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

namespace {
// A block's inputs and outputs, kept per thread from one run to the next: freeing them at the
// end of each run would hand the memory back to the system (the allocator trims the heap of a
// worker thread once its free top passes a threshold), and every such trim stops all the
// process's threads for a TLB flush, after which the next run faults the pages in again.
struct BlockScratch {
    std::vector<float> px, py, pz, v, dx, dy, dz, gx, gy, gz, nx, ny, nz;
    std::vector<float> height, steepness;  // a block's samples, for a tile made whole
    std::vector<float> relative, slope;    // a row's inputs to the texture weights
    void Reserve(size_t points) {
        for (auto* a : {&px, &py, &pz, &v, &dx, &dy, &dz, &gx, &gy, &gz, &nx, &ny, &nz, &height, &steepness})
            if (a->size() < points) a->resize(points);
    }
};
thread_local BlockScratch blockScratch;

// Sampling in blocks of whole rows, one noise batch call for each (about 4,096 points): a call
// per row would spend a good part of a short row on the call's set-up and its last, partly
// filled vectors. The rows of a block lie one after the other in the sample grids.
class RowSampler {
public:
    RowSampler(int n, int blockRows)
        : n_(n),
          s_(CurrentHeightSettings()),
          step_(Landweave::_heightmapSize / static_cast<float>(n - 1)),
          method_(IsKnownNoiseType(s_.type) ? static_cast<int>(s_.type) : 0),  // refused before a pass
          // Point by point where the ground depends on the position: island falloff, flat areas.
          island_(Landweave::_isIsland || !Landweave::_flatAreas.empty()),
          maxHeight_(Landweave::_heightmapMaxHeight),
          w_(blockScratch) {
        const size_t cap = static_cast<size_t>(blockRows) * n;
        w_.Reserve(cap);
        std::fill_n(w_.py.begin(), cap, s_.offsetY);
    }
    // Rows [i0, i0 + rows) of the tile at `corner` into its grids.
    void Run(Vector3 corner, int i0, int rows, Landweave::PassBuffers::SampleGrids& out) {
        const size_t first = static_cast<size_t>(i0) * n_;
        Run(corner, i0, rows, out.height.data() + first, out.steepness.data() + first);
    }
    // The same rows into `height` and `steepness`, row after row from their starts.
    void Run(Vector3 corner, int i0, int rows, float* height, float* steepness) {
        const size_t count = static_cast<size_t>(rows) * n_;
        for (int r = 0; r < rows; r++) {
            const float wz = corner.z + step_ * static_cast<float>(i0 + r) - s_.offsetZ;
            for (int j = 0; j < n_; j++) {
                w_.px[static_cast<size_t>(r) * n_ + j] = corner.x + step_ * static_cast<float>(j) - s_.offsetX;
                w_.pz[static_cast<size_t>(r) * n_ + j] = wz;
            }
        }
        NoiseGenerator::SumBatch(method_, w_.px.data(), w_.py.data(), w_.pz.data(), count, s_.frequency, s_.octaves,
                                 s_.lacunarity, s_.persistence, w_.v.data(), w_.dx.data(), w_.dy.data(), w_.dz.data());
        if (island_) {
            for (int r = 0; r < rows; r++) {
                const float wz = corner.z + step_ * static_cast<float>(i0 + r);
                for (int j = 0; j < n_; j++) {
                    const size_t p = static_cast<size_t>(r) * n_ + j;
                    const TerrainSample t =
                        Landweave::FinishTerrainSample({corner.x + step_ * static_cast<float>(j), 0.0f, wz},
                                                       NoiseSample{w_.v[p], {w_.dx[p], w_.dy[p], w_.dz[p]}});
                    height[p] = t.height;
                    steepness[p] = t.steepness;
                }
            }
        } else {
            const TerrainSampleFields fields{height,       w_.gx.data(), w_.gy.data(), w_.gz.data(),
                                             w_.nx.data(), w_.ny.data(), w_.nz.data(), steepness};
            FinishTerrainSamplesBatch(w_.v.data(), w_.dx.data(), w_.dy.data(), w_.dz.data(), count, maxHeight_, fields);
        }
    }

private:
    int n_;
    NoiseSampleSettings s_;
    float step_;
    int method_;
    bool island_;
    float maxHeight_;
    BlockScratch& w_;
};

int BlockRows(int n) { return std::max(1, 4096 / n); }

// The height grid rows and texture weight rows of a tile that read sample rows [i0, i0 + rows)
// (`height` and `steepness` hold those rows, one after the other): the work of the heights and
// weights stages, in their order and with their functions, for the rows of one block.
class BlockFinisher {
public:
    BlockFinisher(const Landweave::PassBuffers& b, const Landweave::WeightCurves& curves,
                  const Landweave::GrassRecipe* grass)
        : grass_(grass),
          n_(b.n),
          h_(b.h),
          a_(b.a),
          layers_(b.layers),
          kh_((b.n - 1) / (b.h - 1)),
          ka_((b.n - 1) / (b.a - 1)),
          slopes_(curves.slopes),
          inv_(1.0f / Landweave::_heightmapMaxHeight),
          maxHeight_(Landweave::_heightmapMaxHeight),
          slopeKeys_{curves.slope.data(), curves.slope.size()} {
        for (const auto& c : curves.heights) heightKeys_.push_back({c.data(), c.size()});
    }
    void Run(Landweave::PassBuffers::TileSamples& t, int i0, int rows, const float* height,
             const float* steepness) const {
        const int end = i0 + rows;
        for (int z = (i0 + kh_ - 1) / kh_; z < h_ && z * kh_ < end; z++)
            ScaleAndClampRow(height + static_cast<size_t>(z * kh_ - i0) * n_, static_cast<size_t>(kh_),
                             static_cast<size_t>(h_), inv_, t.heightmap.data() + static_cast<size_t>(z) * h_);
        if (layers_ == 0) return;
        BlockScratch& w = blockScratch;
        if (w.relative.size() < static_cast<size_t>(a_)) w.relative.resize(a_), w.slope.resize(a_);
        for (int z = (i0 + ka_ - 1) / ka_; z < a_ && z * ka_ < end; z++) {
            const size_t row = static_cast<size_t>(z * ka_ - i0) * n_;
            GatherHeightAndSlope(height + row, steepness + row, static_cast<size_t>(ka_), static_cast<size_t>(a_),
                                 maxHeight_, w.relative.data(), w.slope.data());
            TextureWeightsRow(heightKeys_.data(), static_cast<int>(heightKeys_.size()), slopeKeys_, slopes_,
                              w.relative.data(), w.slope.data(), static_cast<size_t>(a_),
                              t.splatmap.data() + static_cast<size_t>(z) * a_ * layers_);
            if (grass_) GrassRow(t, z);
        }
    }

private:
    // The grass row that reads weight row z, if any (as the grass stage makes it: per texture
    // layer the rounded weight times strength and plants per patch, summed).
    void GrassRow(Landweave::PassBuffers::TileSamples& t, int z) const {
        const int d = grass_->resolution;
        const int k = (a_ - 1) / (d - 1);
        if (z % k != 0 || z / k >= d) return;
        const int row = z / k;
        const float* weights = t.splatmap.data() + static_cast<size_t>(z) * a_ * layers_;
        for (size_t i = 0; i < grass_->layers.size(); i++) {
            const auto& g = grass_->layers[i];
            int* out = t.grass[i].data() + static_cast<size_t>(row) * d;
            const int layers = std::min(static_cast<int>(g.onTexture.size()), layers_);
            for (int l = 0; l < layers; l++) {
                if (!g.onTexture[static_cast<size_t>(l)]) continue;
                for (int x = 0; x < d; x++) {
                    const float product =
                        weights[static_cast<size_t>(x * k) * layers_ + l] * g.strength * grass_->perPatch;
                    out[x] += static_cast<int>(std::nearbyint(product));
                }
            }
        }
    }

    const Landweave::GrassRecipe* grass_;
    int n_, h_, a_, layers_, kh_, ka_, slopes_;
    float inv_, maxHeight_;
    std::vector<CurveKeys> heightKeys_;
    CurveKeys slopeKeys_;
};

// The height grids and texture weights of the pass's new tiles, made ahead in one go. Fresh
// memory costs more to fault in than the stages take to fill it, and it costs least as a few
// huge pages faulted on all pool threads at once; the stages, one tile at a time, would instead
// fault their one tile's grids page by page as their rows first write them.
void StockTileGrids(Landweave::PassBuffers& b) {
    const size_t heights = static_cast<size_t>(b.h) * b.h * sizeof(float);
    const size_t weights = static_cast<size_t>(b.a) * b.a * b.layers * sizeof(float);
    engine::LargeArrayStock stock({{heights, static_cast<size_t>(b.freshHeightmaps)},
                                   {weights, b.layers > 0 ? static_cast<size_t>(b.freshSplatmaps) : 0}});
    ForRows(
        static_cast<int>(stock.spans()), [&](int s0, int s1) { stock.FaultIn(s0, s1); }, 1);
    stock.Commit();
    b.freshHeightmaps = b.freshSplatmaps = 0;
}

// Every row of every tile ahead in one parallel loop over their blocks of rows, so that the
// threads go from one tile to the next without waiting for each other. With the weight curves
// given, each block's samples go straight on to the tile's height grid and texture weights
// (while they are in the cache) and no sample grid is kept; without, the loop fills the tiles'
// sample grids. Returns false if stopped.
bool SampleTilesAhead(Landweave::PassBuffers& b, const std::atomic<bool>& abort) {
    const int n = b.n, blockRows = BlockRows(n);
    const int blocksPerTile = (n + blockRows - 1) / blockRows;
    const bool whole = b.curves.has_value();
    std::optional<BlockFinisher> finisher;
    if (whole) {
        if (b.freshHeightmaps > 0 || b.freshSplatmaps > 0) StockTileGrids(b);
        const bool grass = b.grass && b.layers > 0 && b.grass->resolution > 1;
        finisher.emplace(b, *b.curves, grass ? &*b.grass : nullptr);
        for (auto& t : b.tilesAhead) {
            t.heightmap.resize_for_overwrite(static_cast<size_t>(b.h) * b.h);
            t.splatmap.resize_for_overwrite(static_cast<size_t>(b.a) * b.a * b.layers);
            if (grass)
                t.grass.assign(b.grass->layers.size(),
                               std::vector<int>(static_cast<size_t>(b.grass->resolution) * b.grass->resolution, 0));
        }
    } else {
        for (auto& t : b.tilesAhead) t.grids.resize_for_overwrite(static_cast<size_t>(n) * n);
    }
    ForRows(
        static_cast<int>(b.tilesAhead.size()) * blocksPerTile,
        [&](int k0, int k1) {
            RowSampler sampler(n, blockRows);
            for (int k = k0; k < k1; k++) {
                if (abort.load(std::memory_order_relaxed)) return;
                auto& tile = b.tilesAhead[static_cast<size_t>(k / blocksPerTile)];
                const int i0 = k % blocksPerTile * blockRows;
                const int rows = std::min(blockRows, n - i0);
                if (!whole) {
                    sampler.Run(tile.corner, i0, rows, tile.grids);
                    continue;
                }
                BlockScratch& w = blockScratch;
                sampler.Run(tile.corner, i0, rows, w.height.data(), w.steepness.data());
                finisher->Run(tile, i0, rows, w.height.data(), w.steepness.data());
            }
        },
        1);
    return !abort.load(std::memory_order_relaxed);
}
}  // namespace

void Landweave::UpdateTiles_TerrainSamplesThread(PassBuffers& b, Vector3 tilePosition, const std::atomic<bool>& abort) {
    const int n = b.n;
    if (!b.tilesAhead.empty() && !b.tilesAheadMade) {
        b.tilesAheadMade = SampleTilesAhead(b, abort);
        if (!b.tilesAheadMade) b.tilesAhead.clear();  // stopped: each tile samples on its own
    }
    b.current = -1;
    for (size_t i = 0; i < b.tilesAhead.size(); i++) {
        auto& t = b.tilesAhead[i];
        if (t.corner.x != tilePosition.x || t.corner.z != tilePosition.z) continue;
        b.current = static_cast<int>(i);
        if (t.grids.height.size() != 0) {
            // Handed over; the grids of the tile before go back to the pool at once.
            b.terrainSamples.height.swap(t.grids.height);
            b.terrainSamples.steepness.swap(t.grids.steepness);
            t.grids = {};
            return;
        }
        if (t.heightmap.size() != 0) {
            // Made whole ahead: the later stages take its heights and weights, and read no samples.
            b.terrainSamples = {};
            return;
        }
        break;
    }
    const int blockRows = BlockRows(n);
    b.terrainSamples.resize_for_overwrite(static_cast<size_t>(n) * n);
    ForRows(n, [&](int r0, int r1) {
        RowSampler sampler(n, std::min(blockRows, r1 - r0));
        for (int i0 = r0; i0 < r1; i0 += blockRows) {
            if (abort.load(std::memory_order_relaxed)) return;
            sampler.Run(tilePosition, i0, std::min(blockRows, r1 - i0), b.terrainSamples);
        }
    });
}

Landweave::WeightCurves Landweave::CurrentWeightCurves() const {
    WeightCurves c;
    for (const auto& t : splatTexturesHeightness) c.heights.push_back(t.blendCurve.Keys());
    c.slopes = static_cast<int>(splatTexturesSteepness.size());
    if (c.slopes > 0) c.slope = splatTexturesSteepness[0].blendCurve.Keys();
    return c;
}

void Landweave::UpdateTiles_HeightmapThread(PassBuffers& b, const std::atomic<bool>& abort) {
    if (b.freshHeightmaps > 0 || b.freshSplatmaps > 0) StockTileGrids(b);
    // The buffer is handed to the terrain data by exchange (see ProcessTile), so it comes back
    // holding the previous grid of that tile, or nothing for a tile never built.
    if (b.current >= 0 && b.tilesAhead[static_cast<size_t>(b.current)].heightmap.size() != 0) {
        auto& t = b.tilesAhead[static_cast<size_t>(b.current)];
        b.heightmap.swap(t.heightmap);
        t.heightmap = {};  // the grid the tile before handed back
        return;
    }
    const int k = (b.n - 1) / (b.h - 1);
    const float inv = 1.0f / _heightmapMaxHeight;
    b.heightmap.resize_for_overwrite(static_cast<size_t>(b.h) * b.h);
    const float* height = b.terrainSamples.height.data();
    ForRows(b.h, [&](int r0, int r1) {
        for (int z = r0; z < r1; z++) {
            if (abort.load(std::memory_order_relaxed)) return;
            // Clamped here, on the worker, to the 0..1 the terrain data keeps: it takes the
            // buffer as it is. Heights are 0..max already; this only trims rounding.
            ScaleAndClampRow(height + static_cast<size_t>(z * k) * b.n, static_cast<size_t>(k),
                             static_cast<size_t>(b.h), inv, b.heightmap.data() + static_cast<size_t>(z) * b.h);
        }
    });
}

void Landweave::UpdateTiles_AlphamapThread(PassBuffers& b, const std::atomic<bool>& abort) const {
    // The weights reach the terrain data by exchange at the end of the tile (see ProcessTile), so
    // the buffer may hold the weights the tile before handed back.
    if (b.current >= 0 && b.tilesAhead[static_cast<size_t>(b.current)].splatmap.size() != 0) {
        auto& t = b.tilesAhead[static_cast<size_t>(b.current)];
        b.splatmap.swap(t.splatmap);
        t.splatmap = {};
        return;
    }
    const int k = (b.n - 1) / (b.a - 1);
    const int a = b.a, layers = b.layers;
    const float maxHeight = _heightmapMaxHeight;
    b.splatmap.resize_for_overwrite(static_cast<size_t>(a) * a * layers);  // may come back from an exchange
    if (layers == 0) return;
    const WeightCurves curves = CurrentWeightCurves();
    std::vector<CurveKeys> heightKeys;
    for (const auto& c : curves.heights) heightKeys.push_back({c.data(), c.size()});
    const CurveKeys slopeKeys{curves.slope.data(), curves.slope.size()};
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
            TextureWeightsRow(heightKeys.data(), static_cast<int>(heightKeys.size()), slopeKeys, curves.slopes,
                              relative.data(), steepness.data(), static_cast<size_t>(a),
                              b.splatmap.data() + static_cast<size_t>(z) * a * layers);
        }
    });
}

Landweave::GrassRecipe Landweave::CurrentGrassRecipe() const {
    GrassRecipe r;
    r.resolution = detailResolution.resolutionInt();
    r.perPatch = static_cast<float>(detailResolutionIntPerPatch);
    for (const auto& g : detailsProperties)
        r.layers.push_back({g.strength, {g.applyToSplatTexture.begin(), g.applyToSplatTexture.end()}});
    return r;
}

void Landweave::UpdateTiles_detailmapThread(PassBuffers& b, const std::atomic<bool>& abort) {
    const int d = detailResolution.resolutionInt();
    if (b.current >= 0) {
        // Made with the tile's weights in the loop over all tiles, if the grass is still as the
        // pass began.
        auto& t = b.tilesAhead[static_cast<size_t>(b.current)];
        if (b.grass && t.grass.size() == detailsProperties.size() && b.grass->resolution == d && !t.grass.empty()) {
            for (size_t i = 0; i < detailsProperties.size(); i++) {
                detailsProperties[i].detailLayer = std::move(t.grass[i]);
                detailsProperties[i].detailLayerSize = d;
            }
            t.grass.clear();
            return;
        }
    }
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

void Landweave::UpdateTiles_PlaceObjects(std::vector<GameObjectToBePlaced>& objects, PassBuffers& b,
                                         Vector3 tilePosition, Vector3 playerPosition, bool withTrees,
                                         const std::atomic<bool>& abort) {
    if (b.tilesAheadMade && b.curves && !b.placementAheadRun) {
        // Each tile is placed by one thread, in its own order (seeded), so the loop is over whole
        // tiles; it reads each tile's weights where they are (the current tile's were taken).
        b.placementAheadRun = true;
        const size_t cells = static_cast<size_t>(b.a) * b.a * b.layers;
        std::vector<size_t> tiles;
        for (size_t i = 0; i < b.tilesAhead.size(); i++)
            if (static_cast<int>(i) == b.current || b.tilesAhead[i].splatmap.size() == cells) tiles.push_back(i);
        ForRows(
            static_cast<int>(tiles.size()),
            [&](int k0, int k1) {
                for (int k = k0; k < k1; k++) {
                    if (abort.load(std::memory_order_relaxed)) return;
                    const size_t i = tiles[static_cast<size_t>(k)];
                    auto& t = b.tilesAhead[i];
                    PassBuffers own;  // the tile's weights, lent for the placement
                    own.a = b.a;
                    own.layers = b.layers;
                    const bool current = static_cast<int>(i) == b.current;
                    if (!current) own.splatmap.swap(t.splatmap);
                    const PassBuffers& weights = current ? b : own;
                    UpdateTiles_gameObjectsPlacementThread(t.objects, weights, t.corner, playerPosition, abort);
                    if (withTrees)
                        UpdateTiles_treesPlacementThread(t.trees, weights, t.objects, t.corner, playerPosition,
                                                         t.treeInfos, abort);
                    if (!current) own.splatmap.swap(t.splatmap);
                    t.objectsPlaced = true;
                    t.treesPlaced = withTrees;
                }
            },
            1);
        if (abort.load(std::memory_order_relaxed))  // stopped: what was placed is dropped
            for (auto& t : b.tilesAhead) {
                t.objectsPlaced = t.treesPlaced = false;
                t.objects.clear();
                t.trees.clear();
                t.treeInfos.clear();
            }
    }
    if (b.current >= 0 && b.tilesAhead[static_cast<size_t>(b.current)].objectsPlaced) {
        auto& t = b.tilesAhead[static_cast<size_t>(b.current)];
        objects = std::move(t.objects);
        t.objectsPlaced = false;
        return;
    }
    UpdateTiles_gameObjectsPlacementThread(objects, b, tilePosition, playerPosition, abort);
}

void Landweave::UpdateTiles_PlaceTrees(std::vector<engine::TreeInstance>& trees, std::vector<TreeInfo>& infos,
                                       PassBuffers& b, const std::vector<GameObjectToBePlaced>& objects,
                                       Vector3 tilePosition, Vector3 playerPosition, const std::atomic<bool>& abort) {
    if (b.current >= 0 && b.tilesAhead[static_cast<size_t>(b.current)].treesPlaced) {
        auto& t = b.tilesAhead[static_cast<size_t>(b.current)];
        trees = std::move(t.trees);
        infos = std::move(t.treeInfos);
        t.treesPlaced = false;
        return;
    }
    UpdateTiles_treesPlacementThread(trees, b, objects, tilePosition, playerPosition, infos, abort);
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
        if (finishStagesWithinFrame) {
            while (!worker.WaitFor(std::chrono::milliseconds(100))) {
            }
        } else if (virtualClock) {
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

Routine Landweave::TileFrameBudget() {
    // A budget in real time would make the frames a pass takes depend on the machine; a grid
    // that finishes its stages within the frame promises the same frames everywhere.
    if (finishStagesWithinFrame) co_return;
    const auto now = std::chrono::steady_clock::now();
    if (engine::Time::frameCount() != budgetFrame_) {
        budgetFrame_ = engine::Time::frameCount();
        budgetStart_ = now;
        co_return;
    }
    if (now - budgetStart_ < kTileFrameBudget) co_return;
    co_await EndOfFrame();
    budgetFrame_ = engine::Time::frameCount();
    budgetStart_ = std::chrono::steady_clock::now();
}

Routine Landweave::UpdateTiles() {
    // Play mode always; an island is built once and never follows the player.
    do {
        co_await UpdatePass();
    } while (!isIsland);
}

Routine Landweave::UpdatePass() {
    // Sizes changed to unusable values after the generation: keep the old content. Checked
    // before the re-centring, whose steps of one tile width never end for a width of zero.
    if (!(std::isfinite(heightmapSize) && heightmapSize > 0.0f && std::isfinite(heightmapMaxHeight) &&
          heightmapMaxHeight > 0.0f && IsKnownNoiseType(heightmapNoiseSettings->type))) {
        // A grid that was never built has said why already; a running one says it once.
        if (!invalidSizesLogged_ && !tileList.empty()) SettingsValid();
        invalidSizesLogged_ = true;
        for (auto& t : tileList) t->updateStatus = TileUpdateStatus::Idle;
        co_await EndOfFrame();
        co_return;
    }
    invalidSizesLogged_ = false;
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
    buffers->curves = CurrentWeightCurves();
    if (drawTreesAndFoliage && !detailsProperties.empty()) buffers->grass = CurrentGrassRecipe();
    for (const auto& t : tileList) {
        if (t->updateStatus != TileUpdateStatus::UpdateNeeded || !t->gameObject) continue;
        if (t->terrain) buffers->tilesAhead.push_back({t->terrain->transform()->position(), {}});
        if (!t->terrainData) continue;
        buffers->freshHeightmaps += t->terrainData->heightsUntouched();
        buffers->freshSplatmaps += t->terrainData->alphamapsUntouched();
    }
    if (buffers->tilesAhead.size() < 2) buffers->tilesAhead.clear();  // one tile: its own stage
    // The arrays themselves (some megabytes) are sized by the first worker that writes each
    // of them, so that their allocation and first touch stay off the main thread.
    const Vector3 playerPosition = player ? player->position() : Vector3{};

    std::sort(tileList.begin(), tileList.end(),
              [](const auto& a, const auto& b) { return a->distanceToPlayer < b->distanceToPlayer; });
    const std::vector<std::shared_ptr<Tile>> pass = tileList;  // tiles stay alive while in hand
    int built = 0;
    for (const auto& tile : pass) {
        if (tile->updateStatus != TileUpdateStatus::UpdateNeeded || !tile->gameObject) continue;
        co_await TileFrameBudget();
        co_await ProcessTile(tile, buffers, playerPosition);
        built++;
    }
    _updateStatus = f;
    UpdateTilesNeighbours();

    // A stopped tile is not flushed, not even for new neighbours: it holds what the stopped
    // stages left, and the next pass, which builds it again, flushes it.
    auto flushes = [](const Tile& t) { return t.updateStatus == TileUpdateStatus::FlushNeeded && !t.interrupted; };
    int flushCount = 0;
    for (auto& t : tileList) flushCount += flushes(*t);
    const std::vector<std::shared_ptr<Tile>> flushList = tileList;
    for (const auto& tile : flushList) {
        if (flushes(*tile)) {
            co_await engine::WaitForSecondsRealtime{2.0f / static_cast<float>(flushCount)};
            if (tile->terrain) tile->terrain->Flush();
            _updateStatusDelta = 0.1f / static_cast<float>(flushCount);
            _updateStatus += _updateStatusDelta;
        }
        tile->updateStatus = tile->interrupted ? TileUpdateStatus::UpdateNeeded : TileUpdateStatus::Idle;
        tile->interrupted = false;
    }
    _updateStatus = 1.0f;
    _stopwatch.Stop();
    lastPassTileCount = built;
    lastPassSeconds = std::chrono::duration<float>(_stopwatch.Elapsed()).count();
    co_await EndOfFrame();
    buffers.reset();
}

Routine Landweave::ProcessTile(std::shared_ptr<Tile> tile, std::shared_ptr<PassBuffers> buffers,
                               Vector3 playerPosition) {
    tile->updateStatus = TileUpdateStatus::UpdateInProgress;
    workersOwner_ = this;
    // A stage stopped part way leaves partial output (rows of this tile, the rest whatever the
    // reused buffers held): such a tile is not shown, but built again by the next pass.
    const uint64_t abortsAtStart = abortCount_;
    auto interrupted = [abortsAtStart] { return abortCount_ != abortsAtStart; };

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

    _terrainSamplesThread.Start([buffers, tilePosition](const std::atomic<bool>& abort) {
        UpdateTiles_TerrainSamplesThread(*buffers, tilePosition, abort);
    });
    co_await WaitForWorker(_terrainSamplesThread, SamplesStage);
    _updateStatus += delta;

    _heightmapThread.Start([buffers](const std::atomic<bool>& abort) { UpdateTiles_HeightmapThread(*buffers, abort); });
    co_await WaitForWorker(_heightmapThread, HeightmapStage);
    // Exchanged, not copied: a copy of a fresh megabyte-sized grid on the main thread costs
    // more than a frame can spare. The buffer comes back with the tile's old heights.
    if (data && !interrupted()) data->SwapHeights(buffers->heightmap);
    _updateStatus += delta;

    _alphamapThread.Start(
        [this, buffers](const std::atomic<bool>& abort) { UpdateTiles_AlphamapThread(*buffers, abort); });
    co_await WaitForWorker(_alphamapThread, AlphamapStage);
    // The weights reach the terrain data by exchange once the later stages, which read the
    // splatmap buffer, are done with it (end of this tile); nothing reads the tile's weights
    // before then, as the tile stays disabled until it is flushed.
    _updateStatus += delta;

    if (drawTreesAndFoliage) {
        _detailmapThread.Start(
            [this, buffers](const std::atomic<bool>& abort) { UpdateTiles_detailmapThread(*buffers, abort); });
        co_await WaitForWorker(_detailmapThread, DetailmapStage);
        if (data)
            for (size_t i = 0; i < detailsProperties.size(); i++) {
                const auto& g = detailsProperties[i];
                data->SetDetailLayer(0, 0, static_cast<int>(i), g.detailLayerSize, g.detailLayerSize,
                                     g.detailLayer.data());
            }
    }
    _updateStatus += delta;

    SnapshotPlacementLayers();  // the workers read no scene handles
    auto placed = std::make_shared<std::vector<GameObjectToBePlaced>>();
    _gameObjectsPlacementThread.Start([this, buffers, placed, tilePosition, playerPosition,
                                       trees = drawTreesAndFoliage](const std::atomic<bool>& abort) {
        UpdateTiles_PlaceObjects(*placed, *buffers, tilePosition, playerPosition, trees, abort);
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
                UpdateTiles_PlaceTrees(*trees, *infos, *buffers, *placed, tilePosition, playerPosition, abort);
            });
        co_await WaitForWorker(_treesPlacementThread, TreesStage);
        tile->treeInfoList = std::move(*infos);
        if (data) data->SetTreeInstances(std::move(*trees));
    }
    _updateStatus += delta;

    // Placed objects: reuse an inactive pooled object of the same name, else copy the prototype.
    for (const auto& p : *placed) {
        if (p.gameObjectsPropertiesID < 0 ||
            p.gameObjectsPropertiesID >= static_cast<int>(gameObjectsProperties.size()))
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

    if (interrupted()) {
        // Stays disabled (not drawn, not flushed) until the next pass has built it whole.
        tile->interrupted = true;
        tile->updateStatus = TileUpdateStatus::Idle;
        co_return;
    }
    if (data && buffers->layers > 0) data->SwapAlphamaps(buffers->splatmap, buffers->layers);

    tile->updateStatus = TileUpdateStatus::FlushNeeded;
    if (tile->terrain) tile->terrain->SetEnabled(true);
}

}  // namespace Tarnwell
