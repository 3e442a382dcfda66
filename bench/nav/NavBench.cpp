// Navigation: building the mesh of a 1 km × 1 km terrain, and one crowd update of 100 agents
// through NavMeshAgent against raw DetourCrowd moving the same agents on the same mesh.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/Core.h"
#include "engine/nav/NavBuilder.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

// Rolling hills: a few sines, up to ~25 m high, gentle enough to be mostly walkable.
GameObject* Hills(float size, int resolution) {
    auto* g = GameObject::Create("Terrain");
    // The samples run from 0 to size along both axes, so moving the object back by half of it
    // centres the hills on the origin, around which Start() spreads the agents.
    g->transform()->SetPosition({-size / 2, 0, -size / 2});
    std::vector<float> h(static_cast<size_t>(resolution) * resolution);
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x) {
            // Dividing by resolution - 1 puts the first sample at 0 and the last exactly at size:
            // 401 samples over 400 units lie 1 unit apart.
            float fx = static_cast<float>(x) / static_cast<float>(resolution - 1) * size;
            float fz = static_cast<float>(z) / static_cast<float>(resolution - 1) * size;
            // The sines add at most 0.2 + 0.05 to either side of 0.5, so each sample stays between
            // 0.25 and 0.75.
            float v =
                0.5f + 0.2f * std::sin(fx * 0.013f) * std::cos(fz * 0.011f) + 0.05f * std::sin(fx * 0.07f + fz * 0.05f);
            h[static_cast<size_t>(z) * resolution + x] = v;
        }
    g->AddComponent<HeightfieldCollider>()->SetHeights(std::move(h), resolution, {size, 50, size});
    return g;
}

const Bounds kKm({0, 25, 0}, {1000, 60, 1000});

// Ours builds tiles in parallel (4 workers here, a shared machine); the baseline is the same
// Recast pipeline building one tile after another.
void MeshBuild(benchmark::State& state, bool parallel) {
    // The cap holds only while this object lives, so it has to stay a named local that spans the
    // whole timed loop.
    tbb::global_control workers(tbb::global_control::max_allowed_parallelism, 4);
    Debug::SetConsoleLevel("warning");
    Engine e{EngineOptions{}};
    Hills(1000, 1025);
    NavMeshBuildSettings s;  // the level's defaults: 0.5 m cells, 64 m tiles
    // Geometry and layout are prepared once, ahead of the loop, so the timing covers building and
    // freeing tiles but not collecting triangles.
    NavGeometry geo = NavSystem::CollectGeometry(kKm, s.layerMask);
    NavTileLayout layout = MakeLayout(kKm, s);
    int tiles = 0, polys = 0;
    for (auto _ : state) {
        auto built = BuildTiles(geo, s, layout, 0, 0, layout.tilesX - 1, layout.tilesZ - 1, parallel);
        tiles = static_cast<int>(built.size());
        // Starting again from zero makes the counter the total of one build rather than the sum
        // over the iterations.
        polys = 0;
        for (auto& t : built) {
            // Detour tile data begins with its dtMeshHeader, so the polygon count can be read
            // without adding the tile to a mesh; it must be read before the buffer is freed.
            polys += reinterpret_cast<const dtMeshHeader*>(t.data)->polyCount;
            dtFree(t.data);
        }
    }
    state.counters["tiles"] = tiles;
    state.counters["polygons"] = polys;
    state.counters["triangles_in"] = geo.TriangleCount();
}

constexpr int kAgents = 100;
constexpr float kFrame = 1.0f / 60.0f;

// Agents spread over the middle of the map, each driving to the mirror point and back.
Vector3 Start(int i) {
    // The angle grows by 0.731 rad per agent while the radius cycles through ten rings from 30 to
    // 138, inside the 400-unit map of CrowdUpdate. Agent 13 gets 9.503 rad on the ring of radius
    // 66. The result depends on i alone, so both crowds get identical starts and targets.
    float a = static_cast<float>(i) * 0.731f;
    float r = 30.0f + static_cast<float>(i % 10) * 12.0f;
    return {std::cos(a) * r, 0, std::sin(a) * r};
}

