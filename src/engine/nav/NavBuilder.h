#pragma once
// Recast tile building: pure functions over triangle soup, no engine objects, so they run on
// worker threads.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Geometry.h"
#include "engine/nav/NavMesh.h"

namespace engine {

/// World-space scenery triangles, each already facing up where it is walkable.
struct NavGeometry {
    std::vector<float> verts;  ///< x, y, z per vertex
    std::vector<int> tris;     ///< three vertex indices per triangle
    int TriangleCount() const { return static_cast<int>(tris.size() / 3); }
    void AddTriangle(Vector3 a, Vector3 b, Vector3 c);
    /// Adds the triangle, flipped so that its normal points up (scenery is used two-sided).
    void AddUpward(Vector3 a, Vector3 b, Vector3 c);
};

/// One built tile: Detour data owned by the caller until handed to dtNavMesh (which frees it).
struct NavTileData {
    int tx = 0, ty = 0;
    unsigned char* data = nullptr;
    int size = 0;
};

struct NavTileLayout {
    Vector3 origin;       ///< world min corner of tile (0, 0)
    float tileWorld = 0;  ///< tile edge in metres
    int tilesX = 0, tilesZ = 0;
    Bounds area;
};

/// The tile grid covering `area` with the given settings.
NavTileLayout MakeLayout(const Bounds& area, const NavMeshBuildSettings& s);
/// Checks settings; returns an error text or empty.
const char* ValidateSettings(const NavMeshBuildSettings& s);
/// Builds the tiles [x0..x1] × [z0..z1] (inclusive) of the layout from `geo`, in parallel.
/// Tiles without walkable area are left out. Frees nothing it returns. `parallel` false builds
/// the tiles one after another (for comparison).
std::vector<NavTileData> BuildTiles(const NavGeometry& geo, const NavMeshBuildSettings& s, const NavTileLayout& layout,
                                    int x0, int z0, int x1, int z1, bool parallel = true);

}  // namespace engine
