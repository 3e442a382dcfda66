/*
 * Turns world-space triangles into Detour tile blobs. A caller checks its settings with
 * ValidateSettings, gets the grid from MakeLayout and passes both to BuildTiles, which sorts the
 * triangles into per-tile buckets and runs BuildOne on them, in parallel or in turn. BuildOne
 * takes a bucket through the Recast stages from voxels to polygons; its result has null data when
 * there is nothing to keep or a stage fails. The tasks share geometry, settings and layout
 * read-only and write separate result slots, so they need no lock.
 */
#include "engine/nav/NavBuilder.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {

void NavGeometry::AddTriangle(Vector3 a, Vector3 b, Vector3 c) {
    const int base = static_cast<int>(verts.size() / 3);
    for (const Vector3& v : {a, b, c}) {
        verts.push_back(v.x);
        verts.push_back(v.y);
        verts.push_back(v.z);
    }
    tris.push_back(base);
    tris.push_back(base + 1);
    tris.push_back(base + 2);
}

void NavGeometry::AddUpward(Vector3 a, Vector3 b, Vector3 c) {
    // Recast treats (b - a) × (c - a) as the face normal.
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (n.y < 0) std::swap(b, c);
    AddTriangle(a, b, c);
}

const char* ValidateSettings(const NavMeshBuildSettings& s) {
    // The comparisons are negated so that NaN fails them too; a plain cellSize <= 0 would let it
    // through. Later code divides by both sizes.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0)) return "cell size and cell height must be positive";
    if (!(s.agentRadius >= 0) || !(s.agentHeight > 0) || !(s.agentClimb >= 0))
        return "agent radius, height and climb must be positive";
    if (!(s.agentSlope >= 0 && s.agentSlope <= 90)) return "agent slope must be 0..90 degrees";
    if (s.tileSize < 16 || s.tileSize > 1024) return "tile size must be 16..1024 cells";
    return "";
}

NavTileLayout MakeLayout(const Bounds& area, const NavMeshBuildSettings& s) {
    NavTileLayout l;
    l.area = area;
    l.origin = area.Min();
    // With 128 cells of 0.5 a tile is 64 wide, so an area 100 wide needs ceil(1.56) = 2 tiles and
    // the last one reaches past it. An area without extent still gets one tile.
    l.tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    Vector3 size = area.Size();
    l.tilesX = std::max(1, static_cast<int>(std::ceil(size.x / l.tileWorld)));
    l.tilesZ = std::max(1, static_cast<int>(std::ceil(size.z / l.tileWorld)));
    return l;
}

namespace {

// Owns the intermediate Recast objects, so an early return in BuildOne releases what was allocated
// up to then; the free functions accept null for stages not reached.
struct TileBuild {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~TileBuild() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

NavTileData BuildOne(const NavGeometry& geo, const std::vector<int>& triList, const NavMeshBuildSettings& s,
                     const NavTileLayout& layout, int tx, int tz) {
    NavTileData out{tx, tz, nullptr, 0};
    if (triList.empty()) return out;
    // Each call has its own context, with logging and timers off, so concurrent tiles share no
    // Recast state.
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Rounding goes to the strict side: headroom and radius up, climb down. With a cell height of
    // 0.2, a climb of 0.5 is 2.5 cells and becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    cfg.minRegionArea = static_cast<int>(s.minRegionArea * s.minRegionArea);
    cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea * s.mergeRegionArea);
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = s.tileSize;
    // The extra cells let erosion and region building near the tile edge see the neighbouring
    // scenery; without them adjacent tiles would not meet. A radius of 0.5 at cell size 0.5 gives
    // 1 + 3 = 4, so a tile of 128 uses a grid of 136. BuildTiles and NavSystem::Rebuild repeat
    // this formula and must change with it.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;

