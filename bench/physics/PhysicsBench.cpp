// Stepping free bodies through the engine components against raw Bullet stepping the same
// bodies, and the cost of the trigger bookkeeping relative to the physics step.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr float kSpacing = 4.0f;

// The same layout for both sides: a square grid, one velocity for all (no body ever meets
// another), and a different spin for each.
Vector3 GridPosition(int i, int n) {
    int side = 1;
    while (side * side < n) ++side;
    return {static_cast<float>(i % side) * kSpacing, 100.0f, static_cast<float>(i / side) * kSpacing};
}
const Vector3 kVelocity{3.0f, 1.0f, -2.0f};
Vector3 Spin(int i) { return {0.1f * static_cast<float>(i % 7), 0.2f, -0.05f * static_cast<float>(i % 5)}; }

// The engine side: spheres with Rigidbody + SphereCollider, stepped through the subsystem hooks
// the engine calls in each fixed step (sync, forces, Bullet step, write-back, triggers).
struct OurScene {
    Engine engine{EngineOptions{}};
    PhysicsWorld* world;
    explicit OurScene(int n) {
        for (int i = 0; i < n; ++i) {
            auto* o = GameObject::Create("Ball");
            o->transform()->SetPosition(GridPosition(i, n));
            o->AddComponent<SphereCollider>();
            auto* rb = o->AddComponent<Rigidbody>();
            rb->SetUseGravity(false);
            rb->SetAngularDrag(0);
            rb->SetVelocity(kVelocity);
            rb->SetAngularVelocity(Spin(i));
        }
        world = &engine.GetSubsystem<PhysicsWorld>();
        Step();  // builds the bodies
    }
    void Step() {
        world->PhysicsStep(kDt);
        world->AfterPhysicsStep();
    }
};

// Raw Bullet: the same bodies and settings, nothing around them.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape sphere{0.5f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    explicit RawScene(int n) {
        world.setGravity(btVector3(0, 0, 0));
        btVector3 inertia;
        sphere.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < n; ++i) {
            btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &sphere, inertia);
            Vector3 p = GridPosition(i, n);
            ci.m_startWorldTransform.setIdentity();
            ci.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            auto b = std::make_unique<btRigidBody>(ci);
            b->forceActivationState(DISABLE_DEACTIVATION);
            b->setLinearVelocity(btVector3(kVelocity.x, kVelocity.y, kVelocity.z));
            Vector3 s = Spin(i);
            b->setAngularVelocity(btVector3(s.x, s.y, s.z));
            world.addRigidBody(b.get());
            bodies.push_back(std::move(b));
        }
        Step();
    }
    ~RawScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void Step() { world.stepSimulation(kDt, 0, kDt); }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One round: both scenes built afresh, then stepped in turns of kBlock steps, the side built
// first going first in each turn; the median turn of each side, per step. The order stays the
// same within a round, so every turn of either side starts right after a turn of the other (in
// the caches the other left): with the order swapped from turn to turn, half of each side's
// turns would follow its own, and the medians would fall anywhere between the two kinds.
struct Round {
    double oursNs = 0, rawNs = 0;
};

Round RunRound(int n, int turns, bool oursFirst) {
    constexpr int kBlock = 5;
    using clock = std::chrono::steady_clock;
    std::unique_ptr<OurScene> ours;
    std::unique_ptr<RawScene> raw;
    if (oursFirst) ours = std::make_unique<OurScene>(n);
    raw = std::make_unique<RawScene>(n);
    if (!oursFirst) ours = std::make_unique<OurScene>(n);
    for (int i = 0; i < kBlock; ++i) ours->Step(), raw->Step();  // the first steps' page faults and caches
    std::vector<double> oursNs, rawNs;
    auto timed = [&](auto& scene, std::vector<double>& out) {
        const auto t0 = clock::now();
        for (int i = 0; i < kBlock; ++i) scene.Step();
        out.push_back(std::chrono::duration<double, std::nano>(clock::now() - t0).count() / kBlock);
    };
    for (int turn = 0; turn < turns; ++turn) {
        if (oursFirst) {
            timed(*ours, oursNs);
            timed(*raw, rawNs);
        } else {
            timed(*raw, rawNs);
            timed(*ours, oursNs);
        }
    }
    return {Median(oursNs), Median(rawNs)};
}

