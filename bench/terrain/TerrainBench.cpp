// Terrain pipeline speed: the samples stage against the bare fractal sums, the thread pool,
// the other stages and a whole streamed grid, each baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "engine/terrain/LargeArray.h"
#include "terrain/Landweave.h"

using Tarnwell::Landweave;
using Tarnwell::NoiseGenerator;

namespace {

// ---- the samples stage of one 513 × 513 tile, 6 octaves ----

void SetUpHeightSettings() {
    static auto settings = [] {
        auto s = std::make_shared<Tarnwell::NoiseSampleSettings>();
        s->frequency = 0.002f;
        s->octaves = 6;
        s->offsetX = 123;
        s->offsetY = 45;
        s->offsetZ = -67;
        return s;
    }();
    Landweave::_heightmapNoiseSettings = settings;
    Landweave::_heightmapSize = 1000.0f;
    Landweave::_heightmapMaxHeight = 500.0f;
    Landweave::_isIsland = false;
}

// The bare cost of the same fractal sums, in the batch form the stage uses: blocks of whole rows
// (about 4,096 points a call), all 513 × 513 points. RunRows makes one call per row instead,
// reported beside it (the cost the per-row calls added).
struct BareSums {
    static constexpr int kRows = 4096 / 513;
    std::vector<float> px, py, pz, v, dx, dy, dz;
    BareSums() {
        const auto& s = *Landweave::_heightmapNoiseSettings;
        const float step = 1000.0f / 512.0f;
        const size_t cap = static_cast<size_t>(kRows) * 513;
        px.resize(cap), py.assign(cap, s.offsetY), pz.resize(cap), v.resize(cap), dx.resize(cap), dy.resize(cap),
            dz.resize(cap);
        for (size_t p = 0; p < cap; p++) px[p] = -500.0f + step * static_cast<float>(p % 513) - s.offsetX;
    }
    void Run(bool perRow) {
        const auto& s = *Landweave::_heightmapNoiseSettings;
        const float step = 1000.0f / 512.0f;
        const int block = perRow ? 1 : kRows;
        for (int i0 = 0; i0 < 513; i0 += block) {
            const int rows = std::min(block, 513 - i0);
            for (int r = 0; r < rows; r++)
                std::fill(pz.begin() + r * 513, pz.begin() + (r + 1) * 513,
                          -500.0f + step * static_cast<float>(i0 + r) - s.offsetZ);
            NoiseGenerator::SumBatch(3, px.data(), py.data(), pz.data(), static_cast<size_t>(rows) * 513, s.frequency,
                                     s.octaves, s.lacunarity, s.persistence, v.data(), dx.data(), dy.data(), dz.data());
            benchmark::DoNotOptimize(v.data());
        }
    }
};

// The stage on one thread against the bare sums, interleaved: each iteration runs one tile of
// each (which goes first alternates) and keeps their times apart, so the machine's load falls
// on both alike. ours_ns and baseline_ns are per tile.
void SamplesStage(benchmark::State& state) {
    SetUpHeightSettings();
    Landweave::workerConcurrency = 1;
    Landweave::PassBuffers b;
    b.n = b.h = b.a = 513;
    b.terrainSamples.resize(513 * 513);
    BareSums bare;
    std::atomic<bool> abort{false};
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, base{}, perRow{};
    auto stage = [&] {
        const auto t0 = Clock::now();
        Landweave::UpdateTiles_TerrainSamplesThread(b, {-500, 0, -500}, abort);
        benchmark::DoNotOptimize(b.terrainSamples.height.data());
        ours += Clock::now() - t0;
    };
    auto sums = [&] {
        const auto t0 = Clock::now();
        bare.Run(false);
        const auto t1 = Clock::now();
        bare.Run(true);
        base += t1 - t0;
        perRow += Clock::now() - t1;
    };
    bool stageFirst = true;
    for (auto _ : state) {
        if (stageFirst) {
            stage();
            sums();
        } else {
            sums();
            stage();
        }
        stageFirst = !stageFirst;
    }
    Landweave::workerConcurrency = 0;
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ns"] = std::chrono::duration<double, std::nano>(ours).count() / n;
    state.counters["baseline_ns"] = std::chrono::duration<double, std::nano>(base).count() / n;
    state.counters["per_row_sums_ns"] = std::chrono::duration<double, std::nano>(perRow).count() / n;
}
BENCHMARK(SamplesStage)->Name("SamplesStage513/threads:1")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sums one point at a time with the scalar Sum (reported against the stage).
void BareSumsScalar(benchmark::State& state) {
    SetUpHeightSettings();
    const auto& s = *Landweave::_heightmapNoiseSettings;
    const float step = 1000.0f / 512.0f;
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < 513; i++)
            for (int j = 0; j < 513; j++)
                sink += NoiseGenerator::Sum(NoiseGenerator::methods[3],
                                            {-500.0f + step * j - s.offsetX, s.offsetY, -500.0f + step * i - s.offsetZ},
                                            s.frequency, s.octaves, s.lacunarity, s.persistence)
                            .value;
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BareSumsScalar)->Name("SamplesStage513/scalar_sums")->Unit(benchmark::kMillisecond)->UseRealTime();

