/*
 * Forwards the static NavMesh calls to the engine's NavSystem, which holds the mesh, and lets a
 * NavMeshSurface request a build of its own area. No navigation state is kept here.
 */
#include "engine/nav/NavMesh.h"

#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshSurface.h"
#include "engine/nav/NavSystem.h"

namespace engine {

namespace {
NavSystem& Nav() { return Engine::Get().GetSubsystem<NavSystem>(); }
}  // namespace

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int /*areaMask*/) {
    return Nav().SamplePosition(source, hit, maxDistance);
}
bool NavMesh::Build(const Bounds& area, const NavMeshBuildSettings& s) { return Nav().Build(area, s); }
void NavMesh::BuildAsync(const Bounds& area, const NavMeshBuildSettings& s) { Nav().BuildAsync(area, s); }
bool NavMesh::isBuilding() { return Nav().isBuilding(); }
void NavMesh::WaitForBuild() { Nav().WaitForBuild(); }
bool NavMesh::Rebuild(const Bounds& area) { return Nav().Rebuild(area); }
void NavMesh::Clear() { Nav().Clear(); }
bool NavMesh::HasMesh() { return Nav().HasMesh(); }
int NavMesh::TileCount() { return Nav().TileCount(); }
int NavMesh::PolygonCount() { return Nav().PolygonCount(); }
bool NavMesh::CalculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) {
    return Nav().CalculatePath(from, to, corners);
}

// The offset is added in world axes, so the object's rotation and scale do not affect the box.
Bounds NavMeshSurface::WorldArea() const { return Bounds(transform()->position() + center, size); }

bool NavMeshSurface::BuildNavMesh() { return NavMesh::Build(WorldArea(), settings); }

void NavMeshSurface::Start() {
    // The background branch returns before the mesh is ready, so queries made right after Start
    // may not see it. The direct branch blocks, and its success flag is dropped.
    if (buildInBackground)
        NavMesh::BuildAsync(WorldArea(), settings);
    else
        BuildNavMesh();
}

}  // namespace engine
