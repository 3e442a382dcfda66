/*
 * Owns the navigation mesh, its query object and the agent crowd, and keeps the three in step. A
 * build collects scenery triangles on the calling thread, turns them into tiles at once or on a
 * worker, and Install swaps the tiles in; BeginFrame polls for a finished worker. Rebuild replaces
 * single tiles and leaves the crowd running. Agents register through Add, get a crowd slot in
 * PlaceAgent when a mesh point is near, and are stepped in UpdateCrowd, which copies the
 * simulation back to their transforms. A crowdIndex_ of -1 means the agent has no slot.
 */
#include "engine/nav/NavSystem.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {

constexpr int kMaxQueryNodes = 4096;
constexpr int kInitialCrowd = 64;

Vector3 V(const float* p) { return {p[0], p[1], p[2]}; }

void AddBox(NavGeometry& g, const Matrix4x4& m, Vector3 mn, Vector3 mx) {
    Vector3 c[8];
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, so corner 5 is (max x, min y, max
    // z). The table walks round the edge of a face, which lets its entries 0-1-2 and 0-2-3 cover
    // it; AddUpward settles the winding.
    for (int i = 0; i < 8; ++i)
        c[i] = m.MultiplyPoint3x4({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z});
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto& f : faces) {
        g.AddUpward(c[f[0]], c[f[1]], c[f[2]]);
        g.AddUpward(c[f[0]], c[f[2]], c[f[3]]);
    }
}

void AddHeightfield(NavGeometry& g, const HeightfieldCollider* hf, const Bounds& area) {
    const auto& d = hf->data();
    if (!d || d->resolution < 2 || d->heights.size() < static_cast<size_t>(d->resolution) * d->resolution) return;
    const int res = d->resolution;
    const Matrix4x4 m = hf->transform()->localToWorldMatrix();
    const float dx = d->size.x / static_cast<float>(res - 1), dz = d->size.z / static_cast<float>(res - 1);
    // Only the samples whose cells reach into the area (for an unrotated grid; rotated grids take all).
    int x0 = 0, x1 = res - 1, z0 = 0, z1 = res - 1;
    const Quaternion q = hf->transform()->rotation();
    if (std::fabs(std::fabs(q.w) - 1.0f) < 1e-6f) {
        Vector3 lo = hf->transform()->InverseTransformPoint(area.Min());
        Vector3 hi = hf->transform()->InverseTransformPoint(area.Max());
        Vector3 a = Vector3::Min(lo, hi), b = Vector3::Max(lo, hi);
        // One sample is added on both sides so that border cells are complete. With dx 2, a local
        // range of 31 to 40 becomes samples 14 to 21; a range well beyond the terrain clamps to a
        // single index and returns below.
        x0 = std::clamp(static_cast<int>(std::floor(a.x / dx)) - 1, 0, res - 1);
        x1 = std::clamp(static_cast<int>(std::ceil(b.x / dx)) + 1, 0, res - 1);
        z0 = std::clamp(static_cast<int>(std::floor(a.z / dz)) - 1, 0, res - 1);
        z1 = std::clamp(static_cast<int>(std::ceil(b.z / dz)) + 1, 0, res - 1);
    }
    if (x1 <= x0 || z1 <= z0) return;
    const int w = x1 - x0 + 1;
    // Neighbouring cells share vertices here, unlike with AddTriangle, and base shifts the indices
    // past geometry that is already stored.
    const int base = static_cast<int>(g.verts.size() / 3);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            Vector3 p = m.MultiplyPoint3x4({static_cast<float>(x) * dx,
                                            d->heights[static_cast<size_t>(z) * res + x] * d->size.y,
                                            static_cast<float>(z) * dz});
            g.verts.push_back(p.x);
            g.verts.push_back(p.y);
            g.verts.push_back(p.z);
        }
    // Same diagonal as the physics grid, normals up for an upright terrain.
    const bool flip = (m.MultiplyVector({0, 1, 0}).y < 0);
    for (int z = 0; z < z1 - z0; ++z)
        for (int x = 0; x < x1 - x0; ++x) {
            // Columns run along x and rows along z, so i00, i01, i10 gives a normal along +y, as z
            // × x = y; a terrain turned upside down needs two corners swapped.
            int i00 = base + z * w + x, i10 = i00 + 1, i01 = i00 + w, i11 = i01 + 1;
            int t[6] = {i00, i01, i10, i10, i01, i11};
            if (flip) std::swap(t[1], t[2]), std::swap(t[4], t[5]);
            g.tris.insert(g.tris.end(), t, t + 6);
        }
}

}  // namespace

