#pragma once
// Keeps a level's navigation mesh on a generated landscape: the part of the mesh over a terrain
// tile is built again whenever that tile's new ground is flushed (the mesh of the scene's start
// was built before the tiles had their heights).
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/math/Geometry.h"

namespace Tarnwell {
class Landweave;
}

namespace korvath {

class LandscapeNavigation final : public engine::Component {
    KORVATH_COMPONENT(LandscapeNavigation)
public:
    engine::Ref<Tarnwell::Landweave> terrain;
    /// The navigation area (world); tiles outside it change nothing.
    engine::Bounds area;
    /// Tile rebuilds of the mesh so far (for displays and logs).
    int rebuilds = 0;

    /// Whether the ground is there to drive on: every tile of the terrain built and flushed
    /// (its collider has the generated heights) and the mesh rebuilt over it.
    bool Ready() const;
    /// The enabled instance of the scene (the active map's), or null.
    static LandscapeNavigation* Active();

    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::RuntimeOnly<std::unordered_map<const void*, int>> seen_;
};

}  // namespace korvath
