#pragma once
// The engine side of navigation: the Detour mesh, its query object, the crowd that moves the
// agents, and the background builds. Game code uses NavMesh and NavMeshAgent.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/nav/NavBuilder.h"
#include "engine/nav/NavMesh.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;

namespace engine {

class NavMeshAgent;

class NavSystem final : public Subsystem {
public:
    NavSystem();
    ~NavSystem() override;
    FrameOrder Order() const override { return FrameOrder::Navigation; }
    void BeginFrame() override;
    void PostUpdate(float dt) override;
    void SceneUnloaded() override;

    bool Build(const Bounds& area, const NavMeshBuildSettings& s);
    void BuildAsync(const Bounds& area, const NavMeshBuildSettings& s);
    bool isBuilding() const { return job_ != nullptr; }
    void WaitForBuild();
    bool Rebuild(const Bounds& area);
    void Clear();
    bool HasMesh() const { return mesh_ != nullptr; }
    int TileCount() const;
    int PolygonCount() const;
    bool SamplePosition(Vector3 p, NavMeshHit& hit, float maxDistance) const;
    bool CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const;
    /// The scenery triangles in `area` (what Build would rasterise).
    static NavGeometry CollectGeometry(const Bounds& area, int layerMask);

    // ---- agents ----
    void Add(NavMeshAgent* a);
    void Remove(NavMeshAgent* a);
    bool SetDestination(NavMeshAgent* a, Vector3 target);
    void Stop(NavMeshAgent* a, bool stopped);
    void ResetPath(NavMeshAgent* a);
    bool Warp(NavMeshAgent* a, Vector3 p);
    void AgentParamsChanged(NavMeshAgent* a);
    /// The Detour objects, for benchmarks comparing against them.
    dtNavMesh* detourMesh() const { return mesh_; }
    /// Steps the crowd by dt seconds and moves the agents' transforms (PostUpdate does this).
    void UpdateCrowd(float dt);

private:
    /// Frees the crowd, query and mesh and detaches every agent from the crowd.
    void ReleaseDetour();
    struct Job;
    void Install(const NavTileLayout& layout, const NavMeshBuildSettings& s, std::vector<NavTileData> tiles);
    void AddTiles(std::vector<NavTileData>& tiles);
    void PlaceAgent(NavMeshAgent* a);
    void RemoveFromCrowd(NavMeshAgent* a);
    void ResetCrowd(int capacity);
    bool FindNearest(Vector3 p, Vector3 halfExtents, uint64_t& ref, Vector3& nearest) const;

    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    int crowdCapacity_ = 0;
    NavTileLayout layout_;
    NavMeshBuildSettings settings_;
    std::vector<NavMeshAgent*> agents_;  // registration order
    std::unique_ptr<Job> job_;
};

}  // namespace engine