struct NavSystem::Job {
    std::future<std::vector<NavTileData>> result;
    NavTileLayout layout;
    NavMeshBuildSettings settings;
    ~Job() {
        // A superseded or abandoned build still owns its tiles.
        if (result.valid()) {
            // get() waits for the worker, so dropping a job blocks until its build has run to the
            // end. Once WaitForBuild has taken the result, valid() is false and nothing is freed
            // twice.
            for (auto& t : result.get()) dtFree(t.data);
        }
    }
};

NavSystem::NavSystem() = default;

NavSystem::~NavSystem() {
    // The crowd and the query refer to the mesh, so the mesh goes last. Clearing registered_ keeps
    // an agent destroyed later from calling back into this object.
    job_.reset();
    for (NavMeshAgent* a : agents_) {
        a->registered_ = false;
        a->crowdIndex_ = -1;
    }
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

void NavSystem::SceneUnloaded() {
    // A pending build is dropped in any case, while the mesh stays as long as an agent is still
    // registered.
    job_.reset();
    if (agents_.empty()) Clear();
}

// ---------------------------------------------------------------- building

NavGeometry NavSystem::CollectGeometry(const Bounds& area, int layerMask) {
    NavGeometry g;
    Engine& e = Engine::Get();
    for (GameObject* o : e.LiveObjects()) {
        if (!o->activeInHierarchy() || !((layerMask >> (o->layer & 31)) & 1)) continue;
        for (Collider* c : o->GetComponents<Collider>()) {
            // Moving things are not scenery: bodies, and units driven over the mesh themselves.
            if (!c->enabled() || c->isTrigger() || c->attachedRigidbody()) continue;
            if (c->GetComponentInParent<NavMeshAgent>()) continue;
            if (!c->bounds().Intersects(area)) continue;
            const Matrix4x4 m = c->transform()->localToWorldMatrix();
            if (auto* hf = dynamic_cast<HeightfieldCollider*>(c)) {
                AddHeightfield(g, hf, area);
            } else if (auto* mc = dynamic_cast<MeshCollider*>(c)) {
                const auto& mesh = mc->sharedMesh();
                if (!mesh) continue;
                const size_t nv = mesh->vertices.size();
                for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
                    uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], cc = mesh->indices[i + 2];
                    if (a >= nv || b >= nv || cc >= nv) continue;
                    g.AddUpward(m.MultiplyPoint3x4(mesh->vertices[a]), m.MultiplyPoint3x4(mesh->vertices[b]),
                                m.MultiplyPoint3x4(mesh->vertices[cc]));
                }
            } else if (auto* box = dynamic_cast<BoxCollider*>(c)) {
                Bounds b(box->center(), box->size());
                AddBox(g, m, b.Min(), b.Max());
            } else {
                // Spheres and capsules stand in as their boxes: obstacles, not floors to walk on.
                Bounds b = c->bounds();
                AddBox(g, Matrix4x4::Identity(), b.Min(), b.Max());
            }
        }
    }
    return g;
}

bool NavSystem::Build(const Bounds& area, const NavMeshBuildSettings& s) {
    // Refused settings leave the current mesh and any running build untouched.
    if (const char* err = ValidateSettings(s); *err) {
        Debug::LogErrorFormat("NavMesh build refused: {}", err);
        return false;
    }
    // Dropped first, or an older background result would replace this mesh in a later frame.
    job_.reset();
    NavGeometry geo = CollectGeometry(area, s.layerMask);
    NavTileLayout layout = MakeLayout(area, s);
    auto tiles = BuildTiles(geo, s, layout, 0, 0, layout.tilesX - 1, layout.tilesZ - 1);
    Install(layout, s, std::move(tiles));
    return true;
}

