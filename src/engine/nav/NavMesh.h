#pragma once
// The navigation mesh of the scene: built by Recast from the static scenery (enabled, solid
// colliders without a rigid body and not on a navigation agent, and terrain heightfields)
// inside an area, queried through Detour. Spheres and capsules count as their bounding boxes.
#include <cstdint>
#include <vector>

#include "engine/math/Geometry.h"

namespace engine {

/// How the mesh is voxelised and which agent it is made for. Lengths in metres, angles in degrees.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;             ///< walkable area keeps this clearance from walls
    float agentHeight = 2.0f;             ///< minimum ceiling height
    float agentClimb = 0.4f;              ///< largest step an agent climbs
    float agentSlope = 45.0f;             ///< steepest walkable slope, 0..90
    float cellSize = 0.5f;                ///< horizontal voxel size (> 0)
    float cellHeight = 0.2f;              ///< vertical voxel size (> 0)
    int tileSize = 128;                   ///< tile edge in cells (16..1024); tiles build in parallel
    float minRegionArea = 8.0f;           ///< smallest island kept, in cells (side length)
    float mergeRegionArea = 20.0f;        ///< regions smaller than this merge, cells (side length)
    float maxEdgeLength = 12.0f;          ///< metres; 0 = unlimited
    float maxSimplificationError = 1.3f;  ///< cells
    float detailSampleDistance = 6.0f;    ///< cells; < 0.9 disables the height detail
    float detailSampleMaxError = 1.0f;    ///< cell heights
    int layerMask = ~0;                   ///< physics layers whose colliders count as scenery
};

struct NavMeshHit {
    Vector3 position;  ///< the point on the mesh
    Vector3 normal{0, 1, 0};
    float distance = 0.0f;  ///< from the queried point
    bool hit = false;
};

class NavMesh {
public:
    static constexpr int AllAreas = ~0;

    /// The nearest point on any area of the mesh within maxDistance of `source`; false (and
    /// hit.hit false) when there is none or no mesh. The mesh has one walkable area, so the
    /// mask is accepted for callers but selects nothing.
    static bool SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask = AllAreas);
    /// Builds the mesh for `area` now, replacing the current one. An area with no scenery gives
    /// an empty mesh (returns true; every query then finds nothing). False on bad settings.
    static bool Build(const Bounds& area, const NavMeshBuildSettings& settings = {});
    /// Collects the scenery now and builds on a worker thread; the mesh replaces the current
    /// one at the start of a later frame. A newer request supersedes an unfinished one.
    static void BuildAsync(const Bounds& area, const NavMeshBuildSettings& settings = {});
    static bool isBuilding();
    /// Blocks until a background build has finished and installs it.
    static void WaitForBuild();
    /// Rebuilds the tiles that overlap `area` from the scenery as it is now (after terrain tiles
    /// changed). Needs a mesh built before; returns false without one.
    static bool Rebuild(const Bounds& area);
    /// Removes the mesh; agents stop.
    static void Clear();
    static bool HasMesh();
    static int TileCount();
    static int PolygonCount();
    /// The corner points of the shortest path from `from` to `to` (both snapped to the mesh within a
    /// few metres). False when either end is off the mesh; a partial path ends at the nearest
    /// reachable point.
    static bool CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners);
};

}  // namespace engine