// Ours: NavMeshAgent components moved by the engine's navigation service.
struct OurCrowd {
    NavSystem* nav;
    std::vector<NavMeshAgent*> agents;
    int64_t frames = 0;
    explicit OurCrowd(NavSystem& n) : nav(&n) {
        for (int i = 0; i < kAgents; ++i) {
            NavMeshHit hit;
            // Start() leaves y at 0, so the point is first moved onto the mesh, which must already
            // be built.
            NavMesh::SamplePosition(Start(i), hit, 100.0f);
            auto* o = GameObject::Create("Tank");
            o->transform()->SetPosition(hit.position);
            auto* a = o->AddComponent<NavMeshAgent>();
            a->SetDestination(Start(i) * -1.0f);
            agents.push_back(a);
        }
    }
    void Frame() {
        nav->UpdateCrowd(kFrame);
        // Every 600 frames, 10 s of simulated time, agents without a path are sent off again;
        // those still driving keep their target. The constructor sent them to the mirror point, so
        // frame 600 (600 / 600 = 1, odd) picks the start and frame 1200 the mirror point again.
        if (++frames % 600 == 0)
            for (int i = 0; i < kAgents; ++i)
                if (!agents[static_cast<size_t>(i)]->hasPath())
                    agents[static_cast<size_t>(i)]->SetDestination((frames / 600) % 2 ? Start(i) : Start(i) * -1.0f);
    }
    // Mean horizontal distance from the starting points. Set beside the same figure from RawCrowd,
    // it shows whether both crowds covered similar ground.
    double MeanOffset() const {
        double d = 0;
        for (int i = 0; i < kAgents; ++i) {
            Vector3 p = agents[static_cast<size_t>(i)]->transform()->position();
            d += std::hypot(p.x - Start(i).x, p.z - Start(i).z);
        }
        return d / kAgents;
    }
};

// Baseline: a raw DetourCrowd on the same mesh with the same agent parameters and targets.
struct RawCrowd {
    // Owned here and freed in the destructor, so a RawCrowd must not be copied: two copies would
    // free the same crowd.
    dtCrowd* crowd = dtAllocCrowd();
    int64_t frames = 0;
    explicit RawCrowd(dtNavMesh* mesh) {
        crowd->init(kAgents * 2, 1.0f, mesh);
        // init() fills the avoidance profiles with defaults, so it has to come first. Profile 0 is
        // copied, changed in three fields and written back, keeping its other defaults.
        dtObstacleAvoidanceParams oa = *crowd->getObstacleAvoidanceParams(0);
        oa.adaptiveDivs = 7;
        oa.adaptiveRings = 2;
        oa.adaptiveDepth = 3;
        crowd->setObstacleAvoidanceParams(0, &oa);
        for (int i = 0; i < kAgents; ++i) {
            NavMeshHit hit;
            NavMesh::SamplePosition(Start(i), hit, 100.0f);
            // Zero-initialising leaves the obstacle avoidance type and query filter type at 0,
            // which selects the profile adjusted above and the filter that Target() uses.
            dtCrowdAgentParams p{};
            p.radius = 0.5f;
            p.height = 2.0f;
            p.maxAcceleration = 8.0f;
            p.maxSpeed = 3.5f;
            p.collisionQueryRange = 6.0f;
            p.pathOptimizationRange = 15.0f;
            p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                            DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
            p.separationWeight = 2.0f;
            const float pos[3] = {hit.position.x, hit.position.y, hit.position.z};
            crowd->addAgent(pos, &p);
            // The loop index serves as the agent index because a new crowd fills its slots in
            // order and has room for twice kAgents.
            Target(i, Start(i) * -1.0f);
        }
    }
    ~RawCrowd() { dtFreeCrowd(crowd); }
    void Target(int idx, Vector3 p) {
        NavMeshHit hit;
        NavMesh::SamplePosition(p, hit, 100.0f);
        const float c[3] = {hit.position.x, hit.position.y, hit.position.z}, ext[3] = {2, 4, 2};
        float np[3];
        dtPolyRef ref = 0;
        // A move request needs a polygon reference as well as a point. The search box reaches 2
        // units sideways and 4 up and down from the sampled point; if it finds no polygon, ref
        // stays 0 and the request is refused.
        crowd->getNavMeshQuery()->findNearestPoly(c, ext, crowd->getFilter(0), &ref, np);
        crowd->requestMoveTarget(idx, ref, np);
    }
    void Frame() {
        crowd->update(kFrame, nullptr);
        if (++frames % 600 == 0)
            for (int i = 0; i < kAgents; ++i) {
                const dtCrowdAgent* ag = crowd->getAgent(i);
                float dx = ag->npos[0] - ag->targetPos[0], dz = ag->npos[2] - ag->targetPos[2];
                // Arrival is tested on squared horizontal distance, so 0.25 means within 0.5
                // units. Offsets of 0.3 and 0.3 give 0.18 and a new target; 0.4 and 0.4 give 0.32
                // and the agent drives on.
                if (dx * dx + dz * dz < 0.25f) Target(i, (frames / 600) % 2 ? Start(i) : Start(i) * -1.0f);
            }
    }
    double MeanOffset() const {
        double d = 0;
        for (int i = 0; i < kAgents; ++i) {
            const dtCrowdAgent* ag = crowd->getAgent(i);
            d += std::hypot(ag->npos[0] - Start(i).x, ag->npos[2] - Start(i).z);
        }
        return d / kAgents;
    }
};

