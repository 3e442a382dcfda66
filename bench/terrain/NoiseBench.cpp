// Noise speed against libnoise's single-octave Perlin, measured in the same run (each row
// interleaves a libnoise pass over the same points with its own). Ratios are ours / baseline in
// nanoseconds per sample.
//
// The points are fresh: each pass takes the next slice of a pool of 2^20 random points, so no
// pass repeats what the branch predictor or the caches saw in the one before (a small replayed
// set lets the predictor learn every data-dependent branch and flatters a branchy form). The
// row forms evaluate coherent terrain rows instead (513 points along x at the samples stage's
// spacing and frequency, y and z constant), a new row each time, which is what the samples stage
// feeds the noise.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#ifdef KORVATH_HAVE_LIBNOISE
#include <noise.h>
#endif

#include "terrain/NoiseGenerator.h"

using Tarnwell::NoiseGenerator;

namespace {

constexpr size_t kPass = 4096;             // points per pass
constexpr size_t kPool = size_t{1} << 20;  // fresh points: 256 passes before the pool repeats
constexpr float kFrequency = 0.05f;
// The rows: the samples stage's spacing (a 1000-unit tile over 512 cells) and frequency, so a
// lattice cell spans about 256 points of a row.
constexpr size_t kRow = 513, kRowsPerPass = 8;
constexpr float kRowStep = 1000.0f / 512.0f, kRowFrequency = 0.002f;
const char* kMethodNames[8] = {"Value2D",        "Value3D",        "Perlin2D",  "Perlin3D",
                               "SimplexValue2D", "SimplexValue3D", "Simplex2D", "Simplex3D"};

struct PointSet {
    std::vector<float> x, y, z;
    explicit PointSet(size_t n) : x(n), y(n), z(n) {}
};

const PointSet& Pool() {
    static const PointSet pool = [] {
        PointSet p(kPool);
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
        for (size_t i = 0; i < kPool; i++) p.x[i] = u(rng), p.y[i] = u(rng), p.z[i] = u(rng);
        return p;
    }();
    return pool;
}

// Where the points of one pass come from.
class Source {
public:
    explicit Source(bool rows) : rows_(rows), rowPoints_(kRow * kRowsPerPass), rng_(7) {}
    size_t count() const { return rows_ ? kRow * kRowsPerPass : kPass; }
    float frequency() const { return rows_ ? kRowFrequency : kFrequency; }
    // The next pass's points (x, y, z arrays of count()).
    void Next(const float*& x, const float*& y, const float*& z) {
        if (!rows_) {
            const PointSet& p = Pool();
            x = p.x.data() + offset_, y = p.y.data() + offset_, z = p.z.data() + offset_;
            offset_ = (offset_ + kPass) % kPool;
            return;
        }
        // kRowsPerPass new rows, each at its own random place.
        std::uniform_real_distribution<float> u(-50000.0f, 50000.0f);
        for (size_t r = 0; r < kRowsPerPass; r++) {
            const float x0 = u(rng_), y0 = u(rng_), z0 = u(rng_);
            for (size_t j = 0; j < kRow; j++) {
                rowPoints_.x[r * kRow + j] = x0 + kRowStep * static_cast<float>(j);
                rowPoints_.y[r * kRow + j] = y0;
                rowPoints_.z[r * kRow + j] = z0;
            }
        }
        x = rowPoints_.x.data(), y = rowPoints_.y.data(), z = rowPoints_.z.data();
    }

private:
    bool rows_;
    PointSet rowPoints_;
    std::mt19937 rng_;
    size_t offset_ = 0;
};

using BenchClock = std::chrono::steady_clock;

// libnoise's Perlin module with one octave over a pass's points, timed on its own.
class Baseline {
public:
    Baseline() {
#ifdef KORVATH_HAVE_LIBNOISE
        perlin_.SetOctaveCount(1);
        perlin_.SetFrequency(1.0);
#endif
    }
    BenchClock::duration Run(const float* x, const float* y, const float* z, size_t n, float frequency) {
        const auto t0 = BenchClock::now();
#ifdef KORVATH_HAVE_LIBNOISE
        const double f = frequency;
        for (size_t i = 0; i < n; i++) sink_ += perlin_.GetValue(x[i] * f, y[i] * f, z[i] * f);
        benchmark::DoNotOptimize(sink_);
#else
        (void)x, (void)y, (void)z, (void)n, (void)frequency;
#endif
        return BenchClock::now() - t0;
    }

private:
#ifdef KORVATH_HAVE_LIBNOISE
    noise::module::Perlin perlin_;
#endif
    double sink_ = 0;
};

void Report(benchmark::State& state, size_t perPass, BenchClock::duration ours, BenchClock::duration base) {
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(perPass);
    const double ns = std::chrono::duration<double, std::nano>(ours).count() / samples;
#ifdef KORVATH_HAVE_LIBNOISE
    state.counters["baseline_ns"] = std::chrono::duration<double, std::nano>(base).count() / samples;
#else
    (void)base;
    state.counters["baseline_ns"] = 0.0;
#endif
    state.counters["ours_ns"] = ns;
    state.counters["Msamples_per_s"] = 1e3 / ns;
}

// One point at a time through methods[m]; which of ours and the baseline goes first alternates.
void RunScalar(benchmark::State& state, bool rows) {
    const int m = static_cast<int>(state.range(0));
    const auto method = NoiseGenerator::methods[m];
    Source source(rows);
    Baseline baseline;
    BenchClock::duration ours{}, base{};
    float sink = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        const float *x, *y, *z;
        source.Next(x, y, z);
        const size_t n = source.count();
        const float f = source.frequency();
        if (!oursFirst) base += baseline.Run(x, y, z, n, f);
        const auto t0 = BenchClock::now();
        for (size_t i = 0; i < n; i++) {
            const auto s = method({x[i], y[i], z[i]}, f);
            sink += s.value + s.derivative.x;
        }
        benchmark::DoNotOptimize(sink);
        ours += BenchClock::now() - t0;
        if (oursFirst) base += baseline.Run(x, y, z, n, f);
        oursFirst = !oursFirst;
    }
    Report(state, source.count(), ours, base);
    state.SetLabel(kMethodNames[m]);
}