void NavSystem::BuildAsync(const Bounds& area, const NavMeshBuildSettings& s) {
    if (const char* err = ValidateSettings(s); *err) {
        Debug::LogErrorFormat("NavMesh build refused: {}", err);
        return;
    }
    job_.reset();
    auto job = std::make_unique<Job>();
    job->layout = MakeLayout(area, s);
    job->settings = s;
    // Scene objects are read here, on the main thread; the worker sees only triangles.
    auto geo = std::make_shared<NavGeometry>(CollectGeometry(area, s.layerMask));
    NavTileLayout layout = job->layout;
    // The lambda holds its own copies and a shared pointer, so the worker touches neither the job
    // nor this object, and copying the lambda doesn't copy the triangles.
    job->result = std::async(std::launch::async, [geo, s, layout] {
        return BuildTiles(*geo, s, layout, 0, 0, layout.tilesX - 1, layout.tilesZ - 1);
    });
    job_ = std::move(job);
}

void NavSystem::WaitForBuild() {
    if (!job_) return;
    // Blocks until the worker is done and empties the future, so ~Job frees nothing and the tiles
    // pass to Install. Layout and settings are copied out before the job is destroyed.
    auto tiles = job_->result.get();
    NavTileLayout layout = job_->layout;
    NavMeshBuildSettings s = job_->settings;
    job_.reset();
    Install(layout, s, std::move(tiles));
}

void NavSystem::BeginFrame() {
    if (job_ && job_->result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) WaitForBuild();
}

void NavSystem::Install(const NavTileLayout& layout, const NavMeshBuildSettings& s, std::vector<NavTileData> tiles) {
    // The old mesh goes before the new one exists; agents lose their slots here, and ResetCrowd
    // below tries to find them new ones.
    ReleaseDetour();
    layout_ = layout;
    settings_ = s;

    dtNavMeshParams params{};
    params.orig[0] = layout.origin.x;
    params.orig[1] = layout.origin.y;
    params.orig[2] = layout.origin.z;
    params.tileWidth = layout.tileWorld;
    params.tileHeight = layout.tileWorld;
    // With 32-bit polygon references, tile and polygon numbers share 22 bits, which leaves the 10
    // that Detour requires for its salt. 25 tiles need 5 bits, giving maxTiles 32 and maxPolys
    // 2^17 = 131072; at the cap of 14 bits a tile can hold 256 polygons.
    int tileBits = 1;
    while ((1 << tileBits) < layout.tilesX * layout.tilesZ) ++tileBits;
    if (tileBits > 14) {
        Debug::LogWarningFormat(
            "NavMesh: the area needs {} tiles, more than 16384; tiles past that are left out "
            "(use larger tiles or cells)",
            layout.tilesX * layout.tilesZ);
        tileBits = 14;
    }
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << (22 - tileBits);
    mesh_ = dtAllocNavMesh();
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) {
        Debug::LogError("NavMesh: could not create the navigation mesh");
        for (auto& t : tiles) dtFree(t.data);
        dtFreeNavMesh(mesh_);
        mesh_ = nullptr;
        return;
    }
    AddTiles(tiles);
    query_ = dtAllocNavMeshQuery();
    query_->init(mesh_, kMaxQueryNodes);
    // Twice the present number leaves room before PlaceAgent has to grow the crowd: 40 agents give
    // 80, and 10 give the minimum of 64.
    ResetCrowd(std::max(kInitialCrowd, static_cast<int>(agents_.size()) * 2));
    Debug::LogFormat("NavMesh built: {} tiles, {} polygons", TileCount(), PolygonCount());
}