double Median(std::vector<double> v) {
    // The vector is taken by value, so sorting leaves the caller's samples in order. An even count
    // yields the upper middle value: {4, 1, 3, 2} gives 3.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Both crowds take turns in blocks of 10 frames over the same 50 s (3000 frames each), so they
// see the same mix of path planning and driving and the same machine load.
void CrowdUpdate(benchmark::State& state) {
    Debug::SetConsoleLevel("warning");
    Engine e{EngineOptions{}};
    Hills(400, 401);
    // The hills must exist before the build, and the mesh before either crowd, since both
    // constructors sample it.
    NavMesh::Build(Bounds({0, 25, 0}, {400, 60, 400}));
    NavSystem& nav = e.GetSubsystem<NavSystem>();
    OurCrowd ours(nav);
    // Declared after the engine, so it is destroyed first, while the mesh it points to still
    // exists.
    RawCrowd raw(nav.detourMesh());
    std::vector<double> oursNs, rawNs;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < 10; ++i) ours.Frame();
        auto t1 = clock::now();
        for (int i = 0; i < 10; ++i) raw.Frame();
        auto t2 = clock::now();
        // Each sample is the average frame of one block. Only 5 of the 300 blocks contain a
        // retargeting frame, so those hardly shift the median.
        oursNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / 10);
        rawNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / 10);
    }
    state.counters["ours_ns"] = Median(oursNs);
    state.counters["baseline_ns"] = Median(rawNs);
    state.counters["ours_mean_offset_m"] = ours.MeanOffset();
    state.counters["baseline_mean_offset_m"] = raw.MeanOffset();
}

}  // namespace

BENCHMARK_CAPTURE(MeshBuild, ours, true)->Name("NavMeshBuild/ours/1km")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(MeshBuild, baseline, false)
    ->Name("NavMeshBuild/baseline/1km")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The fixed count sets the simulated time: 300 iterations of 10 frames make the 3000 frames per
// crowd, so the mean offsets are always taken at the same moment.
BENCHMARK(CrowdUpdate)->Name("CrowdUpdate/100agents")->Unit(benchmark::kMillisecond)->Iterations(300);

BENCHMARK_MAIN();