// Thread scaling of the stage: ratio = stage with N threads / stage with 1 thread.
void SamplesStageThreads(benchmark::State& state) {
    SetUpHeightSettings();
    Landweave::PassBuffers b;
    b.n = b.h = b.a = 513;
    b.terrainSamples.resize(513 * 513);
    std::atomic<bool> abort{false};
    auto timeOnce = [&](int threads) {
        Landweave::workerConcurrency = threads;
        const auto t0 = std::chrono::steady_clock::now();
        Landweave::UpdateTiles_TerrainSamplesThread(b, {-500, 0, -500}, abort);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    };
    // Rounds alternate between one thread and N, so a change of load touches both; the best of
    // each is kept.
    double one = 1e30, many = 1e30;
    for (auto _ : state) {
        for (int r = 0; r < 7; r++) {
            one = std::min(one, timeOnce(1));
            many = std::min(many, timeOnce(static_cast<int>(state.range(0))));
        }
    }
    Landweave::workerConcurrency = 0;
    state.counters["ours_ns"] = many;
    state.counters["baseline_ns"] = one;
    state.counters["speedup"] = one / many;
}
BENCHMARK(SamplesStageThreads)->Name("SamplesStage513Threads")->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

// A terrain component with four texture layers (three by height, one by steepness), in the
// engine that is current.
Landweave* FourLayerTerrain() {
    auto* go = engine::GameObject::Create("Terrain");
    Landweave* lw = go->AddComponent<Landweave>();
    Tarnwell::PropertiesSplatTexture t;
    lw->splatTexturesHeightness = {t, t, t};
    t.blendStart = 20;
    t.blendEnd = 40;
    lw->splatTexturesSteepness = {t};
    lw->CreateSplatTexturesBlendCurves();
    return lw;
}

// Thread scaling of the pass's loop over all 25 tiles of a 5 × 5 grid alone (in its first
// samples stage: every tile's heights and four layers of texture weights from blocks of
// samples), without the main thread's frames: rounds alternate between one thread and N, the
// median of each kept.
void TilesAheadThreads(benchmark::State& state) {
    engine::Engine eng;
    Landweave* lw = FourLayerTerrain();
    SetUpHeightSettings();  // after the component, whose start-up sets its own
    std::atomic<bool> abort{false};
    auto timeOnce = [&](int threads) {
        Landweave::workerConcurrency = threads;
        Landweave::PassBuffers b;
        b.n = b.h = b.a = 513;
        b.layers = 4;
        b.curves = lw->CurrentWeightCurves();
        for (int z = -2; z <= 2; z++)
            for (int x = -2; x <= 2; x++) b.tilesAhead.push_back({{x * 1000.0f - 500, 0, z * 1000.0f - 500}, {}});
        const auto t0 = std::chrono::steady_clock::now();
        Landweave::UpdateTiles_TerrainSamplesThread(b, b.tilesAhead[0].corner, abort);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(b.tilesAhead[1].splatmap.data());
        return ns;
    };
    timeOnce(1);  // the tiles' arrays come from the pool from here on
    std::vector<double> one, many;
    for (auto _ : state) {
        for (int r = 0; r < 5; r++) {
            one.push_back(timeOnce(1));
            many.push_back(timeOnce(static_cast<int>(state.range(0))));
        }
    }
    Landweave::workerConcurrency = 0;
    std::sort(one.begin(), one.end());
    std::sort(many.begin(), many.end());
    state.counters["ours_ns"] = many[many.size() / 2];
    state.counters["baseline_ns"] = one[one.size() / 2];
    state.counters["speedup"] = one[one.size() / 2] / many[many.size() / 2];
}
BENCHMARK(TilesAheadThreads)->Name("TilesAhead5x5Threads")->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

