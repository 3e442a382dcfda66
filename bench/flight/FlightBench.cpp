// Guidance laws per call against the bare arithmetic they contain, and a flock of guided bodies
// per physics step against the same bodies stepped by physics alone. Allocations are counted by
// a replaced global operator new (reported per step as counters).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "flight/MissileSupervisor.h"
#include "flight/PathFollowLaw.h"
#include "flight/ProportionalNavigation.h"
#include "flight/ProportionalNavigationLaw.h"

namespace {
std::atomic<uint64_t> gAllocations{0};
}

// The replacements below pair malloc with free by design; GCC cannot see that across the
// replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using engine::GameObject;
using engine::Quaternion;
using engine::Rigidbody;
using engine::Vector3;
using namespace Orvane::Steerwise;

namespace {

struct Kin {
    Vector3 pm, vm, pt, vt;
};

std::vector<Kin> RandomStates(int n) {
    engine::RandomGenerator g(7);
    auto r = [&](float a, float b) { return g.RangeFloat(a, b); };
    std::vector<Kin> s(static_cast<size_t>(n));
    for (auto& k : s) {
        k.pm = {r(-100, 100), r(0, 100), r(-100, 100)};
        k.vm = {r(-50, 50), r(-10, 10), r(20, 80)};
        k.pt = {r(-500, 500), r(0, 200), r(300, 900)};
        k.vt = {r(-30, 30), r(-5, 5), r(-30, 30)};
    }
    return s;
}

// ---- proportional navigation ----

void PNCommand_ours(benchmark::State& state) {
    auto states = RandomStates(1024);
    size_t i = 0;
    for (auto _ : state) {
        const Kin& k = states[i++ & 1023];
        benchmark::DoNotOptimize(ProportionalNavigationCommand(k.pm, k.vm, k.pt, k.vt, 4.0f, true, 100.0f));
    }
}

// The formula alone: no degenerate-case tests, no cap.
void PNCommand_baseline(benchmark::State& state) {
    auto states = RandomStates(1024);
    size_t i = 0;
    for (auto _ : state) {
        const Kin& k = states[i++ & 1023];
        Vector3 r = k.pt - k.pm, vr = k.vt - k.vm;
        Vector3 omega = Vector3::Cross(r, vr) / r.SqrMagnitude();
        Vector3 a = Vector3::Cross(omega, k.vm / k.vm.Magnitude()) * (4.0f * vr.Magnitude());
        benchmark::DoNotOptimize(a);
    }
}

// The component law's GetCommand with its estimator, transform and body reads, against the
// kernel fed from plain memory.
void PNGetCommand_ours(benchmark::State& state) {
    engine::Engine eng;
    eng.GetSubsystem<engine::PhysicsWorld>();
    GameObject* target = GameObject::Create("T");
    target->transform()->SetPosition({300, 20, 800});
    GameObject* m = GameObject::Create("M");
    auto* rb = m->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({5, 0, 60});
    MissileGuidance::GuidanceSettings s;
    s.m_target = target;
    auto g = MissileGuidance::GetNewInstance(m, &s);
    eng.Step();
    for (auto _ : state) benchmark::DoNotOptimize(g->GetCommand());
}

void PNGetCommand_baseline(benchmark::State& state) { PNCommand_ours(state); }

// ---- path following ----

std::vector<Vector3> Square() { return {{0, 0, 0}, {200, 0, 0}, {200, 0, 200}, {0, 0, 200}}; }

// Body states spread along a looped square, each step starting from the segment it is on.
struct PathCase {
    Vector3 p, v;
    int seg;
};

std::vector<PathCase> PathStates(int n) {
    engine::RandomGenerator g(11);
    auto sq = Square();
    std::vector<PathCase> out(static_cast<size_t>(n));
    for (auto& c : out) {
        int seg = g.RangeInt(0, 4);
        Vector3 a = sq[static_cast<size_t>(seg)], b = sq[static_cast<size_t>((seg + 1) % 4)];
        float t = g.RangeFloat(0, 1);
        c.p = a + (b - a) * t + Vector3{g.RangeFloat(-10, 10), g.RangeFloat(-3, 3), g.RangeFloat(-10, 10)};
        c.v = (b - a).Normalized() * 50.0f + Vector3{g.RangeFloat(-5, 5), 0, g.RangeFloat(-5, 5)};
        c.seg = seg;
    }
    return out;
}

void PathCommand_ours(benchmark::State& state) {
    auto sq = Square();
    auto cases = PathStates(1024);
    PathFollowParams p;
    p.m_loopPath = true;
    PathFollowState st;
    auto pos = [&](int i, Vector3& out) {
        out = sq[static_cast<size_t>(i)];
        return true;
    };
    size_t i = 0;
    for (auto _ : state) {
        const PathCase& c = cases[i++ & 1023];
        st.m_lastWaypoint = c.seg;
        benchmark::DoNotOptimize(PathFollowCommand(4, pos, c.p, c.v, p, st));
    }
}

// The lateral command toward an aim point on a known segment: no segment tracking, no turn-in.
void PathCommand_baseline(benchmark::State& state) {
    auto sq = Square();
    auto cases = PathStates(1024);
    size_t i = 0;
    for (auto _ : state) {
        const PathCase& c = cases[i++ & 1023];
        Vector3 a = sq[static_cast<size_t>(c.seg)], b = sq[static_cast<size_t>((c.seg + 1) % 4)];
        Vector3 d = b - a;
        Vector3 foot = a + d * (Vector3::Dot(c.p - a, d) / d.SqrMagnitude());
        float s = c.v.Magnitude();
        Vector3 r = foot + d.Normalized() * std::max(s * s / 100.0f, s * 0.5f) - c.p;
        float dist = r.Magnitude();
        Vector3 l = r / dist;
        benchmark::DoNotOptimize(Vector3::Cross(c.v, Vector3::Cross(l, c.v)) * (4.0f / dist));
    }
}

// ---- a flock of guided bodies per physics step ----

// Bodies on a grid 20 units apart flying +z; guided ones home on their own far-off targets
// (5 km ahead, all offset the same way), so they fly on parallel courses, no two bodies ever
// touch and both runs see the same
// broadphase. Frames are one fixed step long, so each engine step is one physics step.
void BuildBodies(int n, bool guided) {
    int side = 1;
    while (side * side < n) ++side;
    for (int i = 0; i < n; ++i) {
        Vector3 p{static_cast<float>(i % side) * 20.0f, 100.0f, static_cast<float>(i / side) * 20.0f};
        GameObject* body = GameObject::Create("Body");
        body->transform()->SetPosition(p);
        auto* rb = body->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetAngularDrag(0);
        rb->SetVelocity({0, 0, 50});
        body->AddComponent<engine::SphereCollider>();
        if (!guided) continue;
        GameObject* target = GameObject::Create("Target");
        target->transform()->SetPosition(p + Vector3{300.0f, 0, 5000});
        body->AddComponent<MissileSupervisor>([&](MissileSupervisor& s) {
            s.m_guidanceSettings.m_target = target;
            s.m_launchType = MissileSupervisor::LaunchType::NONE;
            s.m_launchSpeed = 50;
        });
    }
}

// Per-step time of one freshly built scene: 10 steps to launch and settle, then `steps` timed.
struct FlockRun {
    double nsPerStep = 0;
    double allocsPerStep = 0;
};

FlockRun RunFlock(int n, bool guided, int steps) {
    engine::EngineOptions opt;
    opt.frameTime = 0.02f;
    engine::Engine eng(opt);
    eng.GetSubsystem<engine::PhysicsWorld>();
    eng.BeginSceneBuild();
    BuildBodies(n, guided);
    eng.EndSceneBuild();
    for (int i = 0; i < 10; ++i) eng.Step();
    uint64_t a0 = gAllocations.load(std::memory_order_relaxed);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) eng.Step();
    auto t1 = std::chrono::steady_clock::now();
    uint64_t a1 = gAllocations.load(std::memory_order_relaxed);
    FlockRun r;
    r.nsPerStep = std::chrono::duration<double, std::nano>(t1 - t0).count() / steps;
    r.allocsPerStep = static_cast<double>(a1 - a0) / steps;
    return r;
}

