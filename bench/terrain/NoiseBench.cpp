// Noise speed against libnoise's single-octave Perlin, measured in the same run (each row
// interleaves a libnoise pass with its own). Ratios are ours / baseline in nanoseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#ifdef KORVATH_HAVE_LIBNOISE
#include <noise.h>
#endif

#include "engine/core/Core.h"
#include "terrain/Landweave.h"

using Tarnwell::Landweave;
using Tarnwell::NoiseGenerator;

namespace {

// Points in one pass. NsPerSample divides by this, so a timed loop has to visit exactly this many
// points per iteration.
constexpr size_t kPoints = 4096;
// Indexed by the benchmark argument, which also picks the entry in NoiseGenerator::methods and the
// method number given to EvaluateBatch, so all three must keep the same order.
const char* kMethodNames[8] = {"Value2D", "Value3D", "Perlin2D", "Perlin3D",
                               "SimplexValue2D", "SimplexValue3D", "Simplex2D", "Simplex3D"};

// The fixed seed gives each row the same coordinates, so rows stay comparable. Scaled by 0.05, the
// range of -1000 to 1000 becomes -50 to 50 for libnoise.
struct Points {
    std::vector<float> x, y, z;
    Points() : x(kPoints), y(kPoints), z(kPoints) {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
        for (size_t i = 0; i < kPoints; i++) {
            x[i] = u(rng);
            y[i] = u(rng);
            z[i] = u(rng);
        }
    }
};
// Built on the first call. The benchmarks call this before their loops, so filling the arrays is
// not timed.
const Points& P() {
    static const Points p;
    return p;
}

double NsPerSample(benchmark::State& state, double seconds) {
    return seconds * 1e9 / (static_cast<double>(state.iterations()) * kPoints);
}

// libnoise's Perlin module with one octave over the same points: each noise row runs one pass of
// it after each pass of its own, and the two times are kept apart, so the machine's load falls on
// ours and on the baseline alike (ours_ns / baseline_ns are both per sample).
class BaselinePass {
public:
    BaselinePass() {
#ifdef KORVATH_HAVE_LIBNOISE
        perlin_.SetOctaveCount(1);
        perlin_.SetFrequency(1.0);
#endif
    }
    // Without libnoise this does nothing, and ReportPair then discards the time measured around
    // it.
    void Run() {
#ifdef KORVATH_HAVE_LIBNOISE
        const Points& p = P();
        for (size_t i = 0; i < kPoints; i++) sink_ += perlin_.GetValue(p.x[i] * 0.05, p.y[i] * 0.05, p.z[i] * 0.05);
        benchmark::DoNotOptimize(sink_);
#endif
    }

private:
#ifdef KORVATH_HAVE_LIBNOISE
    noise::module::Perlin perlin_;
#endif
    double sink_ = 0;
};

using BenchClock = std::chrono::steady_clock;

void ReportPair(benchmark::State& state, BenchClock::duration ours, BenchClock::duration base) {
    const double ns = NsPerSample(state, std::chrono::duration<double>(ours).count());
#ifdef KORVATH_HAVE_LIBNOISE
    state.counters["baseline_ns"] = NsPerSample(state, std::chrono::duration<double>(base).count());
#else
    (void)base;
    // Zero means that no baseline was built in, so no ratio can be formed from it.
    state.counters["baseline_ns"] = 0.0;
#endif
    state.counters["ours_ns"] = ns;
    // Nanoseconds per sample turned into millions per second: 10 ns gives 100.
    state.counters["Msamples_per_s"] = 1e3 / ns;
}

void Scalar(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const Points& p = P();
    const auto method = NoiseGenerator::methods[m];
    BaselinePass baseline;
    BenchClock::duration ours{}, base{};
    float sink = 0;
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        for (size_t i = 0; i < kPoints; i++) {
            const auto s = method({p.x[i], p.y[i], p.z[i]}, 0.05f);
            // Adding a derivative component as well as the value keeps both results in use.
            sink += s.value + s.derivative.x;
        }
        benchmark::DoNotOptimize(sink);
        const auto t1 = BenchClock::now();
        // Runs inside the framework's timed loop, so the benchmark's own time column covers both
        // passes; only the counters separate them.
        baseline.Run();
        ours += t1 - t0;
        base += BenchClock::now() - t1;
    }
    ReportPair(state, ours, base);
    state.SetLabel(kMethodNames[m]);
}

void Batch(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const Points& p = P();
    std::vector<float> v(kPoints), dx(kPoints), dy(kPoints), dz(kPoints);
    BaselinePass baseline;
    BenchClock::duration ours{}, base{};
    for (auto _ : state) {
        const auto t0 = BenchClock::now();
        NoiseGenerator::EvaluateBatch(m, p.x.data(), p.y.data(), p.z.data(), kPoints, 0.05f, v.data(), dx.data(),
                                      dy.data(), dz.data());
        benchmark::DoNotOptimize(v.data());
        // Makes the compiler treat the output arrays as observed, so their writes are finished
        // before t1 is read.
        benchmark::ClobberMemory();
        const auto t1 = BenchClock::now();
        baseline.Run();
        ours += t1 - t0;
        base += BenchClock::now() - t1;
    }
    ReportPair(state, ours, base);
    state.SetLabel(std::string(kMethodNames[m]) + " on " + NoiseGenerator::BatchTargetName());
}

#ifdef KORVATH_HAVE_LIBNOISE
// Libnoise alone, so here the framework's own time and item rate describe just that pass.
void LibnoisePerlin(benchmark::State& state) {
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(1);
    const Points& p = P();
    double sink = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kPoints; i++) sink += perlin.GetValue(p.x[i] * 0.05, p.y[i] * 0.05, p.z[i] * 0.05);
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(LibnoisePerlin)->Name("Noise/libnoise_Perlin3D_1octave");
#endif

// Both ends are included, giving eight rows; a higher argument would index past kMethodNames.
BENCHMARK(Scalar)->Name("NoiseScalar")->DenseRange(0, 7);
BENCHMARK(Batch)->Name("NoiseBatch")->DenseRange(0, 7);


}  // namespace