    const float tw = layout.tileWorld;
    cfg.bmin[0] = layout.origin.x + static_cast<float>(tx) * tw - static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] = layout.origin.z + static_cast<float>(tz) * tw - static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = layout.origin.x + static_cast<float>(tx + 1) * tw + static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] = layout.origin.z + static_cast<float>(tz + 1) * tw + static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[1] = layout.area.Min().y;
    cfg.bmax[1] = layout.area.Max().y;

    TileBuild b;
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return out;
    // Compact copy of this tile's triangles.
    std::vector<int> tris;
    tris.reserve(triList.size() * 3);
    for (int t : triList)
        for (int k = 0; k < 3; ++k) tris.push_back(geo.tris[static_cast<size_t>(t) * 3 + k]);
    const int nt = static_cast<int>(triList.size());
    const int nv = static_cast<int>(geo.verts.size() / 3);
    std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.verts.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, geo.verts.data(), nv, tris.data(), areas.data(), nt, *b.solid, cfg.walkableClimb))
        return out;
    // Order matters: the first filter can make a span walkable again when it is a small step above
    // a walkable one, and the two after it take away ledges and spots with too little headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);

    b.chf = rcAllocCompactHeightfield();
    if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf)) return out;
    rcFreeHeightField(b.solid);
    b.solid = nullptr;
    // Erosion pulls the walkable area back by the agent radius, so a path can treat the agent as a
    // point. Regions grow from the distance field, which must exist first.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) return out;
    if (!rcBuildDistanceField(&ctx, *b.chf)) return out;
    if (!rcBuildRegions(&ctx, *b.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return out;
    b.cset = rcAllocContourSet();
    if (!b.cset || !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset)) return out;
    if (b.cset->nconts == 0) return out;
    b.pmesh = rcAllocPolyMesh();
    if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) return out;
    b.dmesh = rcAllocPolyMeshDetail();
    if (!b.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
        return out;
    if (b.pmesh->npolys == 0 || b.pmesh->nverts >= 0xffff) return out;
    for (int i = 0; i < b.pmesh->npolys; ++i) {
        // The flag has to be nonzero: a default dtQueryFilter skips polygons whose flags are 0,
        // and NavSystem searches with default filters.
        if (b.pmesh->areas[i] == RC_WALKABLE_AREA) b.pmesh->areas[i] = 0;
        b.pmesh->flags[i] = 1;
    }

    dtNavMeshCreateParams p{};
    p.verts = b.pmesh->verts;
    p.vertCount = b.pmesh->nverts;
    p.polys = b.pmesh->polys;
    p.polyAreas = b.pmesh->areas;
    p.polyFlags = b.pmesh->flags;
    p.polyCount = b.pmesh->npolys;
    p.nvp = b.pmesh->nvp;
    p.detailMeshes = b.dmesh->meshes;
    p.detailVerts = b.dmesh->verts;
    p.detailVertsCount = b.dmesh->nverts;
    p.detailTris = b.dmesh->tris;
    p.detailTriCount = b.dmesh->ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    p.tileX = tx;
    p.tileY = tz;
    p.tileLayer = 0;
    // Recast has already taken the border off these bounds, so they match the tile's place in the
    // grid; cfg.bmin and cfg.bmax still include it.
    rcVcopy(p.bmin, b.pmesh->bmin);
    rcVcopy(p.bmax, b.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return out;
    // From here the caller owns the block and must release it with dtFree or hand it to a mesh.
    out.data = data;
    out.size = size;
    return out;
}

}  // namespace

std::vector<NavTileData> BuildTiles(const NavGeometry& geo, const NavMeshBuildSettings& s, const NavTileLayout& layout,
                                    int x0, int z0, int x1, int z1, bool parallel) {
    // Clamping lets callers pass ranges that overhang the grid; a range wholly outside turns
    // inside out and gives an empty result.
    x0 = std::max(0, x0);
    z0 = std::max(0, z0);
    x1 = std::min(layout.tilesX - 1, x1);
    z1 = std::min(layout.tilesZ - 1, z1);
    std::vector<NavTileData> result;
    if (x1 < x0 || z1 < z0) return result;
    const int w = x1 - x0 + 1, h = z1 - z0 + 1;
    // Bucket triangles by the tiles their bounds touch (with the tile border).
    std::vector<std::vector<int>> buckets(static_cast<size_t>(w) * h);
    const float border = static_cast<float>(static_cast<int>(std::ceil(s.agentRadius / s.cellSize)) + 3) * s.cellSize;
    const float tw = layout.tileWorld;
    const int nt = geo.TriangleCount();
    for (int t = 0; t < nt; ++t) {
        float mnx = 1e30f, mnz = 1e30f, mxx = -1e30f, mxz = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const float* v = &geo.verts[static_cast<size_t>(geo.tris[static_cast<size_t>(t) * 3 + k]) * 3];
            mnx = std::min(mnx, v[0]);
            mxx = std::max(mxx, v[0]);
            mnz = std::min(mnz, v[2]);
            mxz = std::max(mxz, v[2]);
        }
        // floor is needed because a plain cast would turn -0.5 into tile 0. With origin 0, tiles
        // of 64 and a border of 2, a triangle from x 60 to 63 gives floor(58 / 64) = 0 and
        // floor(65 / 64) = 1, so both tiles get it.
        int ax = static_cast<int>(std::floor((mnx - border - layout.origin.x) / tw));
        int bx = static_cast<int>(std::floor((mxx + border - layout.origin.x) / tw));
        int az = static_cast<int>(std::floor((mnz - border - layout.origin.z) / tw));
        int bz = static_cast<int>(std::floor((mxz + border - layout.origin.z) / tw));
        for (int z = std::max(az, z0); z <= std::min(bz, z1); ++z)
            for (int x = std::max(ax, x0); x <= std::min(bx, x1); ++x)
                buckets[static_cast<size_t>(z - z0) * w + (x - x0)].push_back(t);
    }
    // Sized up front: task i writes tiles[i] and nothing else, and i stands for column i % w and
    // row i / w of the range.
    std::vector<NavTileData> tiles(buckets.size());
    auto build = [&](size_t i) {
        int x = x0 + static_cast<int>(i % static_cast<size_t>(w));
        int z = z0 + static_cast<int>(i / static_cast<size_t>(w));
        tiles[i] = BuildOne(geo, buckets[i], s, layout, x, z);
    };
    if (parallel)
        tbb::parallel_for(size_t(0), buckets.size(), build);
    else
        for (size_t i = 0; i < buckets.size(); ++i) build(i);
    for (auto& t : tiles)
        if (t.data) result.push_back(t);
    return result;
}

}  // namespace engine
