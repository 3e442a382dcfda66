// A headless autoplay level, frame by frame: main-thread CPU time of each whole frame against
// the physics step (Bullet stepping plus the trigger search) of the same frame, the same bodies,
// measured in the same run. And the soak: 100 levels back to back with scene reloads, resident
// memory after level 10 against after level 100.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/SceneManager.h"
#include "engine/core/Core.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/SettingsStore.h"
#include "flight/ThrustControl.h"
#include "level/LevelRuns.h"
#include "profile/GameManager.h"
#include "profile/Profile.h"
#include "scenes/Scenes.h"

using namespace engine;

namespace {

int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Brackets the physics step of every fixed step: the first hook of the phase starts the clock,
// the last stops it (the physics world's own hook runs between them).
struct PhysicsClock {
    int64_t started = 0;
    int64_t frameNs = 0;
};
PhysicsClock g_clock;
class PhysicsStart final : public Subsystem {
public:
    // Placed with input (which has no physics hook): before the physics world's step.
    FrameOrder Order() const override { return FrameOrder::Input; }
    void PhysicsStep(float) override { g_clock.started = ThreadCpuNs(); }
};
class PhysicsEnd final : public Subsystem {
public:
    // Placed with navigation (which has no physics hook): after the physics world's step.
    FrameOrder Order() const override { return FrameOrder::Navigation; }
    void PhysicsStep(float) override { g_clock.frameNs += ThreadCpuNs() - g_clock.started; }
};

void Quiet(const std::string&) {}

struct Run {
    std::vector<double> frameNs, physicsNs;
    std::vector<int> bodies;
    std::vector<long> rssKbAfterLevel;  // index = levels finished
};

long ResidentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

/// Plays `levels` autoplay levels from a fresh profile and records every frame.
Run Play(int levels, uint64_t seed, bool recordFrames, int gun = 0) {
    Run run;
    korvath::LevelRuns::Reset();
    korvath::LevelRuns::SetSink(&Quiet);
    korvath::LevelRuns::SetLimit(levels);
    EngineOptions o;
    o.seed = seed;
    Engine eng(o);
    eng.GetSubsystem<PhysicsStart>();
    eng.GetSubsystem<PhysicsEnd>();
    Prefs::UseInMemory();
    Orvane::Steerwise::ThrustControl::SetSpeedRule(&korvath::profile::CurrentMotorSpeed);
    korvath::GameManager::SetCurrentGun(gun);
    korvath::GameManager::SetCurrentMap(0);
    Application::SetAutoplay(true);
    korvath::RegisterAllScenes();
    SceneManager::LoadSceneNow("GameScene");
    int seenLevels = 0;
    run.rssKbAfterLevel.push_back(ResidentKb());
    while (!eng.quitRequested() && eng.clock().time < 60.0 * 60.0 * 3) {
        g_clock.frameNs = 0;
        const int64_t t0 = ThreadCpuNs();
        eng.Step();
        const int64_t t1 = ThreadCpuNs();
        if (recordFrames) {
            auto* world = eng.FindSubsystem<PhysicsWorld>();
            run.frameNs.push_back(static_cast<double>(t1 - t0));
            run.physicsNs.push_back(
                static_cast<double>(g_clock.frameNs + (world ? world->lastTriggerNanoseconds() : 0)));
            run.bodies.push_back(world ? world->BodyCount() : 0);
        }
        if (korvath::LevelRuns::finished() != seenLevels) {
            seenLevels = korvath::LevelRuns::finished();
            run.rssKbAfterLevel.push_back(ResidentKb());
        }
    }
    Application::SetAutoplay(false);
    korvath::LevelRuns::Reset();
    return run;
}

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

const Run& LevelFrames() {
    // Three levels from a fresh profile: a few thousand frames of every phase of a level
    // (waves arriving, fights, the end panel, the reload into the next level).
    static Run run = Play(3, 1, true);
    return run;
}

const Run& CannonFrames() {
    // The rapid-fire gun: a round (a rigid body) every physics step while the trigger is held.
    static Run run = Play(3, 1, true, 2);
    return run;
}

void Report(benchmark::State& state, double ours, double base, const Run& run) {
    state.counters["ours_ns"] = ours;
    state.counters["baseline_ns"] = base;
    state.counters["frames"] = static_cast<double>(run.frameNs.size());
    double bodies = 0;
    int maxBodies = 0;
    for (int b : run.bodies) {
        bodies += b;
        maxBodies = std::max(maxBodies, b);
    }
    state.counters["bodies_mean"] = run.bodies.empty() ? 0 : bodies / static_cast<double>(run.bodies.size());
    state.counters["bodies_max"] = maxBodies;
    std::fprintf(stderr, "%zu frames, live rigid bodies mean %.1f, max %d\n", run.frameNs.size(),
                 run.bodies.empty() ? 0.0 : bodies / static_cast<double>(run.bodies.size()), maxBodies);
}

void LevelFrameMean(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LevelFrames().frameNs.data());
    const Run& r = LevelFrames();
    Report(state, Mean(r.frameNs), Mean(r.physicsNs), r);
}
void LevelFrameP99(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LevelFrames().frameNs.data());
    const Run& r = LevelFrames();
    Report(state, Percentile(r.frameNs, 0.99), Percentile(r.physicsNs, 0.99), r);
}

void CannonFrameMean(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CannonFrames().frameNs.data());
    const Run& r = CannonFrames();
    Report(state, Mean(r.frameNs), Mean(r.physicsNs), r);
}
void CannonFrameP99(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CannonFrames().frameNs.data());
    const Run& r = CannonFrames();
    Report(state, Percentile(r.frameNs, 0.99), Percentile(r.physicsNs, 0.99), r);
}

const Run& Soak() {
    static Run run = Play(100, 5, false);
    return run;
}

void LevelSoak(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Soak().rssKbAfterLevel.data());
    const Run& run = Soak();
    const auto& rss = run.rssKbAfterLevel;
    const double at10 = rss.size() > 10 ? static_cast<double>(rss[10]) : 0;
    const double at100 = rss.size() > 100 ? static_cast<double>(rss[100]) : static_cast<double>(rss.back());
    // Reported as kB in the ns columns: the ratio is the growth from level 10 to level 100.
    state.counters["ours_ns"] = at100;
    state.counters["baseline_ns"] = at10;
    state.counters["levels"] = static_cast<double>(rss.size() - 1);
    state.counters["rss_kb_level_10"] = at10;
    state.counters["rss_kb_level_100"] = at100;
    std::string steps;
    for (size_t i = 10; i < rss.size(); i += 10) steps += " " + std::to_string(rss[i]);
    std::fprintf(stderr, "soak: resident kB every 10 levels:%s\n", steps.c_str());
    std::fprintf(stderr, "soak: %zu levels, resident %.0f kB after level 10, %.0f kB after level 100 (%+.2f %%)\n",
                 rss.size() - 1, at10, at100, at10 > 0 ? (at100 / at10 - 1) * 100 : 0.0);
}

}  // namespace

// The runs are played once and kept; the timed loop only reads them back.
BENCHMARK(LevelFrameMean)->Name("LevelFrame/mean");
BENCHMARK(LevelFrameP99)->Name("LevelFrame/p99");
BENCHMARK(CannonFrameMean)->Name("LevelFrameCannon/mean");
BENCHMARK(CannonFrameP99)->Name("LevelFrameCannon/p99");
BENCHMARK(LevelSoak)->Name("LevelSoak/rss_kb_100_vs_10");

BENCHMARK_MAIN();