bool NavSystem::Rebuild(const Bounds& area) {
    if (!mesh_) {
        Debug::LogWarning("NavMesh.Rebuild: there is no navigation mesh to update; build one first");
        return false;
    }
    const float tw = layout_.tileWorld;
    int x0 = static_cast<int>(std::floor((area.Min().x - layout_.origin.x) / tw));
    int x1 = static_cast<int>(std::floor((area.Max().x - layout_.origin.x) / tw));
    int z0 = static_cast<int>(std::floor((area.Min().z - layout_.origin.z) / tw));
    int z1 = static_cast<int>(std::floor((area.Max().z - layout_.origin.z) / tw));
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, layout_.tilesX - 1);
    z1 = std::min(z1, layout_.tilesZ - 1);
    if (x1 < x0 || z1 < z0) return true;
    // The scenery of those tiles plus their borders.
    const float border = (std::ceil(settings_.agentRadius / settings_.cellSize) + 3) * settings_.cellSize;
    Bounds region;
    // The height range comes from the layout's area, since BuildOne voxelises that full range
    // whatever part of the grid is rebuilt.
    region.SetMinMax({layout_.origin.x + static_cast<float>(x0) * tw - border, layout_.area.Min().y,
                      layout_.origin.z + static_cast<float>(z0) * tw - border},
                     {layout_.origin.x + static_cast<float>(x1 + 1) * tw + border, layout_.area.Max().y,
                      layout_.origin.z + static_cast<float>(z1 + 1) * tw + border});
    NavGeometry geo = CollectGeometry(region, settings_.layerMask);
    auto tiles = BuildTiles(geo, settings_, layout_, x0, z0, x1, z1);
    // The old tiles must go before AddTiles, as Detour refuses a tile at an occupied position. A
    // tile that lost its walkable area is removed and gets no successor. The mesh frees the
    // removed data, which it took over in AddTiles.
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            if (dtTileRef ref = mesh_->getTileRefAt(x, z, 0)) mesh_->removeTile(ref, nullptr, nullptr);
    AddTiles(tiles);
    return true;
}

