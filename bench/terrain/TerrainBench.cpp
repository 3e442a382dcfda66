// Terrain pipeline speed: the samples stage against the bare fractal sums, the thread pool,
// the other stages and a whole streamed grid, each baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include "engine/core/Core.h"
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

void SamplesStage(benchmark::State& state) {
    SetUpHeightSettings();
    Landweave::workerConcurrency = static_cast<int>(state.range(0));
    Landweave::PassBuffers b;
    b.n = b.h = b.a = 513;
    b.terrainSamples.resize(513 * 513);
    std::atomic<bool> abort{false};
    for (auto _ : state) {
        Landweave::UpdateTiles_TerrainSamplesThread(b, {-500, 0, -500}, abort);
        benchmark::DoNotOptimize(b.terrainSamples.data());
    }
    Landweave::workerConcurrency = 0;
}
BENCHMARK(SamplesStage)->Name("SamplesStage513/ours/threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare cost of the same fractal sums, in the batch form the stage uses.
void BareSumsBatch(benchmark::State& state) {
    SetUpHeightSettings();
    const auto& s = *Landweave::_heightmapNoiseSettings;
    const int n = 513;
    const float step = 1000.0f / 512.0f;
    std::vector<float> px(n), py(n, s.offsetY), pz(n), v(n), dx(n), dy(n), dz(n);
    for (int j = 0; j < n; j++) px[j] = -500.0f + step * j - s.offsetX;
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            std::fill(pz.begin(), pz.end(), -500.0f + step * i - s.offsetZ);
            NoiseGenerator::SumBatch(3, px.data(), py.data(), pz.data(), n, s.frequency, s.octaves, s.lacunarity,
                                     s.persistence, v.data(), dx.data(), dy.data(), dz.data());
            benchmark::DoNotOptimize(v.data());
        }
    }
}
BENCHMARK(BareSumsBatch)->Name("SamplesStage513/baseline/threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        double best = 1e30;
        for (int r = 0; r < 5; r++) {
            const auto t0 = std::chrono::steady_clock::now();
            Landweave::UpdateTiles_TerrainSamplesThread(b, {-500, 0, -500}, abort);
            best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    };
    double one = 0, many = 0;
    for (auto _ : state) {
        one = timeOnce(1);
        many = timeOnce(static_cast<int>(state.range(0)));
    }
    Landweave::workerConcurrency = 0;
    state.counters["ours_ns"] = many;
    state.counters["baseline_ns"] = one;
    state.counters["speedup"] = one / many;
}
BENCHMARK(SamplesStageThreads)->Name("SamplesStage513Threads")->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

// The other per-cell stages of a 513² tile (4 texture layers), on the default pool.
void OtherStages(benchmark::State& state) {
    SetUpHeightSettings();
    engine::Engine eng;
    auto* go = engine::GameObject::Create("Terrain");
    Landweave* lw = go->AddComponent<Landweave>();
    Tarnwell::PropertiesSplatTexture t;
    lw->splatTexturesHeightness = {t, t, t};
    t.blendStart = 20;
    t.blendEnd = 40;
    lw->splatTexturesSteepness = {t};
    lw->CreateSplatTexturesBlendCurves();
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

void WholeGrid(benchmark::State& state) {
    double totalMs = 0, worstFrameMs = 0, samplesMs = 0, startupMs = 0, worstFlushFrameMs = 0, worstWall = 0,
           firstStepMs = 0;
    for (auto _ : state) {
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
            l.drawTreesAndFoliage = false;
            Tarnwell::PropertiesSplatTexture t;
            l.splatTexturesHeightness = {t, t, t};
            t.blendStart = 20;
            t.blendEnd = 40;
            l.splatTexturesSteepness = {t};
            l.player = player->transform();
        });
        eng.EndSceneBuild();
        const auto t0 = std::chrono::steady_clock::now();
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
                startupMs = ms;  // the frame that builds the grid's objects
            } else if (index == 1) {
                firstStepMs = ms;  // the first physics step builds the 25 new heightfield shapes
            } else {
                worst = std::max(worst, ms);
                worstWall = std::max(worstWall, wall);
            }
        };
        while (true) {
            step();
            bool ready = !lw->tileList.empty();
            for (auto& t : lw->tileList) ready = ready && t->updateStatus == Tarnwell::TileUpdateStatus::FlushNeeded;
            if (ready) break;
        }
        totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worstFrameMs = worst;
        // Then the flushes (spread over 2 s of real time): their frames count as streaming too.
        worst = 0;
        while (Landweave::_updateStatus < 1.0f) step();
        worstFlushFrameMs = worst;
        // The samples stages alone, for the same 25 tiles.
        Landweave::PassBuffers b;
        b.n = b.h = b.a = 513;
        b.terrainSamples.resize(513 * 513);
        std::atomic<bool> abort{false};
        const auto s0 = std::chrono::steady_clock::now();
        for (auto& t : lw->tileList)
            Landweave::UpdateTiles_TerrainSamplesThread(b, t->terrain->transform()->position(), abort);
        samplesMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
        lw->StopUpdate();
    }
    state.counters["total_ms"] = totalMs;
    state.counters["outside_samples_share"] = 1.0 - samplesMs / totalMs;
    // The same without the two generation frames (object creation, first heightfield build).
    state.counters["outside_samples_share_streaming"] = 1.0 - samplesMs / (totalMs - startupMs - firstStepMs);
    state.counters["samples_ms"] = samplesMs;
    state.counters["worst_frame_ms"] = worstFrameMs;
    state.counters["worst_flush_frame_ms"] = worstFlushFrameMs;
    state.counters["startup_frame_ms"] = startupMs;
    state.counters["worst_frame_wall_ms"] = worstWall;
    state.counters["first_physics_frame_ms"] = firstStepMs;
}
BENCHMARK(WholeGrid)->Name("WholeGrid5x5_513")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