// Guided bodies against the same bodies stepped by physics alone, in alternating rounds so that
// load on the machine falls on both, each round starting with the other kind so that a drift of
// the load does not favour one; the medians of the rounds are reported.
void FlockStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int steps = n >= 10000 ? 40 : 200;
    std::vector<double> ours, base;
    double allocsOurs = 0, allocsBase = 0;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            const bool guidedFirst = round % 2 == 0;
            FlockRun first = RunFlock(n, guidedFirst, steps);
            FlockRun second = RunFlock(n, !guidedFirst, steps);
            const FlockRun& o = guidedFirst ? first : second;
            const FlockRun& b = guidedFirst ? second : first;
            ours.push_back(o.nsPerStep);
            base.push_back(b.nsPerStep);
            allocsOurs = std::max(allocsOurs, o.allocsPerStep);
            allocsBase = std::max(allocsBase, b.allocsPerStep);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / base[i]);
    state.counters["round_ratio_median"] = median(ratios);
    state.counters["ours_ns"] = median(ours);
    state.counters["baseline_ns"] = median(base);
    state.counters["ours_ns_per_body"] = median(ours) / n;
    state.counters["baseline_ns_per_body"] = median(base) / n;
    state.counters["allocs_per_step_ours"] = allocsOurs;
    state.counters["allocs_per_step_baseline"] = allocsBase;
}

}  // namespace