void NavSystem::AddTiles(std::vector<NavTileData>& tiles) {
    const int maxPolys = mesh_->getParams()->maxPolys;
    for (auto& t : tiles) {
        // Polygon ids have a fixed number of bits per tile; a tile with more would alias.
        const int polys = reinterpret_cast<const dtMeshHeader*>(t.data)->polyCount;
        if (polys > maxPolys) {
            Debug::LogWarningFormat(
                "NavMesh: tile ({}, {}) has {} polygons, more than the {} a tile can hold; "
                "it is left out (use a smaller tile size)",
                t.tx, t.ty, polys, maxPolys);
            dtFree(t.data);
            continue;
        }
        // DT_TILE_FREE_DATA passes ownership on success only. Failure includes a mesh that already
        // holds maxTiles tiles.
        if (dtStatusFailed(mesh_->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(t.data);
    }
    tiles.clear();
}

void NavSystem::Clear() {
    job_.reset();
    ReleaseDetour();
}

void NavSystem::ReleaseDetour() {
    // hasPath_ and destination_ stay as they are, so PlaceAgent can send the agent on once there
    // is a new mesh.
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    crowdCapacity_ = 0;
    dtFreeNavMeshQuery(query_);
    query_ = nullptr;
    dtFreeNavMesh(mesh_);
    mesh_ = nullptr;
}

int NavSystem::TileCount() const {
    if (!mesh_) return 0;
    int n = 0;
    // Through the const pointer the public getTile overload is chosen; the non-const one is
    // private in dtNavMesh. Slots without a header are free.
    const dtNavMesh* m = mesh_;
    for (int i = 0; i < m->getMaxTiles(); ++i)
        if (const dtMeshTile* t = m->getTile(i); t && t->header) ++n;
    return n;
}

int NavSystem::PolygonCount() const {
    if (!mesh_) return 0;
    int n = 0;
    const dtNavMesh* m = mesh_;
    for (int i = 0; i < m->getMaxTiles(); ++i)
        if (const dtMeshTile* t = m->getTile(i); t && t->header) n += t->header->polyCount;
    return n;
}

// ---------------------------------------------------------------- queries

bool NavSystem::FindNearest(Vector3 p, Vector3 ext, uint64_t& refOut, Vector3& nearest) const {
    if (!query_) return false;
    dtQueryFilter filter;
    const float c[3] = {p.x, p.y, p.z}, e[3] = {ext.x, ext.y, ext.z};
    float np[3];
    dtPolyRef ref = 0;
    // findNearestPoly also succeeds when the box is empty and then gives ref 0, so both are
    // tested. The extents are half sizes: 2 searches 2 to either side.
    if (dtStatusFailed(query_->findNearestPoly(c, e, &filter, &ref, np)) || !ref) return false;
    refOut = ref;
    nearest = V(np);
    return true;
}

bool NavSystem::SamplePosition(Vector3 p, NavMeshHit& hit, float maxDistance) const {
    hit = NavMeshHit{};
    hit.distance = Mathf::Infinity;
    if (!query_ || !(maxDistance >= 0)) return false;
    uint64_t ref = 0;
    Vector3 np;
    if (!FindNearest(p, Vector3(maxDistance, maxDistance, maxDistance), ref, np)) return false;
    float d = Vector3::Distance(p, np);
    // The search box reaches farther at its corners than the sphere: with maxDistance 2 a point
    // can be 3.46 away, so the distance is checked again.
    if (d > maxDistance) return false;
    hit.position = np;
    hit.distance = d;
    hit.hit = true;
    return true;
}

bool NavSystem::CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const {
    corners.clear();
    uint64_t a = 0, b = 0;
    Vector3 pa, pb;
    const Vector3 ext(4, 8, 4);
    if (!FindNearest(from, ext, a, pa) || !FindNearest(to, ext, b, pb)) return false;
    dtQueryFilter filter;
    constexpr int kMax = 512;
    dtPolyRef path[kMax];
    int n = 0;
    const float s[3] = {pa.x, pa.y, pa.z}, e[3] = {pb.x, pb.y, pb.z};
    if (dtStatusFailed(
            query_->findPath(static_cast<dtPolyRef>(a), static_cast<dtPolyRef>(b), s, e, &filter, path, &n, kMax)) ||
        n == 0)
        return false;
    float end[3] = {e[0], e[1], e[2]};
    // The path stops short when the target can't be reached or 512 polygons are used up; the end
    // point is then moved onto the last polygon, because the straight path has to end inside the
    // corridor.
    if (path[n - 1] != static_cast<dtPolyRef>(b)) query_->closestPointOnPoly(path[n - 1], e, end, nullptr);
    float pts[kMax * 3];
    int np = 0;
    query_->findStraightPath(s, end, path, n, pts, nullptr, nullptr, &np, kMax);
    for (int i = 0; i < np; ++i) corners.push_back(V(&pts[i * 3]));
    return !corners.empty();
}

// ---------------------------------------------------------------- agents

void NavSystem::ResetCrowd(int capacity) {
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    crowdCapacity_ = 0;
    if (!mesh_) return;
    crowd_ = dtAllocCrowd();
    float maxRadius = settings_.agentRadius;
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius_);
    // Detour fixes the largest agent radius at creation, so twice the largest in use is passed:
    // 0.5 gives 1.0, and 0.2 is the minimum.
    if (!crowd_->init(capacity, std::max(maxRadius, 0.1f) * 2.0f, mesh_)) {
        Debug::LogError("NavMesh: could not create the agent crowd");
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return;
    }
    crowdCapacity_ = capacity;
    // Changes preset 0, the one ParamsOf selects through obstacleAvoidanceType.
    dtObstacleAvoidanceParams oa = *crowd_->getObstacleAvoidanceParams(0);
    oa.adaptiveDivs = 7;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 3;
    crowd_->setObstacleAvoidanceParams(0, &oa);
    for (NavMeshAgent* a : agents_) {
        // The old index belongs to the freed crowd, and PlaceAgent would skip an agent that still
        // had one.
        a->crowdIndex_ = -1;
        PlaceAgent(a);
    }
}

static dtCrowdAgentParams ParamsOf(const NavMeshAgent* a) {
    dtCrowdAgentParams p{};
    p.radius = a->radius();
    p.height = a->height();
    p.maxAcceleration = a->acceleration();
    p.maxSpeed = a->speed();
    p.collisionQueryRange = a->radius() * 12.0f;
    p.pathOptimizationRange = a->radius() * 30.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.separationWeight = 2.0f;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    return p;
}

void NavSystem::PlaceAgent(NavMeshAgent* a) {
    if (!crowd_ || a->crowdIndex_ >= 0) return;
    // Takes baseOffset_ off to get the point on the ground; the write further down adds it again.
    Vector3 pos = a->transform()->position() - Vector3(0, a->baseOffset_, 0);
    uint64_t ref = 0;
    Vector3 np;
    const Vector3 ext(std::max(2.0f, a->radius_ * 4.0f), std::max(4.0f, a->height_ * 2.0f),
                      std::max(2.0f, a->radius_ * 4.0f));
    if (!FindNearest(pos, ext, ref, np)) {
        if (!a->warnedOffMesh_)
            Debug::LogWarningFormat(
                "NavMeshAgent on '{}' is not close enough to the navigation mesh; it stays where it is",
                a->gameObject()->name);
        a->warnedOffMesh_ = true;
        return;
    }
    // agents_ already counts this agent, so with 64 slots the 65th doubles the crowd to 128. This
    // has to come before addAgent, since the reset throws the old slots away.
    if (static_cast<int>(agents_.size()) > crowdCapacity_) {
        ResetCrowd(crowdCapacity_ * 2);  // places every agent, this one included
        return;
    }
    dtCrowdAgentParams p = ParamsOf(a);
    const float fp[3] = {np.x, np.y, np.z};
    int idx = crowd_->addAgent(fp, &p);
    if (idx < 0) {
        Debug::LogWarningFormat("NavMeshAgent on '{}': the crowd is full", a->gameObject()->name);
        return;
    }
    a->crowdIndex_ = idx;
    a->warnedOffMesh_ = false;
    a->nextPosition_ = np;
    if (a->updatePosition) {
        a->transform()->SetPosition(np + Vector3(0, a->baseOffset_, 0));
        // Stamped after our own write, or UpdateCrowd would take it for a move by other code and
        // warp the agent.
        a->writtenStamp_ = a->transform()->WorldChangeStamp();
    }
    // A destination set earlier (before the mesh existed, or before the crowd was rebuilt) carries over.
    if (a->wantsDestination_ || a->hasPath_) SetDestination(a, a->destination_);
    if (a->isStopped_) Stop(a, true);
}

void NavSystem::RemoveFromCrowd(NavMeshAgent* a) {
    // hasPath_ and destination_ survive this, which lets Warp put the agent back on its way.
    if (crowd_ && a->crowdIndex_ >= 0) crowd_->removeAgent(a->crowdIndex_);
    a->crowdIndex_ = -1;
    a->velocity_ = Vector3::Zero();
}

void NavSystem::Add(NavMeshAgent* a) {
    if (a->registered_) return;
    a->registered_ = true;
    // The list is extended first because PlaceAgent may reset the crowd, which places the agents
    // found in it.
    agents_.push_back(a);
    PlaceAgent(a);
}

void NavSystem::Remove(NavMeshAgent* a) {
    if (!a->registered_) return;
    RemoveFromCrowd(a);
    a->registered_ = false;
    a->hasPath_ = false;
    a->wantsDestination_ = false;
    a->remainingDistance_ = 0;
    agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
}

bool NavSystem::SetDestination(NavMeshAgent* a, Vector3 target) {
    // Stored before the check so that PlaceAgent finds the target once the agent gets a slot.
    a->destination_ = target;
    if (!crowd_ || a->crowdIndex_ < 0) {
        a->wantsDestination_ = true;
        return false;
    }
    a->wantsDestination_ = false;
    uint64_t ref = 0;
    Vector3 np;
    // Off the mesh: the nearest mesh point, searched in growing boxes.
    bool found = false;
    // A near hit ends the search in the small box; the last one reaches 200 sideways and 400 up
    // and down.
    for (float r : {2.0f, 20.0f, 200.0f})
        if (FindNearest(target, Vector3(r, r * 2.0f, r), ref, np)) {
            found = true;
            break;
        }
    if (!found) {
        Debug::LogWarningFormat("NavMeshAgent on '{}': no navigation mesh near the destination ({}, {}, {})",
                                a->gameObject()->name, target.x, target.y, target.z);
        a->hasPath_ = false;
        return false;
    }
    a->destination_ = np;
    // Arrival is measured afresh; a leftover best distance from the last target would count as a
    // stall in UpdateCrowd.
    a->bestFlat_ = Mathf::Infinity;
    a->stallTime_ = 0;
    const float fp[3] = {np.x, np.y, np.z};
    crowd_->requestMoveTarget(a->crowdIndex_, static_cast<dtPolyRef>(ref), fp);
    a->hasPath_ = true;
    a->remainingDistance_ = Vector3::Distance(a->nextPosition_, np);
    // The move request has just replaced the zero velocity, so a stopped agent is halted again.
    if (a->isStopped_) Stop(a, true);
    return true;
}

void NavSystem::Stop(NavMeshAgent* a, bool stopped) {
    if (!crowd_ || a->crowdIndex_ < 0) return;
    if (stopped) {
        const float zero[3] = {0, 0, 0};
        // A velocity request replaces the crowd's move target, so the path lives on just in
        // hasPath_ and destination_, and resuming has to request the target again.
        crowd_->requestMoveVelocity(a->crowdIndex_, zero);
    } else if (a->hasPath_) {
        Vector3 d = a->destination_;
        bool was = a->isStopped_;
        // Cleared for the call, since SetDestination would otherwise stop the agent again at its
        // end.
        a->isStopped_ = false;
        SetDestination(a, d);
        a->isStopped_ = was;
    }
}

void NavSystem::ResetPath(NavMeshAgent* a) {
    a->hasPath_ = false;
    a->wantsDestination_ = false;
    a->remainingDistance_ = 0;
    if (crowd_ && a->crowdIndex_ >= 0) {
        // Asking for zero velocity makes the agent brake within its acceleration instead of
        // halting at once.
        const float zero[3] = {0, 0, 0};
        crowd_->requestMoveVelocity(a->crowdIndex_, zero);
    }
}

bool NavSystem::Warp(NavMeshAgent* a, Vector3 p) {
    if (!crowd_) return false;
    bool hadPath = a->hasPath_;
    Vector3 dest = a->destination_;
    // Leaving and joining again gives the agent a fresh corridor at the new spot. The transform is
    // moved even if no mesh is near, in which case the agent stays without a slot and the call
    // returns false.
    RemoveFromCrowd(a);
    a->transform()->SetPosition(p + Vector3(0, a->baseOffset_, 0));
    a->warnedOffMesh_ = false;
    PlaceAgent(a);
    if (a->crowdIndex_ < 0) return false;
    if (hadPath) SetDestination(a, dest);
    return true;
}

void NavSystem::AgentParamsChanged(NavMeshAgent* a) {
    if (!crowd_ || a->crowdIndex_ < 0) return;
    dtCrowdAgentParams p = ParamsOf(a);
    crowd_->updateAgentParameters(a->crowdIndex_, &p);
}

void NavSystem::PostUpdate(float dt) { UpdateCrowd(dt); }

void NavSystem::UpdateCrowd(float dt) {
    if (!crowd_ || agents_.empty()) return;
    // Agents whose transform was moved by code start over from there.
    for (NavMeshAgent* a : std::vector<NavMeshAgent*>(agents_)) {
        if (a->crowdIndex_ < 0) {
            continue;
        }
        // The stamp differs when something changed the transform since our last write. If the
        // position is still within 0.001 of the simulated one, the new stamp is taken over and the
        // agent keeps its slot.
        if (a->updatePosition && a->transform()->WorldChangeStamp() != a->writtenStamp_) {
            Vector3 p = a->transform()->position() - Vector3(0, a->baseOffset_, 0);
            if (Vector3::Distance(p, a->nextPosition_) > 1e-3f)
                Warp(a, p);
            else
                a->writtenStamp_ = a->transform()->WorldChangeStamp();
        }
    }
    if (dt > 0) crowd_->update(dt, nullptr);
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd_->getAgent(a->crowdIndex_);
        if (!ag || !ag->active) continue;
        a->nextPosition_ = V(ag->npos);
        a->velocity_ = V(ag->vel);
        if (a->hasPath_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->partial)
            a->destination_ = V(ag->corridor.getTarget());  // unreachable: the nearest reachable point
        if (a->hasPath_) {
            // Distance along the corridor's next corners, then straight on to the target.
            float rem = 0;
            Vector3 prev = a->nextPosition_;
            for (int i = 0; i < ag->ncorners; ++i) {
                Vector3 c = V(&ag->cornerVerts[i * 3]);
                rem += Vector3::Distance(prev, c);
                prev = c;
            }
            rem += Vector3::Distance(prev, a->destination_);
            a->remainingDistance_ = rem;
            Vector3 flat = *a->destination_ - *a->nextPosition_;
            flat.y = 0;
            const bool atEnd = ag->ncorners == 0 || (ag->ncorners == 1 && (ag->cornerFlags[0] & DT_STRAIGHTPATH_END));
            // Near a mesh border the avoidance keeps the agent up to a radius short of the
            // target (it jitters there); once it stops getting closer it has arrived.
            if (flat.Magnitude() < a->bestFlat_ - 1e-3f) {
                // Gains of 0.001 or less don't count as progress, so jitter can't keep resetting
                // the timer.
                a->bestFlat_ = flat.Magnitude();
                a->stallTime_ = 0;
            } else {
                a->stallTime_ += dt;
            }
            // An agent that rests short of the target counts as arrived within its radius: say 0.4
            // away with radius 0.5, on the last leg, with no gain for over 0.25 seconds.
            const bool restingAtEnd = atEnd && flat.Magnitude() <= a->radius_ && a->stallTime_ > 0.25f;
            // Without a stopping distance the agent still arrives within 0.05, since it would
            // hardly hit the point exactly.
            if (flat.Magnitude() <= std::max(a->stoppingDistance_, 0.05f) || restingAtEnd ||
                (a->stoppingDistance_ > 0 && atEnd && rem <= a->stoppingDistance_)) {
                const float zero[3] = {0, 0, 0};
                crowd_->requestMoveVelocity(a->crowdIndex_, zero);
                a->hasPath_ = false;
                a->remainingDistance_ = flat.Magnitude();
            }
        }
        Transform* t = a->transform();
        if (a->updatePosition) t->SetPosition(*a->nextPosition_ + Vector3(0, a->baseOffset_, 0));
        if (a->updateRotation) {
            Vector3 v = a->velocity_;
            v.y = 0;
            // Below 0.01 units per second the direction means little, so the agent keeps its
            // heading.
            if (v.SqrMagnitude() > 1e-4f) {
                Quaternion target = Quaternion::LookRotation(v.Normalized(), Vector3::Up());
                // The turn is capped per step: 120 degrees per second with a dt of 0.02 allows 2.4
                // degrees.
                t->SetRotation(Quaternion::RotateTowards(t->rotation(), target, a->angularSpeed_ * dt));
            }
        }
        // Taken after both writes above, so the next check doesn't mistake them for changes by
        // other code.
        a->writtenStamp_ = t->WorldChangeStamp();
    }
}

}  // namespace engine