// The batch form, on the instruction set `target` (0: the widest this processor runs).
void RunBatch(benchmark::State& state, bool rows, int64_t target) {
    const int m = static_cast<int>(state.range(0));
    if (target != 0) {
        if ((hwy::SupportedTargets() & target) == 0) {
            state.SkipWithError("the processor lacks the instruction set of this row");
            return;
        }
        hwy::SetSupportedTargetsForTest(target);
    }
    Source source(rows);
    std::vector<float> v(source.count()), dx(source.count()), dy(source.count()), dz(source.count());
    Baseline baseline;
    BenchClock::duration ours{}, base{};
    bool oursFirst = true;
    for (auto _ : state) {
        const float *x, *y, *z;
        source.Next(x, y, z);
        const size_t n = source.count();
        const float f = source.frequency();
        if (!oursFirst) base += baseline.Run(x, y, z, n, f);
        const auto t0 = BenchClock::now();
        NoiseGenerator::EvaluateBatch(m, x, y, z, n, f, v.data(), dx.data(), dy.data(), dz.data());
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
        ours += BenchClock::now() - t0;
        if (oursFirst) base += baseline.Run(x, y, z, n, f);
        oursFirst = !oursFirst;
    }
    Report(state, source.count(), ours, base);
    state.SetLabel(std::string(kMethodNames[m]) + " on " + NoiseGenerator::BatchTargetName());
    if (target != 0) hwy::SetSupportedTargetsForTest(0);
}

void Scalar(benchmark::State& state) { RunScalar(state, false); }
void ScalarRow(benchmark::State& state) { RunScalar(state, true); }
// The batch rows run on AVX2, so that their figures hold on processors without wider vectors.
void Batch(benchmark::State& state) { RunBatch(state, false, HWY_AVX2); }
void BatchRow(benchmark::State& state) { RunBatch(state, true, HWY_AVX2); }
void BatchWidest(benchmark::State& state) { RunBatch(state, false, 0); }
void BatchRowWidest(benchmark::State& state) { RunBatch(state, true, 0); }

#ifdef KORVATH_HAVE_LIBNOISE
void LibnoisePerlin(benchmark::State& state) {
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(1);
    Source source(false);
    double sink = 0;
    for (auto _ : state) {
        const float *x, *y, *z;
        source.Next(x, y, z);
        for (size_t i = 0; i < kPass; i++) sink += perlin.GetValue(x[i] * 0.05, y[i] * 0.05, z[i] * 0.05);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPass));
}
BENCHMARK(LibnoisePerlin)->Name("Noise/libnoise_Perlin3D_1octave");
#endif

BENCHMARK(Scalar)->Name("NoiseScalar")->DenseRange(0, 7);
BENCHMARK(ScalarRow)->Name("NoiseScalarRow")->DenseRange(0, 7);
BENCHMARK(Batch)->Name("NoiseBatch")->DenseRange(0, 7);
BENCHMARK(BatchRow)->Name("NoiseBatchRow")->DenseRange(0, 7);
BENCHMARK(BatchWidest)->Name("NoiseBatchWidest")->Arg(3);
BENCHMARK(BatchRowWidest)->Name("NoiseBatchRowWidest")->Arg(3);

}  // namespace