// The other per-cell stages of a 513² tile (4 texture layers), on the default pool.
void OtherStages(benchmark::State& state) {
    SetUpHeightSettings();
    engine::Engine eng;
    Landweave* lw = FourLayerTerrain();
    Landweave::PassBuffers b;
    b.n = b.h = b.a = 513;
    b.layers = 4;
    b.terrainSamples.resize(513 * 513);
    b.heightmap.resize(513 * 513);
    b.splatmap.resize(513 * 513 * 4);
    std::atomic<bool> abort{false};
    Landweave::UpdateTiles_TerrainSamplesThread(b, {-500, 0, -500}, abort);
    for (auto _ : state) {
        if (state.range(0) == 0)
            Landweave::UpdateTiles_HeightmapThread(b, abort);
        else
            lw->UpdateTiles_AlphamapThread(b, abort);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "heightmap" : "texture weights");
}
BENCHMARK(OtherStages)->Name("Stage513")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a whole 5 × 5 grid of 513² tiles, from generation to the last flush-ready tile ----

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// With placement on: grass and three tree kinds on the lower height textures at 500 per
// square kilometre each, and two object kinds (the Placement/tile layers).
void PlacementLayers(Landweave& l) {
    auto model = [](const char* name, float crown) {
        engine::GameObject* t = engine::GameObject::CreateTemplate(name);
        t->AddComponent<engine::MeshFilter>([&](engine::MeshFilter& f) {
            f.sharedMesh = engine::PrimitiveMesh::Box({crown, 8, crown});
        });
        return t;
    };
    const char* names[] = {"Fir", "Oak", "Birch"};
    const float crowns[] = {4.0f, 5.0f, 3.0f};
    for (int i = 0; i < 3; i++) {
        Tarnwell::PropertiesTree tree;
        tree.prototype = model(names[i], crowns[i]);
        tree.applyToSplatTexture[0] = tree.applyToSplatTexture[1] = true;
        l.treesProperties.push_back(tree);
    }
    for (int i = 0; i < 2; i++) {
        Tarnwell::PropertiesGameObject o;
        o.prototype = model(i ? "Rock" : "Stump", 3.0f);
        o.density = 300.0f;
        o.maxSteepness = 30.0f;
        o.applyToSplatTexture[0] = o.applyToSplatTexture[1] = o.applyToSplatTexture[2] = true;
        l.gameObjectsProperties.push_back(o);
    }
    Tarnwell::PropertiesGrass grass;
    grass.applyToSplatTexture[1] = true;
    l.detailsProperties = {grass};
}

struct GridRun {
    double totalMs = 0, samplesRerunMs = 0, startupMs = 0, firstStepMs = 0;
    double mainCpuMs = 0;  // the main thread's CPU time over the timed part
    double worstFrameMs = 0, worstFlushFrameMs = 0, worstWallMs = 0;
    std::array<Landweave::StageTimes, Landweave::StageCount> stages{};
};