BENCHMARK(PNCommand_ours)->Name("PNCommand/ours");
BENCHMARK(PNCommand_baseline)->Name("PNCommand/baseline");
BENCHMARK(PNGetCommand_ours)->Name("PNGetCommand/ours");
BENCHMARK(PNGetCommand_baseline)->Name("PNGetCommand/baseline");
BENCHMARK(PathCommand_ours)->Name("PathCommand/ours");
BENCHMARK(PathCommand_baseline)->Name("PathCommand/baseline");
BENCHMARK(FlockStep)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {
// One kind alone (guided = 1, physics only = 0), for profiling either side of the pair above.
void FlockOne(benchmark::State& state) {
    for (auto _ : state) {
        const FlockRun r = RunFlock(static_cast<int>(state.range(0)), state.range(1) != 0, 100);
        state.SetIterationTime(r.nsPerStep * 1e-9);  // the row's time is one step's
    }
}
}  // namespace
BENCHMARK(FlockOne)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

namespace {
// The library's own share: the supervisors' fixed-step work alone (no physics step between).
void FlockLibraryOnly(benchmark::State& state) {
    engine::EngineOptions opt;
    opt.frameTime = 0.02f;
    engine::Engine eng(opt);
    engine::PhysicsWorld& world = eng.GetSubsystem<engine::PhysicsWorld>();
    const int n = static_cast<int>(state.range(0));
    eng.BeginSceneBuild();
    BuildBodies(n, true);
    eng.EndSceneBuild();
    for (int i = 0; i < 10; ++i) eng.Step();
    std::vector<MissileSupervisor*> sups;
    for (GameObject* o : eng.LiveObjects())
        if (auto* s = o->GetComponent<MissileSupervisor>()) sups.push_back(s);
    // Without a physics step in between, the world's queue of bodies to step stays filled, so
    // the allocations counted here are the library's own.
    // The turns the supervisors hand to the world's preparations are the library's work too,
    // so each pass ends by running them, as the physics step would.
    for (MissileSupervisor* s : sups) s->FixedUpdate();  // fills that queue once
    world.RunPreparations();
    uint64_t allocs = 0;
    for (auto _ : state) {
        uint64_t before = gAllocations.load(std::memory_order_relaxed);
        for (MissileSupervisor* s : sups) s->FixedUpdate();
        world.RunPreparations();
        allocs += gAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["ns_per_body"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace
BENCHMARK(FlockLibraryOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