// Both worlds step the same bodies in alternating turns, so a busy machine slows both alike.
// Where the heap puts a scene's thousands of objects moves either side's step by several per
// cent from one build to the next, so the row builds both scenes afresh for each of its rounds
// (which one is built and goes first alternates) and reports the medians over the rounds: of
// each side's time, and of the rounds' own ratios (with their range).
void FreeBodies(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Debug::SetConsoleLevel("warning");
    const int rounds = 9;
    const int turns = n >= 10000 ? 12 : 60;  // 60 or 300 timed steps per round and side
    std::vector<double> oursNs, rawNs, ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const Round r = RunRound(n, turns, round % 2 == 0);
            oursNs.push_back(r.oursNs);
            rawNs.push_back(r.rawNs);
            ratios.push_back(r.oursNs / r.rawNs);
        }
    }
    state.counters["ours_ns"] = Median(oursNs);
    state.counters["baseline_ns"] = Median(rawNs);
    state.counters["ours_ns_per_body"] = Median(oursNs) / n;
    state.counters["round_ratio_median"] = Median(ratios);
    state.counters["round_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["round_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

// 500 bodies streaming through 50 trigger boxes; reports the bookkeeping time per step as
// ours_ns against the step itself as baseline_ns (the ratio is the share of the step).
void TriggerBookkeeping(benchmark::State& state) {
    Debug::SetConsoleLevel("warning");
    Engine e{EngineOptions{}};
    std::vector<Rigidbody*> bodies;
    for (int t = 0; t < 50; ++t) {
        auto* z = GameObject::Create("Zone");
        z->transform()->SetPosition({static_cast<float>(t % 10) * 10.0f, 0, static_cast<float>(t / 10) * 10.0f});
        z->AddComponent<BoxCollider>([](BoxCollider& b) {
            b.SetSize({4, 4, 4});
            b.SetIsTrigger(true);
        });
    }
    for (int i = 0; i < 500; ++i) {
        auto* o = GameObject::Create("Mover");
        o->transform()->SetPosition({static_cast<float>(i % 50) * 2.0f - 5.0f,
                                     static_cast<float>((i / 50) % 2) * 1.5f - 0.75f,
                                     static_cast<float>(i / 100) * 10.0f});
        o->AddComponent<SphereCollider>([](SphereCollider& s) { s.SetRadius(0.3f); });
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetVelocity({(i % 2) ? 8.0f : -8.0f, 0, 0});
        bodies.push_back(rb);
    }
    // Bodies collide only with each other; keep them apart by layer so only triggers matter.
    for (auto* rb : bodies) rb->gameObject()->layer = 1;
    Physics::IgnoreLayerCollision(1, 1);
    PhysicsWorld& w = e.GetSubsystem<PhysicsWorld>();
    w.PhysicsStep(kDt);
    w.AfterPhysicsStep();
    double stepNs = 0, triggerNs = 0;
    int64_t steps = 0, overlaps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        w.PhysicsStep(kDt);
        auto t1 = std::chrono::steady_clock::now();
        w.AfterPhysicsStep();
        auto t2 = std::chrono::steady_clock::now();
        stepNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        triggerNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        overlaps += w.OverlapCount();
        if (++steps % 60 == 0)  // back and forth across the zones
            for (auto* rb : bodies) rb->SetVelocity(rb->velocity() * -1.0f);
    }
    state.counters["ours_ns"] = triggerNs / static_cast<double>(steps);
    state.counters["baseline_ns"] = stepNs / static_cast<double>(steps);
    state.counters["overlaps_per_step"] = static_cast<double>(overlaps) / static_cast<double>(steps);
}

}  // namespace

BENCHMARK(FreeBodies)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeBodies)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TriggerBookkeeping)->Name("TriggerBookkeeping/500bodies_50triggers")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