// Builds the grid in a fresh engine and steps real frames until every tile is flush-ready
// (timed), then through the flushes (their frames count as streaming too), then re-runs the
// samples stages alone over the same tiles.
GridRun BuildGrid(bool placement = false, bool flush = true) {
    GridRun run;
    engine::EngineOptions eo;
    eo.virtualClock = false;  // real frames: the routine only polls, never blocks
    engine::Engine eng(eo);
    eng.BeginSceneBuild();
    auto* player = engine::GameObject::Create("Player");
    auto* go = engine::GameObject::Create("Terrain");
    Landweave* lw = go->AddComponent<Landweave>([&](Landweave& l) {
        l.tileLayout.setLayout(Tarnwell::TilesLayout::_5x5);
        l.heightmapResolution.setResolution(Tarnwell::Resolution::_513);
        l.alphamapResolution.setResolution(Tarnwell::Resolution::_513);
        l.detailResolution.setResolution(Tarnwell::Resolution::_33);
        l.heightmapNoiseSettings->frequency = 0.002f;
        l.heightmapNoiseSettings->octaves = 6;
        l.drawTreesAndFoliage = placement;
        Tarnwell::PropertiesSplatTexture t;
        l.splatTexturesHeightness = {t, t, t};
        t.blendStart = 20;
        t.blendEnd = 40;
        l.splatTexturesSteepness = {t};
        l.player = player->transform();
        if (placement) PlacementLayers(l);
    });
    eng.EndSceneBuild();
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuMs();
    double worst = 0;
    int frame = 0;
    // Main-thread time is the thread's CPU time: on a shared machine the wall time of a frame
    // also counts the moments the scheduler gave the core to another process.
    auto step = [&] {
        const auto f0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        eng.Step();
        const double ms = ThreadCpuMs() - c0;
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
        const int index = frame++;
        if (index == 0) {
            run.startupMs = ms;  // the frame that builds the grid's objects
        } else if (index == 1) {
            run.firstStepMs = ms;  // the first physics step builds the 25 new heightfield shapes
        } else {
            worst = std::max(worst, ms);
            run.worstWallMs = std::max(run.worstWallMs, wall);
        }
    };
    while (true) {
        step();
        bool ready = !lw->tileList.empty();
        for (auto& t : lw->tileList) ready = ready && t->updateStatus == Tarnwell::TileUpdateStatus::FlushNeeded;
        if (ready) break;
    }
    run.totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    run.mainCpuMs = ThreadCpuMs() - cpu0;
    run.worstFrameMs = worst;
    run.stages = lw->passStageTimes;
    if (!flush) {
        lw->StopUpdate();
        return run;
    }
    worst = 0;
    while (Landweave::_updateStatus < 1.0f) step();
    run.worstFlushFrameMs = worst;
    Landweave::PassBuffers b;
    b.n = b.h = b.a = 513;
    b.terrainSamples.resize(513 * 513);
    std::atomic<bool> abort{false};
    const auto s0 = std::chrono::steady_clock::now();
    for (auto& t : lw->tileList)
        Landweave::UpdateTiles_TerrainSamplesThread(b, t->terrain->transform()->position(), abort);
    run.samplesRerunMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
    lw->StopUpdate();
    return run;
}

