#pragma once
// Scene data that asks for a navigation mesh over an area when the scene starts: in the
// background by default, so a level load does not stall.
#include "engine/core/Component.h"
#include "engine/nav/NavMesh.h"

namespace engine {

class NavMeshSurface final : public Component {
    KORVATH_COMPONENT(NavMeshSurface)
public:
    /// The area, relative to this object's position (axis-aligned, not rotated or scaled).
    Vector3 center{0, 0, 0};
    Vector3 size{100, 50, 100};
    NavMeshBuildSettings settings;
    /// Build on a worker thread (true) or during Start (false).
    bool buildInBackground = true;

    Bounds WorldArea() const;
    /// Builds now (synchronously) over the whole area.
    bool BuildNavMesh();
    void Start() override;
};

}  // namespace engine