// Arg 0, cold: the memory kept from released grids goes back to the system before each run, so
// every tile grid is fresh memory, as for the first terrain of a process. Arg 1, regeneration:
// each run builds on the blocks the grid before it released (one unmeasured grid first). The
// counters are those of the median run by total time; the worst frames are over all runs.
void WholeGrid(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    const bool placement = state.range(1) != 0;
    if (!cold) BuildGrid(placement);
    std::vector<GridRun> runs;
    for (auto _ : state) {
        if (cold) engine::ReleaseLargeArrayPool();
        runs.push_back(BuildGrid(placement));
        state.SetIterationTime(runs.back().totalMs * 1e-3);  // the grid's time, not the flushes'
    }
    auto share = [](const GridRun& r) { return 1.0 - r.stages[Landweave::SamplesStage].run * 1e3 / r.totalMs; };
    double worstFrameMs = 0, worstFlushFrameMs = 0, worstWallMs = 0, worstShare = 0;
    for (const GridRun& r : runs) {
        worstFrameMs = std::max(worstFrameMs, r.worstFrameMs);
        worstFlushFrameMs = std::max(worstFlushFrameMs, r.worstFlushFrameMs);
        worstWallMs = std::max(worstWallMs, r.worstWallMs);
        worstShare = std::max(worstShare, share(r));
    }
    // The first measured grid on its own: in a process of its own, the cold row's first grid is
    // the first terrain of the process (thread pool started, no memory of its own yet).
    state.counters["first_run_total_ms"] = runs.front().totalMs;
    state.counters["first_run_outside_samples_share"] = share(runs.front());
    state.counters["worst_outside_samples_share"] = worstShare;
    std::sort(runs.begin(), runs.end(), [](const GridRun& a, const GridRun& b) { return a.totalMs < b.totalMs; });
    const GridRun& run = runs[runs.size() / 2];
    double stagesMs = 0, start = 0, poll = 0;
    const char* names[] = {"samples", "heights", "weights", "grass", "objects", "trees"};
    for (int i = 0; i < Landweave::StageCount; i++) {
        state.counters[std::string("stage_") + names[i] + "_ms"] = run.stages[i].run * 1e3;
        stagesMs += run.stages[i].run * 1e3;
        start += run.stages[i].startLatency * 1e3;
        poll += run.stages[i].pollLatency * 1e3;
    }
    state.counters["total_ms"] = run.totalMs;
    // The share the target is about: time outside the samples stages (as they ran in the
    // pipeline, first touch of their buffer included) over the whole time.
    state.counters["outside_samples_share"] = share(run);
    // The stricter form: the samples stages re-run afterwards over the same tiles in a warm
    // buffer, so everything above that bare cost counts as outside.
    state.counters["outside_samples_share_rerun"] = 1.0 - run.samplesRerunMs / run.totalMs;
    state.counters["samples_rerun_ms"] = run.samplesRerunMs;
    // The rest of the whole time: worker start-up, polling, and the main thread's own work
    // (mostly the generation frame).
    state.counters["stage_start_ms"] = start;
    state.counters["stage_poll_ms"] = poll;
    state.counters["main_thread_and_gaps_ms"] = run.totalMs - stagesMs - start - poll;
    state.counters["startup_frame_ms"] = run.startupMs;
    state.counters["first_physics_frame_ms"] = run.firstStepMs;
    state.counters["worst_frame_ms"] = worstFrameMs;
    state.counters["worst_flush_frame_ms"] = worstFlushFrameMs;
    state.counters["worst_frame_wall_ms"] = worstWallMs;
}
BENCHMARK(WholeGrid)
    ->Name("WholeGrid5x5_513")
    ->ArgNames({"regenerated", "placement"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Thread scaling of the whole grid (regenerated memory): grids built alternately with one
// thread and with N (0: the default), the median of each kept; ratio = N threads / one thread.
// The stage times of both medians are reported beside it (`one_` and `many_`), and the part of
// the whole time spent outside the stages' bodies (hand-overs, polling, the main thread).
void WholeGridThreads(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    Landweave::workerConcurrency = 1;
    BuildGrid(false, false);  // the memory of one grid kept, as in the regenerated row
    std::vector<GridRun> one, many;
    for (auto _ : state) {
        for (int r = 0; r < 5; r++) {
            Landweave::workerConcurrency = 1;
            one.push_back(BuildGrid(false, false));
            Landweave::workerConcurrency = threads;
            many.push_back(BuildGrid(false, false));
        }
    }
    Landweave::workerConcurrency = 0;
    auto median = [](std::vector<GridRun>& runs) -> const GridRun& {
        std::sort(runs.begin(), runs.end(), [](const GridRun& a, const GridRun& b) { return a.totalMs < b.totalMs; });
        return runs[runs.size() / 2];
    };
    const GridRun& oneRun = median(one);
    const GridRun& manyRun = median(many);
    state.counters["ours_ns"] = manyRun.totalMs * 1e6;
    state.counters["baseline_ns"] = oneRun.totalMs * 1e6;
    state.counters["speedup"] = oneRun.totalMs / manyRun.totalMs;
    const char* names[] = {"samples", "heights", "weights", "grass", "objects", "trees"};
    for (const auto& [prefix, run] : {std::pair<const char*, const GridRun*>{"one_", &oneRun}, {"many_", &manyRun}}) {
        double stagesMs = 0;
        for (int i = 0; i < Landweave::StageCount; i++) {
            const double ms = run->stages[i].run * 1e3;
            stagesMs += ms;
            if (ms > 0) state.counters[std::string(prefix) + names[i] + "_ms"] = ms;
        }
        state.counters[std::string(prefix) + "outside_stages_ms"] = run->totalMs - stagesMs;
        // The frames never wait: the main thread keeps a core busy for the whole time, one of
        // those the stages' threads would otherwise have.
        state.counters[std::string(prefix) + "main_thread_cpu_ms"] = run->mainCpuMs;
    }
}
BENCHMARK(WholeGridThreads)
    ->Name("WholeGrid5x5_513Threads")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
